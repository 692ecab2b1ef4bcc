// Shot lists: appending, the removal walk, movement by kind, and spawnShot's directions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "play/enemy_fleet.h"
#include "play/shots.h"
#include "shell/game_globals.h"

namespace {

// The lists need no device until they draw.
class ShotsTest : public ::testing::Test {
 protected:
  void SetUp() override { globals = GameGlobals{}; }
  std::vector<float> playerYs() {
    std::vector<float> ys;
    for (PlayerShot* s = globals.playerShotHead; s; s = s->next) ys.push_back(s->y);
    return ys;
  }
  // Head, tail and links agree: the tail is the last record and ends the list.
  void expectConsistent() {
    PlayerShot* last = nullptr;
    for (PlayerShot* s = globals.playerShotHead; s; s = s->next) last = s;
    EXPECT_EQ(globals.playerShotTail, last);
    if (last) {
      EXPECT_EQ(last->next, nullptr);
    }
  }
  PlayerShotList players_{nullptr};
  EnemyShotList enemies_{nullptr};
  EnemyFleet fleet_{nullptr};
};

TEST_F(ShotsTest, SpawnAppendsAtTheTail) {
  players_.spawn(10, 91);
  ASSERT_NE(globals.playerShotHead, nullptr);
  EXPECT_EQ(globals.playerShotHead, globals.playerShotTail);
  const PlayerShot& first = *globals.playerShotHead;
  EXPECT_EQ(first.x, 10.0f);
  EXPECT_EQ(first.hitWidth, 3.0f);
  EXPECT_EQ(first.hitHeight, 3.0f);
  EXPECT_EQ(first.hit, 0);
  players_.spawn(20, 91);
  EXPECT_EQ(globals.playerShotHead->x, 10.0f);
  EXPECT_EQ(globals.playerShotTail->x, 20.0f);
  EXPECT_EQ(globals.playerShotHead->next, globals.playerShotTail);
  expectConsistent();
}

TEST_F(ShotsTest, RemovalWalkKeepsTheListRightWhicheverRecordsGo) {
  // Five shots at y 10..14; the marked ones go in one update (the sanitizer build checks that
  // nothing is freed twice or read after it is freed).
  struct {
    const char* name;
    std::vector<int> marked;
    std::vector<float> left;
  } cases[] = {
      {"head", {0}, {10.5f, 11.5f, 12.5f, 13.5f}},
      {"tail", {4}, {9.5f, 10.5f, 11.5f, 12.5f}},
      {"first two", {0, 1}, {11.5f, 12.5f, 13.5f}},
      {"several", {0, 2, 4}, {10.5f, 12.5f}},
      {"all", {0, 1, 2, 3, 4}, {}},
      {"none", {}, {9.5f, 10.5f, 11.5f, 12.5f, 13.5f}},
  };
  for (const auto& k : cases) {
    for (int i = 0; i < 5; ++i) players_.spawn(0, 10.0f + float(i));
    std::vector<PlayerShot*> records;
    for (PlayerShot* s = globals.playerShotHead; s; s = s->next) records.push_back(s);
    for (int i : k.marked) records[size_t(i)]->hit = 1;
    players_.update();
    EXPECT_EQ(playerYs(), k.left) << k.name;
    expectConsistent();
    players_.freeAll();
    EXPECT_EQ(globals.playerShotHead, nullptr);
    EXPECT_EQ(globals.playerShotTail, nullptr);
  }
}

TEST_F(ShotsTest, TheOnlyShotGoesAndTheNextSpawnStartsAFreshList) {
  players_.spawn(0, 0.5f);
  players_.update();
  EXPECT_EQ(playerYs(), std::vector<float>{0.0f});  // 0.0 is still in the playfield
  players_.update();
  EXPECT_EQ(globals.playerShotHead, nullptr);
  EXPECT_EQ(globals.playerShotTail, nullptr);
  players_.spawn(5, 91);
  EXPECT_EQ(globals.playerShotHead, globals.playerShotTail);
}

TEST_F(ShotsTest, APlayerShotFromY91IsDrawn183Times) {
  players_.spawn(0, 91);
  int draws = 0;
  while (globals.playerShotHead) {
    ++draws;  // drawn, then moved, in every frame
    players_.update();
  }
  EXPECT_EQ(draws, 183);
}

TEST_F(ShotsTest, EnemyShotsMoveByKindAndLeaveBelowTheBottom) {
  struct {
    int32_t kind;
    float x, y, dx, dy;
    float nextX, nextY;
    bool stays;
  } cases[] = {
      {1, 5, 99.5f, 0, 0, 5, 100.3f, false},
      {1, 5, 99.2f, 0, 0, 5, 100.0f, true},
      {2, 10, 50, 0.6f, 0.8f, 10.3f, 50.4f, true},
      {3, 10, 50, -0.05f, 0.28f, 9.95f, 50.28f, true},
      {4, 10, 50, 0.075f, 0.28f, 10.075f, 50.28f, true},
      {3, -30, 50, -0.05f, 0.28f, -30.05f, 50.28f, true},  // off to the side: still in the list
  };
  for (const auto& k : cases) {
    globals.enemyShotHead = globals.enemyShotTail =
        new EnemyShot{k.x, k.y, 1.0f, 1.0f, k.dx, k.dy, k.kind, 0, nullptr};
    enemies_.update();
    if (k.stays) {
      ASSERT_NE(globals.enemyShotHead, nullptr) << k.kind << " at " << k.y;
      EXPECT_NEAR(globals.enemyShotHead->x, k.nextX, 1e-5f);
      EXPECT_NEAR(globals.enemyShotHead->y, k.nextY, 1e-5f);
    } else {
      EXPECT_EQ(globals.enemyShotHead, nullptr) << k.kind << " at " << k.y;
    }
    enemies_.freeAll();
  }
}

TEST_F(ShotsTest, SpawnShotDirections) {
  fleet_.aimX = 40;
  struct {
    float x, y;
    int32_t kind;
    float dx, dy;
    float expectDx, expectDy;
  } cases[] = {
      {10, 50, 2, 0, 0, 0.6f, 0.8f},         // aimed at (40, 90)
      {40, 90, 2, 0, 0, 0.0f, 1.0f},         // at the aim point itself: straight down
      {10, 50, 1, 0.5f, 0.5f, 0.0f, 0.0f},   // kind 1 takes no direction
      {10, 50, 3, -0.05f, 0.28f, -0.05f, 0.28f},
      {10, 50, 4, 0.025f, 0.3f, 0.025f, 0.3f},
  };
  for (const auto& k : cases) {
    fleet_.spawnShot(k.x, k.y, k.kind, k.dx, k.dy);
    const EnemyShot& s = *globals.enemyShotTail;
    EXPECT_EQ(s.kind, k.kind);
    EXPECT_EQ(s.x, k.x);
    EXPECT_EQ(s.hitWidth, 1.0f);
    EXPECT_NEAR(s.dx, k.expectDx, 1e-6f) << k.kind;
    EXPECT_NEAR(s.dy, k.expectDy, 1e-6f) << k.kind;
  }
  enemies_.freeAll();
}

TEST_F(ShotsTest, AnAimedShotThatClimbsLeavesAboveTheTop) {
  fleet_.aimX = 40;
  fleet_.spawnShot(40, 99, 2, 0, 0);  // below the aim line: aimed upwards
  ASSERT_LT(globals.enemyShotHead->dy, 0.0f);
  int frames = 0;
  while (globals.enemyShotHead && frames < 1000) {
    enemies_.update();
    ++frames;
  }
  EXPECT_EQ(globals.enemyShotHead, nullptr);
  EXPECT_EQ(frames, 201);  // from y 99 up 0.5 a frame until wholly above y 0
}

}  // namespace
