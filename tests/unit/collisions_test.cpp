// The collision passes and the score, as one table of situations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "play/enemy_fleet.h"
#include "play/game_rules.h"
#include "play/shots.h"
#include "shell/game_globals.h"

namespace {

struct EnemySpec {
  float x, y;
  int32_t type, hitPoints;
};
struct After {
  int32_t hitPoints, dead;
};

TEST(Collisions, Table) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    const char* name;
    float shipX;
    int32_t lives;
    std::vector<std::pair<float, float>> enemyShots;
    std::vector<EnemySpec> enemies;
    std::vector<std::pair<float, float>> playerShots;
    // expected
    int32_t livesAfter, exploding, score;
    std::vector<int32_t> enemyShotHits;
    std::vector<After> enemiesAfter;
    std::vector<int32_t> playerShotHits;
  } cases[] = {
      {"enemy shot touching the ship's right edge", 40, 3, {{45, 97}}, {}, {}, 3, 0, 0, {0}, {}, {}},
      {"enemy shot just inside", 40, 3, {{44.9f, 97}}, {}, {}, 2, 1, 0, {1}, {}, {}},
      {"enemy shot ending at the ship's top", 40, 3, {{42, 94}}, {}, {}, 3, 0, 0, {0}, {}, {}},
      {"enemy shot overlapping the top", 40, 3, {{42, 94.1f}}, {}, {}, 2, 1, 0, {1}, {}, {}},
      {"NaN never overlaps", 40, 3, {{nan, 97}}, {}, {}, 3, 0, 0, {0}, {}, {}},
      {"two shots in one pass take lives below zero", 40, 1, {{41, 96}, {43, 98}}, {}, {}, -1, 1, 0, {1, 1}, {}, {}},
      {"a shot hits an enemy: no points yet", 0, 3, {}, {{18, 8, 3, 4}}, {{20, 10}}, 3, 0, 0, {}, {{3, 0}}, {1}},
      {"three shots on one enemy", 0, 3, {}, {{18, 8, 1, 2}}, {{19, 9}, {20, 9}, {21, 9}}, 3, 0, 10, {},
       {{-1, 1}}, {1, 1, 1}},
      {"one shot on two enemies", 0, 3, {}, {{18, 8, 3, 4}, {21, 8, 4, 5}}, {{20, 9}}, 3, 0, 0, {},
       {{3, 0}, {4, 0}}, {1}},
      {"a shot touching an enemy's edge", 0, 3, {}, {{18, 8, 1, 2}}, {{22, 9}, {15, 9}, {20, 11}}, 3, 0, 0, {},
       {{2, 0}}, {0, 0, 0}},
      {"ramming a type 2", 40, 3, {}, {{42, 93, 2, 3}}, {}, 2, 1, 20, {}, {{3, 1}}, {}},
      {"ramming and shooting down in one pass scores twice", 40, 3, {}, {{42, 93, 1, 1}}, {{41, 92}}, 2, 1, 20, {},
       {{0, 1}}, {1}},
      {"a type 4 gives 50", 0, 3, {}, {{18, 8, 4, 1}}, {{20, 9}}, 3, 0, 50, {}, {{0, 1}}, {1}},
      {"a type 7 gives 1", 0, 3, {}, {{18, 8, 7, 1}}, {{20, 9}}, 3, 0, 1, {}, {{0, 1}}, {1}},
      {"player shots with no enemies", 40, 3, {}, {}, {{20, 9}}, 3, 0, 0, {}, {}, {0}},
  };
  for (const auto& k : cases) {
    globals = GameGlobals{};
    globals.playerX = k.shipX;
    globals.playerY = 95;
    globals.lives = k.lives;
    EnemyFleet fleet(nullptr);
    PlayerShotList playerShots(nullptr);
    EnemyShotList enemyShots(nullptr);
    for (auto [x, y] : k.enemyShots) fleet.spawnShot(x, y, 1, 0, 0);
    for (auto [x, y] : k.playerShots) playerShots.spawn(x, y);
    for (const EnemySpec& e : k.enemies) {
      appendEnemy(e.x, e.y, 1, e.type);
      fleet.setUpNewEnemies();
      globals.enemyTail->hitPoints = e.hitPoints;
    }
    GameRules rules(nullptr);
    rules.checkCollisions();
    EXPECT_EQ(globals.lives, k.livesAfter) << k.name;
    EXPECT_EQ(globals.exploding, k.exploding) << k.name;
    EXPECT_EQ(rules.score, k.score) << k.name;
    size_t i = 0;
    for (EnemyShot* s = globals.enemyShotHead; s; s = s->next, ++i) EXPECT_EQ(s->hit, k.enemyShotHits[i]) << k.name;
    i = 0;
    for (Enemy* e = globals.enemyHead; e; e = e->next, ++i) {
      EXPECT_EQ(e->hitPoints, k.enemiesAfter[i].hitPoints) << k.name << " enemy " << i;
      EXPECT_EQ(e->dead, k.enemiesAfter[i].dead) << k.name << " enemy " << i;
    }
    i = 0;
    for (PlayerShot* s = globals.playerShotHead; s; s = s->next, ++i) EXPECT_EQ(s->hit, k.playerShotHits[i]) << k.name;
  }
}

TEST(Collisions, PointsTable) {
  const int32_t expected[][2] = {{1, 10}, {2, 20}, {3, 30}, {4, 50}, {5, 1}, {6, 1}, {7, 1},
                                 {8, 1},  {9, 1},  {10, 1}, {0, 1},  {11, 1}};
  for (const auto& k : expected) EXPECT_EQ(GameRules::pointsFor(k[0]), k[1]) << "type " << k[0];
}

}  // namespace
