// The game program's entry: start-up, the main loop, shutdown.
#include <cstdio>

#include "play/player_ship.h"
#include "render/frame.h"
#include "shell/game_globals.h"
#include "shell/shell.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (!createGameWindow(instance)) {
    std::fprintf(stderr, "kestra: the game window could not be created\n");
    return 1;
  }
  createDevice();
  if (!globals.device) {
    // Nothing can be drawn without the device: say so and leave cleanly.
    std::fprintf(stderr, "kestra: the graphics device could not be created (OpenGL 3.3 is needed)\n");
    releaseDevice();
    DestroyWindow(globals.gameWindow);
    return 1;
  }

  MainLoop loop;
  GameObjects& objects = loop.objects;
  objects.ship = new PlayerShip(globals.device);
  objects.ship->loadModels();

  Sleep(1000);

  globals.frameTime = GetTickCount();
  globals.lastShotTime = GetTickCount();
  loop.previousFrameTick = GetTickCount();

  int exitCode = runMainLoop(loop);

  delete objects.ship;
  releaseDevice();
  ShowWindow(globals.gameWindow, SW_HIDE);
  DestroyWindow(globals.gameWindow);
  ChangeDisplaySettingsA(nullptr, 0);
  return exitCode;
}
