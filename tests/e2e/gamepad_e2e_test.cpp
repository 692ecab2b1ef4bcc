// The game program as built, played with a gamepad: a virtual pad inside the game's process,
// worked through the layer's testing aid (KESTRA_VIRTUAL_PAD names a pipe of commands).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "e2e/playfield.h"
#include "e2e/x11_driver.h"

namespace {

using e2e::colouredIn;
using e2e::shipLeft;

namespace fs = std::filesystem;

using e2e::env;


// Coloured pixels in the ship's columns between two rows: its bolts fly straight up there. The
// "LEVEL" text stands in rows 250 to 320 for the first seconds; callers look above or below it.
int boltsIn(const e2e::Screenshot& s, int y0, int y1) {
  const int x = shipLeft(s);
  return x < 0 ? 0 : colouredIn(s, x, y0, x + 40, y1);
}

bool frameShown() {
  e2e::Screenshot s = e2e::grabScreen();
  return s.width >= 800 && s.at(50, 300) == 0x000028 && s.at(750, 300) == 0x000028 && shipLeft(s) > 0;
}

class GamepadE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kestra-pad-e2e-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    pipe_ = (folder_ / "pad").string();
    ASSERT_EQ(mkfifo(pipe_.c_str(), 0600), 0);
    // The game's data with three scouts at x 10 to 30, which never fire: nothing falls on the
    // ship, and the only things flying up are its bolts.
    data_ = e2e::gameDataWithWaves("pad-data", "1100 1 1 1 \n");
    game_ = std::make_unique<e2e::Program>(
        env("KESTRA_GAME"), data_.string(),
        std::vector<std::string>{"KESTRA_MESSAGEBOX=stderr", "KESTRA_VIRTUAL_PAD=" + pipe_});
  }
  void TearDown() override {
    if (commands_ >= 0) close(commands_);
    game_.reset();
    fs::remove_all(folder_);
    fs::remove_all(data_);
  }
  // Opens the pipe once the game reads it (it does from the start of its input set-up).
  bool connect() {
    return e2e::eventually(20, [&] {
      commands_ = open(pipe_.c_str(), O_WRONLY | O_NONBLOCK);
      return commands_ >= 0;
    });
  }
  void send(const std::string& lines) {
    ASSERT_EQ(write(commands_, lines.data(), lines.size()), ssize_t(lines.size())) << errno;
  }
  void save(const char* name) { e2e::grabScreen().savePpm(name); }

  fs::path folder_, data_;
  std::string pipe_;
  int commands_ = -1;
  std::unique_ptr<e2e::Program> game_;
};

TEST_F(GamepadE2e, APadSteersBothWaysFiresAndEndsTheGameWithBack) {
  ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); }))
      << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
  ASSERT_TRUE(connect());
  const int start = shipLeft(e2e::grabScreen());
  ASSERT_NEAR(start, 500, 2);  // x 50

  // Plugged in while the game runs; the stick held left takes the ship to its left stop.
  send("attach\naxis 0 leftx -32768\n");
  int left = -1;
  ASSERT_TRUE(e2e::eventually(20, [&] { return (left = shipLeft(e2e::grabScreen())) >= 0 && left < 150; }))
      << "ship at " << left << "\n" << game_->stderrText();
  save("gamepad_e2e_left.ppm");

  // Released, then the d-pad held right: back past the start.
  send("axis 0 leftx 0\nbutton 0 dpright 1\n");
  int right = -1;
  ASSERT_TRUE(e2e::eventually(20, [&] { return (right = shipLeft(e2e::grabScreen())) > start + 40; }))
      << "ship at " << right;
  save("gamepad_e2e_right.ppm");
  send("button 0 dpright 0\n");

  // The south button held: bolts fly up from above the ship, then higher up the screen.
  send("button 0 a 1\n");
  EXPECT_TRUE(e2e::eventually(5, [&] { return boltsIn(e2e::grabScreen(), 400, 560) > 3; }));
  EXPECT_TRUE(e2e::eventually(5, [&] { return boltsIn(e2e::grabScreen(), 100, 240) > 3; }));
  save("gamepad_e2e_fire.ppm");
  send("button 0 a 0\n");

  // Back is Escape: the game ends.
  send("button 0 back 1\n");
  EXPECT_EQ(game_->wait(10), 0) << game_->stderrText();
}

TEST_F(GamepadE2e, TheRightTriggerOfASecondPadFiresAndUnpluggingStopsIt) {
  ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); }))
      << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
  ASSERT_TRUE(connect());
  send("attach\nattach\naxis 1 righttrigger 32767\n");
  EXPECT_TRUE(e2e::eventually(5, [&] { return boltsIn(e2e::grabScreen(), 400, 560) > 3; }));
  EXPECT_TRUE(e2e::eventually(5, [&] { return boltsIn(e2e::grabScreen(), 100, 240) > 3; }));
  // Unplugged with the trigger held: the bolts fly off the top and no new ones come.
  send("detach 1\n");
  EXPECT_TRUE(e2e::eventually(10, [&] {
    e2e::Screenshot s = e2e::grabScreen();
    return boltsIn(s, 100, 240) + boltsIn(s, 320, 560) == 0;
  }));
  send("button 0 back 1\n");
  EXPECT_EQ(game_->wait(10), 0) << game_->stderrText();
}

}  // namespace
