// One frame's game logic at a stress load: 100 enemies, 300 enemy shots and 20 player shots
// through the type set-up, the collision passes, the enemy update and both shot updates.
// Rendering is left out: this measures the rules alone. And the wave load that a frame which
// advances the wave does (the whole shipped wave file is read to find the section).
#include <benchmark/benchmark.h>
#include <kestra/win32_layer.h>
#include <kestra/win32_testing.h>

#include <string>
#include <vector>

#include "play/enemy_fleet.h"
#include "play/game_rules.h"
#include "play/shots.h"
#include "shell/game_globals.h"

namespace {

DWORD fixedTick() { return 1000; }  // no fire opportunity comes: the volleys' shots would pile up

void placeEverything(std::vector<Enemy*>& enemies, std::vector<EnemyShot*>& enemyShots,
                     std::vector<PlayerShot*>& playerShots) {
  for (size_t i = 0; i < enemies.size(); ++i) {
    Enemy& e = *enemies[i];
    e.x = float(i % 10) * 7.0f;
    e.y = 5.0f + float(i / 10) * 4.0f;
    e.needsSetup = 1;  // the set-up runs on every enemy each time
    e.type = int32_t(i % 10) + 1;
    e.row = 1;
    e.lastFireTime = 1000;
  }
  for (size_t i = 0; i < enemyShots.size(); ++i) {
    EnemyShot& s = *enemyShots[i];
    s.x = float(i % 75);
    s.y = 50.0f + float(i % 40);
    s.hit = 0;
  }
  for (size_t i = 0; i < playerShots.size(); ++i) {
    PlayerShot& s = *playerShots[i];
    s.x = float(i) * 3.7f;
    s.y = 60.0f + float(i % 5);
    s.hit = 0;
  }
}

void BM_FrameLogic(benchmark::State& state) {
  kestra::setTickSource(fixedTick);
  globals = GameGlobals{};
  globals.playerX = 50;
  globals.playerY = 95;
  EnemyFleet fleet(nullptr);
  PlayerShotList playerShotList(nullptr);
  EnemyShotList enemyShotList(nullptr);
  GameRules rules(nullptr);
  for (int i = 0; i < 100; ++i) appendEnemy(0, 0, 1, 1);
  for (int i = 0; i < 300; ++i) fleet.spawnShot(0, 0, 3, 0.05f, 0.1f);
  for (int i = 0; i < 20; ++i) playerShotList.spawn(0, 0);
  std::vector<Enemy*> enemies;
  for (Enemy* e = globals.enemyHead; e; e = e->next) enemies.push_back(e);
  std::vector<EnemyShot*> enemyShots;
  for (EnemyShot* s = globals.enemyShotHead; s; s = s->next) enemyShots.push_back(s);
  std::vector<PlayerShot*> playerShots;
  for (PlayerShot* s = globals.playerShotHead; s; s = s->next) playerShots.push_back(s);

  for (auto _ : state) {
    state.PauseTiming();
    placeEverything(enemies, enemyShots, playerShots);
    state.ResumeTiming();
    fleet.setUpNewEnemies();
    rules.checkCollisions();
    fleet.updateEnemies(globals.playerX);
    playerShotList.update();
    enemyShotList.update();
    // Hits remove records; the load must stay the same from one iteration to the next.
    if (!globals.enemyTail || !globals.playerShotTail || !globals.enemyShotTail) state.SkipWithError("load changed");
  }
  kestra::setTickSource(nullptr);
}
BENCHMARK(BM_FrameLogic);

void BM_WaveLoad(benchmark::State& state) {
  globals = GameGlobals{};
  GameRules rules(nullptr);
  const std::string file = std::string(KESTRA_SOURCE_ASSETS) + "/a.txt";
  const int32_t wave = int32_t(state.range(0));
  size_t enemies = 0;
  for (auto _ : state) {
    rules.loadWave(file.c_str(), wave);
    state.PauseTiming();
    enemies = 0;
    while (Enemy* e = globals.enemyHead) {
      globals.enemyHead = e->next;
      delete e;
      ++enemies;
    }
    globals.enemyTail = nullptr;
    state.ResumeTiming();
  }
  if (enemies == 0) state.SkipWithError("no enemies loaded: the wave file was not found");
  state.counters["enemies"] = double(enemies);
}
// The first wave and the last of the shipped file.
BENCHMARK(BM_WaveLoad)->Arg(1100)->Arg(60900)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
