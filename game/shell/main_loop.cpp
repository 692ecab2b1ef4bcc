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

// One game frame: input and the fire rule, the moves and collisions before the picture, the
// wave advance, then the picture itself.
void runFrame(GameObjects& objects) {
  globals.frameTime = GetTickCount();
  if (objects.ship->gameOver == 0) {
    readMouse();
    readKeyboard();
    // Held fire gives a shot each time more than 800 ms have passed since the last one.
    if (globals.fireHeld == 1 && int32_t(globals.frameTime - globals.lastShotTime) > 800) {
      globals.lastShotTime = globals.frameTime;
      objects.playerShots->spawn(objects.ship->getX(), 91.0f);
    }
  }
  objects.stars->updateStars();
  objects.fleet->setUpNewEnemies();
  objects.rules->checkCollisions();
  if (objects.rules->advanceWave(globals.waveNumber)) {
    objects.rules->waveLoadTime = GetTickCount();
    objects.rules->loadWave("a.txt", globals.waveNumber);
  }
  renderFrame(*objects.ship, *objects.playerShots, *objects.fleet, *objects.enemyShots, *objects.rules,
              *objects.stars);
}

// Once the game is over the program runs 500 more frames, counted while the mark holds.
void countDownGameOver(GameObjects& objects) {
  if (objects.ship->checkGameOver() == 1) {
    globals.gameOverFrames = globals.gameOverFrames - 1;
    if (globals.gameOverFrames == 0) globals.quitRequested = 1;
  }
}

}  // namespace

LoopPass mainLoopPass(MainLoop& loop) {
  if (globals.quitRequested == 1) {
    loop.exitCode = 0;
    return LoopPass::Quit;
  }
  if (PeekMessageA(&loop.message, nullptr, 0, 0, PM_REMOVE)) {
    if (loop.message.message == WM_QUIT) {
      loop.exitCode = int(loop.message.wParam);
      return LoopPass::Quit;
    }
    TranslateMessage(&loop.message);
    DispatchMessageA(&loop.message);
    return LoopPass::Message;
  }
  // The game stands still while the player is in another window.
  if (GetForegroundWindow() != globals.gameWindow) return LoopPass::Idle;
  DWORD now = GetTickCount();
  if (now - loop.previousFrameTick < 4) return LoopPass::Idle;
  runFrame(loop.objects);
  loop.previousFrameTick = now;
  countDownGameOver(loop.objects);
  return LoopPass::Frame;
}

void deleteGameObjects(GameObjects& objects) {
  delete objects.ship;
  delete objects.playerShots;
  delete objects.fleet;
  delete objects.enemyShots;
  delete objects.rules;
  delete objects.stars;
  objects = GameObjects{};
}

int runMainLoop(MainLoop& loop) {
  while (mainLoopPass(loop) != LoopPass::Quit) {
  }
  return loop.exitCode;
}
