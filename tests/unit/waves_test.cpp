// The wave file: tokens end at a space only, sections by values over 1000, rows and x.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "play/enemy_fleet.h"
#include "play/game_rules.h"
#include "shell/game_globals.h"
#include "support/temp_folder.h"
#include "support/test_device.h"

namespace {

using Placed = std::tuple<float, int32_t, int32_t>;  // x, row, type

class WavesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useTestEnvironment();
    globals = GameGlobals{};
  }
  std::vector<Placed> load(const std::string& file, int32_t wave) {
    test::TempFolder folder("waves");
    test::writeFile("a.txt", file);
    EnemyFleet fleet(nullptr);  // its destruction frees the list
    GameRules rules(nullptr);
    rules.loadWave("a.txt", wave);
    std::vector<Placed> out;
    for (Enemy* e = globals.enemyHead; e; e = e->next) {
      EXPECT_EQ(e->y, 0.0f);
      EXPECT_EQ(e->needsSetup, 1);
      out.emplace_back(e->x, e->row, e->type);
    }
    return out;
  }
};

TEST_F(WavesTest, FileCases) {
  std::string sixteen = "1100 ";
  for (int i = 1; i <= 16; ++i) sixteen += std::to_string(i % 10 + 1) + " ";
  std::string longToken = "1100 1 5" + std::string(299, 'x') + " 2 ";
  std::string longNumber = "1100 1 " + std::string(300, '7') + " 2 ";
  struct {
    const char* name;
    std::string file;
    int32_t wave;
    std::vector<Placed> expected;
  } cases[] = {
      {"three values", "1100 1 2 3 ", 1100, {{10, 1, 1}, {20, 1, 2}, {30, 1, 3}}},
      {"no space after the last", "1100 1 2 3", 1100, {{10, 1, 1}, {20, 1, 2}}},
      {"ten values", "1100 1 1 1 1 1 1 1 3 3 3 ", 1100,
       {{10, 1, 1}, {20, 1, 1}, {30, 1, 1}, {40, 1, 1}, {50, 1, 1}, {60, 1, 1}, {70, 1, 1}, {10, 2, 3}, {20, 2, 3},
        {30, 2, 3}}},
      {"section 1000 is never loaded", "1000 1 1 1 ", 1000, {}},
      {"a missing section", "1100 1 \n1300 2 ", 1200, {}},
      {"the section after a gap", "1100 1 \n1300 2 4 ", 1300, {{10, 1, 2}, {20, 1, 4}}},
      {"empty file", "", 1100, {}},
      {"1000 inside a section is a type", "1100 1000 2 ", 1100, {{10, 1, 1000}, {20, 1, 2}}},
      {"1001 starts a section", "1100 1001 2 ", 1100, {}},
      {"line break after the space", "1100 1 2 \n1200 3 ", 1200, {{10, 1, 3}}},
      {"line break without the space swallows the next section", "1100 1 2\n1200 3 ", 1200, {}},
      {"line break without the space: the rest stays in the section", "1100 1 2\n1200 3 ", 1100,
       {{10, 1, 1}, {20, 1, 2}, {30, 1, 3}}},
      {"two spaces make a type 0", "1100 1  2 ", 1100, {{10, 1, 1}, {20, 1, 0}, {30, 1, 2}}},
      {"text after digits is ignored", "1100 4abc x ", 1100, {{10, 1, 4}, {20, 1, 0}}},
      {"a long token is read to its end", longToken, 1100, {{10, 1, 1}, {20, 1, 5}, {30, 1, 2}}},
      {"a number too large for 32 bits is held at the limit", longNumber, 1100, {{10, 1, 1}}},
      {"nine digits", "123456789 7 ", 123456789, {{10, 1, 7}}},
      {"ten digits", "1234567890 7 ", 1234567890, {{10, 1, 7}}},
      {"a sign or a leading zero", "+1100 -3 05 ", 1100, {{10, 1, -3}, {20, 1, 5}}},
      // Read as text: a Ctrl-Z ends the file, a carriage return before a line feed goes.
      {"Ctrl-Z ends the file", std::string("1100 1 2 \r\n\x1A" "3 4 "), 1100, {{10, 1, 1}, {20, 1, 2}}},
      {"Ctrl-Z inside a token ends it there", std::string("1100 7\x1A" "8 9 "), 1100, {}},
      {"CR LF reads as LF", "1100 1 2 \r\n1200 3 \r\n", 1200, {{10, 1, 3}}},
      {"a lone carriage return stays", "1100 \r 4 ", 1100, {{10, 1, 0}, {20, 1, 4}}},
  };
  for (const auto& k : cases) EXPECT_EQ(load(k.file, k.wave), k.expected) << k.name;

  std::vector<Placed> many = load(sixteen, 1100);
  ASSERT_EQ(many.size(), 16u);
  EXPECT_EQ(many[15], Placed(90, 2, 7));  // the ninth enemy of row 2
}

