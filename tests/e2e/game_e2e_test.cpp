// The game program as built, under an X server, as a player would run it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "e2e/x11_driver.h"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

class GameE2e : public ::testing::Test {
 protected:
  void start() {
    game_ = std::make_unique<e2e::Program>(env("KESTRA_GAME"), env("KESTRA_ASSETS"),
                                           std::vector<std::string>{"KESTRA_MESSAGEBOX=stderr"});
  }
  // True once the screen shows the game's frame.
  bool frameShown() {
    e2e::Screenshot shot = e2e::grabScreen();
    return shot.width >= 800 && shot.at(50, 300) == 0x000028 && shot.at(400, 10) == 0x000000;
  }
  std::unique_ptr<e2e::Program> game_;
};

TEST_F(GameE2e, ShowsThePlayfieldBetweenTwoBandsAndEndsOnEscape) {
  start();
  ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); })) << game_->stderrText();
  e2e::Screenshot shot = e2e::grabScreen();
  shot.savePpm("game_e2e_start.ppm");
  ASSERT_EQ(shot.width, 800);
  for (int y : {0, 300, 599}) {
    EXPECT_EQ(shot.at(0, y), 0x000028u);
    EXPECT_EQ(shot.at(99, y), 0x000028u);
    EXPECT_EQ(shot.at(700, y), 0x000028u);
    EXPECT_EQ(shot.at(799, y), 0x000028u);
  }
  ASSERT_TRUE(e2e::xdotool("key Escape"));
  EXPECT_EQ(game_->wait(10), 0) << game_->stderrText();
}

TEST_F(GameE2e, ClosingTheWindowEndsTheGameWithCodeZero) {
  start();
  ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); })) << game_->stderrText();
  EXPECT_GE(e2e::closeWindows("KESTRA"), 1);
  EXPECT_EQ(game_->wait(10), 0) << game_->stderrText();
}

TEST_F(GameE2e, TerminationRequestEndsTheGameCleanly) {
  start();
  ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); })) << game_->stderrText();
  game_->signal(SIGTERM);
  EXPECT_EQ(game_->wait(10), 0) << game_->stderrText();
}

}  // namespace
