// The HUD texts of the game as built, under an X server: the level banner from the first
// frame, the score at the top left, and "GAME OVER" once the last life is gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "e2e/playfield.h"
#include "e2e/x11_driver.h"

namespace {

namespace fs = std::filesystem;

using e2e::env;

int red(uint32_t c) { return int((c >> 16) & 0xFF); }
int green(uint32_t c) { return int((c >> 8) & 0xFF); }
int blue(uint32_t c) { return int(c & 0xFF); }

// The banners' pale red, lit (near white on the caps, darker on the walls): red above green
// and blue, which are equal.
bool paleRed(uint32_t c) { return red(c) > 100 && red(c) > green(c) && std::abs(green(c) - blue(c)) < 8; }
// The score's lit blue: blue at least green, green above red.
bool scoreBlue(uint32_t c) { return blue(c) > 150 && blue(c) >= green(c) && green(c) > red(c); }

int count(const e2e::Screenshot& s, int x0, int y0, int x1, int y1, bool (*test)(uint32_t)) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(s.at(x, y));
  return n;
}

// The ship's explosion: orange pixels around the bottom of the playfield.
bool explosionAround(const e2e::Screenshot& s) {
  int n = 0;
  for (int y = 520; y < 600; ++y)
    for (int x = 100; x < 700; ++x) {
      uint32_t c = s.at(x, y);
      n += red(c) > 180 && green(c) > 60 && green(c) < 220 && blue(c) < 120;
    }
  return n > 40;
}

bool bandsShown(const e2e::Screenshot& s) {
  return s.width >= 800 && s.at(50, 300) == 0x000028 && s.at(750, 300) == 0x000028;
}

// "LEVEL 1" stands from world x 25 (pixel 300), "GAME OVER" from x 20 (pixel 260); both
// rise 6 units above y 50 (pixels 264 to 300).
int levelBanner(const e2e::Screenshot& s) { return count(s, 300, 255, 560, 305, paleRed); }
int gameOverStart(const e2e::Screenshot& s) { return count(s, 258, 255, 296, 305, paleRed); }
// The score's digits from world (1, 4) upwards: pixels x 108 on, y 12 to 24.
int score(const e2e::Screenshot& s) { return count(s, 100, 8, 140, 28, scoreBlue); }

class HudE2e : public ::testing::Test {
 protected:
  void start(const std::string& folder) {
    game_ = std::make_unique<e2e::Program>(env("KESTRA_GAME"), folder,
                                           std::vector<std::string>{"KESTRA_MESSAGEBOX=stderr"});
  }
  void TearDown() override {
    if (game_ && game_->running()) {
      e2e::xdotool("key Escape");
      game_->wait(10);
    }
  }
  std::unique_ptr<e2e::Program> game_;
};

TEST_F(HudE2e, TheLevelBannerShowsFromTheFirstFrameForFourSecondsOverTheScore) {
  start(env("KESTRA_ASSETS"));
  e2e::Screenshot first;
  ASSERT_TRUE(e2e::eventually(20, [&] {
    first = e2e::grabScreen();
    return bandsShown(first);
  })) << game_->stderrText();
  first.savePpm("hud_e2e_level.ppm");
  EXPECT_GT(levelBanner(first), 200);
  EXPECT_GT(score(first), 10);
  EXPECT_EQ(count(first, 100, 30, 700, 250, paleRed), 0) << "nothing pale red above the banner";
  // Gone after 4 s; the score stays.
  e2e::Screenshot later;
  ASSERT_TRUE(e2e::eventually(15, [&] {
    later = e2e::grabScreen();
    return levelBanner(later) == 0;
  }));
  EXPECT_GT(score(later), 10);
}

TEST_F(HudE2e, GameOverShowsOnceTheLastLifeIsGone) {
  // A hostile first wave: divers over the ship's start (x 50) and at the right edge (x 70).
  const fs::path folder = e2e::gameDataWithWaves("hud-gameover", "1100 3 1 1 1 6 1 2 1 1 1 1 6 1 2 \n");
  start(folder.string());
  ASSERT_TRUE(e2e::eventually(20, [&] { return bandsShown(e2e::grabScreen()); }))
      << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
  EXPECT_EQ(gameOverStart(e2e::grabScreen()), 0);
  // The divers at x 50 take two lives; then at the right edge the last one goes.
  ASSERT_TRUE(e2e::eventually(15, [&] { return explosionAround(e2e::grabScreen()); }));
  for (int i = 0; i < 60; ++i) {
    e2e::xdotool("mousemove_relative -- 5 0");
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  e2e::Screenshot over;
  ASSERT_TRUE(e2e::eventually(40, [&] {
    over = e2e::grabScreen();
    return gameOverStart(over) > 40;
  })) << game_->stderrText();
  over.savePpm("hud_e2e_game_over.ppm");
  EXPECT_GT(score(over), 10);
  EXPECT_EQ(game_->wait(40), 0) << game_->stderrText();
  fs::remove_all(folder);
}

}  // namespace