TEST_F(WavesTest, AMissingFileIsReportedAndAddsNothing) {
  test::TempFolder folder("waves-missing");
  GameRules rules(nullptr);
  testing::internal::CaptureStderr();
  rules.loadWave("a.txt", 1100);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "错误: 文件不存在或打开错误\n");
  EXPECT_EQ(globals.enemyHead, nullptr);
}

// What the wave file's name may stand for besides a small regular file: each is refused as a
// file that cannot be opened, at once (a pipe without a writer, a device without end).
TEST_F(WavesTest, NamesThatAreNoRegularFileGiveTheCannotOpenMessage) {
  namespace fs = std::filesystem;
  const std::string kMessage = "错误: 文件不存在或打开错误\n";
  struct {
    const char* name;
    std::function<void()> make;
    std::string message;
    size_t enemies;
  } cases[] = {
      {"upper-case name", [] { test::writeFile("A.TXT", "1100 1 2 "); }, "", 2},
      {"a link to a wave file",
       [] {
         test::writeFile("waves", "1100 1 2 ");
         fs::create_symlink("waves", "a.txt");
       },
       "", 2},
      {"a folder", [] { fs::create_directory("a.txt"); }, kMessage, 0},
      {"a pipe", [] { ASSERT_EQ(mkfifo("a.txt", 0600), 0); }, kMessage, 0},
      {"a device behind a link", [] { fs::create_symlink("/dev/zero", "a.txt"); }, kMessage, 0},
      {"a dangling link", [] { fs::create_symlink("nowhere.txt", "a.txt"); }, kMessage, 0},
      {"16 MB and one byte",
       [] {
         test::writeFile("a.txt", "1100 1 2 ");
         fs::resize_file("a.txt", 16 * 1024 * 1024 + 1);
       },
       kMessage, 0},
      // At the limit the file is read; the run of zero bytes after the section is its last
      // token, which is never used.
      {"16 MB exactly",
       [] {
         test::writeFile("a.txt", "1100 1 2 ");
         fs::resize_file("a.txt", 16 * 1024 * 1024);
       },
       "", 2},
  };
  for (const auto& k : cases) {
    test::TempFolder folder("waves-hostile");
    k.make();
    EnemyFleet fleet(nullptr);
    GameRules rules(nullptr);
    testing::internal::CaptureStderr();
    rules.loadWave("a.txt", 1100);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.message) << k.name;
    size_t count = 0;
    for (Enemy* e = globals.enemyHead; e; e = e->next) ++count;
    EXPECT_EQ(count, k.enemies) << k.name;
  }
}

TEST_F(WavesTest, TheWaveNumberStopsAtItsLimitAfterTheLastSection) {
  EnemyFleet fleet(nullptr);
  GameRules rules(nullptr);
  const int32_t last = 2147483600;  // 1000 + a whole number of steps of 100
  struct {
    int32_t before, after;
  } cases[] = {{last - 200, last - 100}, {last - 100, last}, {last, last},
               {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()}};
  for (const auto& k : cases) {
    int32_t wave = k.before;
    EXPECT_TRUE(rules.advanceWave(wave)) << k.before;  // the banner and the reload go on
    EXPECT_EQ(wave, k.after) << k.before;
    EXPECT_GT(levelOf(wave), 0) << k.before;
  }
}

TEST_F(WavesTest, AdvanceOnlyWhenTheListIsEmpty) {
  EnemyFleet fleet(nullptr);
  GameRules rules(nullptr);
  int32_t wave = 1000;
  EXPECT_TRUE(rules.advanceWave(wave));
  EXPECT_EQ(wave, 1100);
  appendEnemy(10, 0, 1, 1);
  EXPECT_FALSE(rules.advanceWave(wave));
  EXPECT_EQ(wave, 1100);
}

