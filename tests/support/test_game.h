// The game objects of a running game, made as the entry makes them, for tests of frames and
// the loop. Models are loaded only when asked for (from the working folder).
#pragma once

#include "play/enemy_fleet.h"
#include "play/game_rules.h"
#include "play/player_ship.h"
#include "play/shots.h"
#include "play/star_field.h"
#include "render/frame.h"
#include "shell/shell.h"

namespace test {

struct TestGame {
  explicit TestGame(IDirect3DDevice9* device, bool loadModels = false);
  ~TestGame();
  TestGame(const TestGame&) = delete;
  TestGame& operator=(const TestGame&) = delete;

  void renderFrame() {
    ::renderFrame(*objects.ship, *objects.playerShots, *objects.fleet, *objects.enemyShots, *objects.rules,
                  *objects.stars);
  }

  GameObjects objects;
};

}  // namespace test
