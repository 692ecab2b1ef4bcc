// The game program's entry: start-up, the main loop, shutdown.
#include "audio/music_player.h"
#include "input/input.h"
#include "play/enemy_fleet.h"
#include "play/game_rules.h"
#include "play/player_ship.h"
#include "play/shots.h"
#include "play/star_field.h"
#include "render/frame.h"
#include "shell/game_globals.h"
#include "shell/shell.h"

namespace {

// A start that cannot go on tells the player in a box (a Windows program has no terminal) and
// ends with 1.
int startFailed(const char* text) {
  MessageBoxA(nullptr, text, "Kestra", MB_OK | MB_ICONERROR);
  return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (!createGameWindow(instance)) return startFailed("The game window could not be created.");
  createDevice();
  if (!globals.device) {
    // Nothing can be drawn without the device: say so and leave cleanly.
    releaseDevice();
    DestroyWindow(globals.gameWindow);
    return startFailed("The Direct3D 9 device could not be created, so the game cannot start.");
  }

  initKeyboard(globals.gameWindow);
  initMouse(globals.gameWindow);

  MainLoop loop;
  GameObjects& objects = loop.objects;
  objects.ship = new PlayerShip(globals.device);
  objects.ship->loadModels();
  objects.playerShots = new PlayerShotList(globals.device);
  objects.playerShots->loadModel();
  objects.fleet = new EnemyFleet(globals.device);
  objects.fleet->loadModels();
  objects.enemyShots = new EnemyShotList(globals.device);
  objects.enemyShots->loadModel();
  MusicPlayer* music = new MusicPlayer();
  music->initialize();
  music->loadMusic();

  Sleep(1000);

  objects.rules = new GameRules(globals.device);
  objects.rules->loadWave("a.txt", globals.waveNumber);
  objects.stars = new StarField(globals.device);

  globals.frameTime = GetTickCount();
  globals.lastShotTime = GetTickCount();
  loop.previousFrameTick = GetTickCount();
  music->play(0, 1);

  int exitCode = runMainLoop(loop);

  deleteGameObjects(objects);
  // The music player is never torn down: the music plays on until the process ends.
  releaseMouse();
  releaseKeyboard();
  releaseDevice();
  ShowWindow(globals.gameWindow, SW_HIDE);
  DestroyWindow(globals.gameWindow);
  ChangeDisplaySettingsA(nullptr, 0);
  return exitCode;
}