TEST_F(WavesTest, LevelsTruncate) {
  struct {
    int32_t wave, level;
  } cases[] = {{1000, 1}, {1900, 1}, {2000, 2}, {60900, 60}, {61000, 61}, {61900, 61}, {62000, 62}};
  for (const auto& k : cases) EXPECT_EQ(levelOf(k.wave), k.level) << k.wave;
}

TEST_F(WavesTest, TheShippedWaveFileMakesAGame) {
  std::string assets = std::getenv("KESTRA_ASSETS");
  GameRules rules(nullptr);
  int total = 0;
  bool firstWaveFiresAtTheStart = false;
  for (int32_t wave = 1100; wave <= 60900; wave += 100) {
    EnemyFleet fleet(nullptr);
    rules.loadWave((assets + "/a.txt").c_str(), wave);
    int count = 0;
    for (Enemy* e = globals.enemyHead; e; e = e->next) {
      ++count;
      EXPECT_GE(e->type, 1);
      EXPECT_LE(e->type, 10);
      EXPECT_LE(e->x + 4.0f, 75.0f) << "wave " << wave;  // every enemy inside the playfield
      // The first level has scouts, gunships that fire straight down and sweepers; nothing aims.
      if (wave < 2000) {
        EXPECT_LE(e->type, 3) << "wave " << wave;
      }
      // A ship that never moves from its start (x 50) is under fire from the first wave.
      if (wave == 1100 && e->x == 50.0f) firstWaveFiresAtTheStart = e->type == 3 && e->row == 1;
    }
    EXPECT_GE(count, wave < 2000 ? 2 : 3) << "wave " << wave;
    total += count;
  }
  EXPECT_TRUE(firstWaveFiresAtTheStart);
  EXPECT_GT(total, 3000);
}

}  // namespace

namespace {

size_t enemyCount() {
  size_t n = 0;
  for (Enemy* e = globals.enemyHead; e; e = e->next) ++n;
  return n;
}

}  // namespace

// A wave file that cannot be opened is told once; the game goes on with an empty list, loading
// every frame. A load that finds the file again re-arms the box.
TEST_F(WavesTest, TheCannotOpenBoxComesOnceUntilALoadSucceeds) {
  namespace fs = std::filesystem;
  const std::string kMessage = "错误: 文件不存在或打开错误\n";
  test::TempFolder folder("waves-box");
  fs::create_directory("a.txt");
  EnemyFleet fleet(nullptr);
  GameRules rules(nullptr);
  auto loadTold = [&](int32_t wave) {
    testing::internal::CaptureStderr();
    rules.loadWave("a.txt", wave);
    return testing::internal::GetCapturedStderr();
  };
  EXPECT_EQ(loadTold(1100), kMessage);
  for (int32_t wave = 1200; wave < 2000; wave += 100) EXPECT_EQ(loadTold(wave), "") << wave;
  EXPECT_EQ(enemyCount(), 0u);
  fs::remove("a.txt");
  test::writeFile("a.txt", "1100 1 2 ");
  EXPECT_EQ(loadTold(1100), "");
  EXPECT_EQ(enemyCount(), 2u);
  fs::remove("a.txt");
  EXPECT_EQ(loadTold(1200), kMessage);
  EXPECT_EQ(loadTold(1300), "");
}

// A wave may hold at most 2,000 enemies: the rest of its section is left out, and the cut is
// told once on the error stream.
TEST_F(WavesTest, AWaveStopsAtTheMostEnemiesAWaveMayHold) {
  test::TempFolder folder("waves-cap");
  std::string file = "1100 ";
  for (int i = 0; i < 2005; ++i) file += "2 ";
  file += "1200 1 ";
  test::writeFile("a.txt", file);
  GameRules rules(nullptr);
  for (int load = 1; load <= 2; ++load) {
    EnemyFleet fleet(nullptr);  // its destruction frees the list
    testing::internal::CaptureStderr();
    rules.loadWave("a.txt", 1100);
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(enemyCount(), 2000u);
    EXPECT_EQ(globals.enemyTail->x, float(2000 - 7) * 10.0f);
    if (load == 1) EXPECT_NE(told.find("more than 2000 enemies"), std::string::npos) << told;
    else EXPECT_EQ(told, "");
  }
}
