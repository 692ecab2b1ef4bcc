// The enemies: set-up by type, descent to the rows, sweepers, removal, fire opportunities
// and volleys.
#include <gtest/gtest.h>
#include <kestra/win32_layer.h>
#include <kestra/win32_testing.h>

#include <vector>

#include "play/enemy_fleet.h"
#include "play/random.h"
#include "play/shots.h"
#include "shell/game_globals.h"

namespace {

DWORD testNow = 0;
DWORD testClock() { return testNow; }

// A seed whose next draw does (or does not) meet "draw % modulus == 0".
uint32_t seedFor(int modulus, bool hit) {
  for (uint32_t seed = 1;; ++seed) {
    uint32_t next = seed * 214013u + 2531011u;
    if ((int((next >> 16) & 0x7FFF) % modulus == 0) == hit) return seed;
  }
}

class EnemyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    globals = GameGlobals{};
    kestra::setTickSource(testClock);
    testNow = 100000;
  }
  void TearDown() override {
    shots_.freeAll();
    kestra::setTickSource(nullptr);
  }
  std::vector<Enemy*> enemies() {
    std::vector<Enemy*> out;
    for (Enemy* e = globals.enemyHead; e; e = e->next) out.push_back(e);
    return out;
  }
  std::vector<EnemyShot> shots() {
    std::vector<EnemyShot> out;
    for (EnemyShot* s = globals.enemyShotHead; s; s = s->next) out.push_back(*s);
    return out;
  }
  // An enemy already set up, that will not get a fire opportunity before `quietUntil`.
  Enemy* add(float x, float y, int32_t row, int32_t type) {
    appendEnemy(x, y, row, type);
    fleet_.setUpNewEnemies();
    globals.enemyTail->lastFireTime = testNow;
    return globals.enemyTail;
  }
  EnemyFleet fleet_{nullptr};
  EnemyShotList shots_{nullptr};
};

TEST_F(EnemyTest, SetUpGivesEachTypeItsRowOfTheTableOnce) {
  struct {
    int32_t type, hitPoints;
    float speed;
    int32_t pattern, sweeper;
  } table[] = {{1, 2, 0.3f, 0, 0},  {2, 3, 0.3f, 0, 1},  {3, 4, 0.3f, 1, 0}, {4, 5, 0.3f, 1, 1},
               {5, 6, 0.3f, 2, 0},  {6, 10, 0.5f, 0, 1}, {7, 7, 0.3f, 3, 0}, {8, 10, 0.5f, 1, 1},
               {9, 7, 0.3f, 4, 0},  {10, 10, 0.6f, 2, 1}, {0, 3, 0.0f, 0, 0}, {1000, 3, 0.0f, 0, 0},
               {-5, 3, 0.0f, 0, 0}};
  for (const auto& k : table) appendEnemy(10, 0, 1, k.type);
  EXPECT_EQ(globals.enemyHead->needsSetup, 1);
  EXPECT_EQ(globals.enemyHead->hitPoints, 0);  // nothing until the set-up
  fleet_.setUpNewEnemies();
  std::vector<Enemy*> list = enemies();
  ASSERT_EQ(list.size(), std::size(table));
  for (size_t i = 0; i < list.size(); ++i) {
    const Enemy& e = *list[i];
    EXPECT_EQ(e.hitPoints, table[i].hitPoints) << "type " << table[i].type;
    EXPECT_EQ(e.speed, table[i].speed) << "type " << table[i].type;
    EXPECT_EQ(e.firePattern, table[i].pattern) << "type " << table[i].type;
    EXPECT_EQ(e.sweeper, table[i].sweeper) << "type " << table[i].type;
    EXPECT_EQ(e.hitWidth, 4.0f);
    EXPECT_EQ(e.hitHeight, 3.0f);
    EXPECT_EQ(e.needsSetup, 0);
  }
  list[0]->hitPoints = 1;
  fleet_.setUpNewEnemies();
  EXPECT_EQ(list[0]->hitPoints, 1);  // set up once only
}

TEST_F(EnemyTest, RowEnemiesStopAtTheirLines) {
  struct {
    int32_t row;
    int steps;
    float stop;
  } cases[] = {{1, 27, 8.1f}, {2, 40, 12.0f}};
  for (const auto& k : cases) {
    Enemy* e = add(10, 0, k.row, 1);
    int steps = 0;
    for (int i = 0; i < 100; ++i) {
      float before = e->y;
      fleet_.updateEnemies(50);
      if (e->y != before) ++steps;
    }
    EXPECT_EQ(steps, k.steps) << "row " << k.row;
    EXPECT_NEAR(e->y, k.stop, 1e-3f) << "row " << k.row;
    e->dead = 1;
    fleet_.updateEnemies(50);
  }
}

TEST_F(EnemyTest, SweepersWrapWithinOnePassAndTheDeadAreRemoved) {
  Enemy* sweeper = add(10, 99.9f, 1, 2);
  Enemy* atBottom = add(20, 100.0f, 1, 1);
  fleet_.updateEnemies(50);
  EXPECT_NEAR(sweeper->y, 0.3f, 1e-5f);  // 100.2 wrapped to 0, then moved again
  EXPECT_EQ(atBottom->y, 100.0f);        // exactly 100 is not past the bottom
  EXPECT_EQ(enemies().size(), 2u);
  sweeper->y = 100.5f;
  sweeper->dead = 1;
  fleet_.updateEnemies(50);
  EXPECT_EQ(enemies(), std::vector<Enemy*>{atBottom});
  atBottom->y = 100.5f;  // past the bottom, not a sweeper: removed
  fleet_.updateEnemies(50);
  EXPECT_EQ(globals.enemyHead, nullptr);
  EXPECT_EQ(globals.enemyTail, nullptr);
}

