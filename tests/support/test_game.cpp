#include "support/test_game.h"

namespace test {

TestGame::TestGame(IDirect3DDevice9* device, bool loadModels) {
  objects.ship = new PlayerShip(device);
  objects.playerShots = new PlayerShotList(device);
  objects.fleet = new EnemyFleet(device);
  objects.enemyShots = new EnemyShotList(device);
  if (loadModels) {
    objects.ship->loadModels();
    objects.playerShots->loadModel();
    objects.fleet->loadModels();
    objects.enemyShots->loadModel();
  }
  objects.rules = new GameRules(device);
  objects.stars = new StarField(device);
}

TestGame::~TestGame() {
  deleteGameObjects(objects);
}

}  // namespace test
