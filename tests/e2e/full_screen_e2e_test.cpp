// The game on a screen larger than its picture, with no window manager: an X server of the
// test's own at 1280 x 1024, where nobody but the game places its window. Alt+Enter goes to the
// 800 x 600 window and back, and each time the whole picture shows where it belongs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e/x11_driver.h"

namespace {

using e2e::env;

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

// Xvfb on a display number it picks itself, told back through a pipe once it takes clients;
// DISPLAY names it for the driver and the programs the tests start.
class LargeScreen : public ::testing::Environment {
 public:
  void SetUp() override {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    server_ = fork();
    if (server_ == 0) {
      close(ready[0]);
      const std::string fd = std::to_string(ready[1]);
      const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-noreset", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  void TearDown() override {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }

 private:
  pid_t server_ = -1;
};

[[maybe_unused]] const auto* const largeScreen = ::testing::AddGlobalTestEnvironment(new LargeScreen);

// Where the game's 800 x 600 picture lies on the screen.
struct Place {
  int left, top;
  double scale;
  int x(double pictureX) const { return left + int(pictureX * scale); }
  int y(double pictureY) const { return top + int(pictureY * scale); }
  bool covers(int sx, int sy) const { return sx >= left && sy >= top && sx < x(800) && sy < y(600); }
};

// Full screen: scaled by 1.6 to 1280 x 960, black rows above and below. A window: unscaled,
// centred.
constexpr Place kFullScreen{0, 32, 1.6};
constexpr Place kWindow{(kScreenWidth - 800) / 2, (kScreenHeight - 600) / 2, 1.0};

constexpr uint32_t kBand = 0x000028;

// Whether the screen shows the game's picture whole at the place, and nothing around it: both
// bands down their whole height, no band colour inside the playfield, black beyond the picture.
// A picture drawn for another size than the window's is cut or shifted and fails one of these.
std::string pictureMisses(const e2e::Screenshot& shot, const Place& at) {
  if (shot.width != kScreenWidth || shot.height != kScreenHeight) return "the screen could not be read";
  for (double px : {4.0, 50.0, 95.0, 705.0, 750.0, 795.0})
    for (double py : {4.0, 300.0, 595.0})
      if (shot.at(at.x(px), at.y(py)) != kBand)
        return "no band at picture point " + std::to_string(int(px)) + "," + std::to_string(int(py));
  int bandInPlayfield = 0, outside = 0;
  for (int y = 0; y < shot.height; y += 2)
    for (int x = 0; x < shot.width; x += 2) {
      const uint32_t c = shot.at(x, y);
      if (!at.covers(x, y)) {
        outside += c != 0;
      } else if (x > at.x(102) && x < at.x(698)) {
        bandInPlayfield += c == kBand;
      }
    }
  if (bandInPlayfield) return std::to_string(bandInPlayfield) + " band pixels inside the playfield";
  if (outside) return std::to_string(outside) + " pixels lit beyond the picture";
  return "";
}

class FullScreenE2e : public ::testing::Test {
 protected:
  // Waits until the picture shows at the place; the screen is kept under the name when
  // KESTRA_E2E_SHOTS names a folder.
  bool shownAt(const Place& at, const std::string& name) {
    std::string miss = "nothing looked at";
    const bool shown = e2e::eventually(20, [&] {
      shot_ = e2e::grabScreen();
      miss = pictureMisses(shot_, at);
      return miss.empty();
    });
    if (!env("KESTRA_E2E_SHOTS").empty()) shot_.savePpm(env("KESTRA_E2E_SHOTS") + "/" + name + ".ppm");
    if (!shown) failure_ = name + ": " + miss + "; " + e2e::describeDisplay();
    return shown;
  }
  e2e::Screenshot shot_;
  std::string failure_;
};

TEST_F(FullScreenE2e, AltEnterGoesToTheWindowAndBackToTheWholeScreen) {
  e2e::Program game(env("KESTRA_GAME"), env("KESTRA_ASSETS"), {"KESTRA_MESSAGEBOX=stderr"});
  ASSERT_TRUE(shownAt(kFullScreen, "full-screen-at-start")) << failure_ << "\n" << game.describe() << game.stderrText();
  ASSERT_TRUE(e2e::xdotool("key alt+Return"));
  ASSERT_TRUE(shownAt(kWindow, "window")) << failure_ << "\n" << game.stderrText();
  ASSERT_TRUE(e2e::xdotool("key alt+Return"));
  ASSERT_TRUE(shownAt(kFullScreen, "full-screen-again")) << failure_ << "\n" << game.stderrText();
  ASSERT_TRUE(e2e::xdotool("key alt+Return"));
  ASSERT_TRUE(shownAt(kWindow, "window-again")) << failure_ << "\n" << game.stderrText();
  ASSERT_TRUE(e2e::xdotool("key Escape"));
  EXPECT_EQ(game.wait(10), 0) << game.stderrText();
}

}  // namespace