TEST_F(EnemyTest, RemovalKeepsHeadTailAndLinksRight) {
  struct {
    const char* name;
    std::vector<int> dead;
    std::vector<int> left;
  } cases[] = {
      {"first two", {0, 1}, {2, 3}}, {"last", {3}, {0, 1, 2}}, {"middle two", {1, 2}, {0, 3}},
      {"all", {0, 1, 2, 3}, {}},     {"none", {}, {0, 1, 2, 3}},
  };
  for (const auto& k : cases) {
    std::vector<Enemy*> made;
    for (int i = 0; i < 4; ++i) made.push_back(add(float(i * 10), 20, 1, 1));
    for (int i : k.dead) made[size_t(i)]->dead = 1;
    fleet_.updateEnemies(50);
    std::vector<Enemy*> expected;
    for (int i : k.left) expected.push_back(made[size_t(i)]);
    EXPECT_EQ(enemies(), expected) << k.name;
    EXPECT_EQ(globals.enemyTail, expected.empty() ? nullptr : expected.back()) << k.name;
    if (!expected.empty()) {
      EXPECT_EQ(globals.enemyTail->next, nullptr);
    }
    for (Enemy* e : enemies()) e->dead = 1;
    fleet_.updateEnemies(50);
    ASSERT_EQ(globals.enemyHead, nullptr);
  }
  appendEnemy(5, 0, 1, 1);  // a fresh list
  EXPECT_EQ(globals.enemyHead, globals.enemyTail);
}

TEST_F(EnemyTest, FireOpportunityNeedsMoreThan700Milliseconds) {
  Enemy* e = add(10, 20, 1, 3);  // pattern 1
  e->lastFireTime = testNow - 700;
  randomSeed = seedFor(5, true);
  fleet_.updateEnemies(50);
  EXPECT_TRUE(shots().empty());
  EXPECT_EQ(e->lastFireTime, testNow - 700);
  EXPECT_EQ(randomSeed, seedFor(5, true));  // no draw taken
  testNow += 1;  // 701 ms
  fleet_.updateEnemies(50);
  ASSERT_EQ(shots().size(), 1u);
  EXPECT_EQ(shots()[0].kind, 1);
  EXPECT_EQ(e->lastFireTime, testNow);
  // A failed draw still stamps the time.
  testNow += 701;
  randomSeed = seedFor(5, false);
  fleet_.updateEnemies(50);
  EXPECT_EQ(shots().size(), 1u);
  EXPECT_EQ(e->lastFireTime, testNow);
}

TEST_F(EnemyTest, VolleysSpawnTheirShotsInOrder) {
  struct {
    int32_t type;
    int modulus;
    std::vector<std::pair<float, float>> directions;
    int32_t kind;
  } cases[] = {
      {7, 6, {{-0.05f, 0.28f}, {0.0f, 0.3f}, {0.05f, 0.28f}}, 3},
      {9, 6, {{-0.075f, 0.28f}, {-0.025f, 0.3f}, {0.025f, 0.3f}, {0.075f, 0.28f}}, 4},
      {5, 5, {{0.6f, 0.8f}}, 2},  // aimed from (10, 50) at the ship's x 40
  };
  for (const auto& k : cases) {
    Enemy* e = add(10, 50, 1, k.type);
    e->speed = 0;
    e->lastFireTime = testNow - 701;
    randomSeed = seedFor(k.modulus, true);
    fleet_.updateEnemies(40);
    EXPECT_EQ(fleet_.aimX, 40.0f);
    std::vector<EnemyShot> s = shots();
    ASSERT_EQ(s.size(), k.directions.size()) << "type " << k.type;
    for (size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(s[i].kind, k.kind);
      EXPECT_EQ(s[i].x, 10.0f);
      EXPECT_EQ(s[i].y, 50.0f);
      EXPECT_NEAR(s[i].dx, k.directions[i].first, 1e-6f) << "type " << k.type << " shot " << i;
      EXPECT_NEAR(s[i].dy, k.directions[i].second, 1e-6f) << "type " << k.type << " shot " << i;
    }
    shots_.freeAll();
    e->dead = 1;
    fleet_.updateEnemies(40);
  }
}

TEST_F(EnemyTest, ANewEnemyIsUpdatedOnceBeforeItsSetUp) {
  appendEnemy(10, 0, 1, 9);  // the wave advance appends after the set-up of its frame
  uint32_t seed = randomSeed;
  fleet_.updateEnemies(50);
  const Enemy& e = *globals.enemyHead;
  EXPECT_EQ(e.y, 0.0f);
  EXPECT_TRUE(shots().empty());
  EXPECT_EQ(randomSeed, seed);  // pattern 0 until set up: no draw
  EXPECT_EQ(e.lastFireTime, testNow);
}

}  // namespace
