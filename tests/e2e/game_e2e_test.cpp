// The game program as built, under an X server, as a player would run it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "e2e/playfield.h"
#include "e2e/x11_driver.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using e2e::coloured;
using e2e::colouredIn;
using e2e::env;
using e2e::shipLeft;

namespace fs = std::filesystem;


// An enemy of row 1 stands at playfield x: pixels 100 + 8x on, rows about 48 to 66.
bool enemyAt(const e2e::Screenshot& s, int x) { return colouredIn(s, 100 + 8 * x, 36, 100 + 8 * x + 32, 80) > 20; }

// Moves the pointer to (x, y) with XTest's absolute motion, as x11vnc does for a VNC viewer.
// xdotool cannot send it (its mousemove warps the pointer), so the call is taken from the XTest
// library that xdotool itself is built on; its development header is not needed for one call.
bool reportPointerAt(int x, int y) {
  using FakeMotion = int (*)(Display*, int screen, int x, int y, unsigned long delay);
  static const FakeMotion fakeMotion = [] {
    void* library = dlopen("libXtst.so.6", RTLD_NOW);
    return library ? reinterpret_cast<FakeMotion>(dlsym(library, "XTestFakeMotionEvent")) : nullptr;
  }();
  if (!fakeMotion) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const bool sent = fakeMotion(display, -1, x, y, 0) != 0;
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

bool explosionAround(const e2e::Screenshot& s) {
  int n = 0;
  if (s.width < 800 || s.height < 600) return false;
  for (int y = 520; y < 600; ++y)
    for (int x = 100; x < 700; ++x) {
      uint32_t c = s.at(x, y);
      n += ((c >> 16) & 0xFF) > 180 && ((c >> 8) & 0xFF) > 60 && ((c >> 8) & 0xFF) < 220 && (c & 0xFF) < 120;
    }
  return n > 40;
}

class GameE2e : public ::testing::Test {
 protected:
  void start(const std::string& folder = env("KESTRA_ASSETS")) {
    game_ = std::make_unique<e2e::Program>(env("KESTRA_GAME"), folder,
                                           std::vector<std::string>{"KESTRA_MESSAGEBOX=stderr"});
  }
  // One mouse move, then the wait until the screen shows the ship somewhere else (a move
  // steers the ship 0.8 units in the next frame); the new left edge, or -1 when nothing moved
  // within the given seconds (at a stop, say).
  int stepShip(int dx, double seconds = 10) {
    return moveShip([dx] { return e2e::xdotool("mousemove_relative -- " + std::to_string(dx) + " 0"); }, seconds);
  }
  // The same for any move of the pointer.
  int moveShip(const std::function<bool()>& pointerMove, double seconds = 10) {
    const int before = shipLeft(e2e::grabScreen());
    pointerMove();
    int after = -1;
    bool moved = e2e::eventually(seconds, [&] {
      after = shipLeft(e2e::grabScreen());
      return after >= 0 && after != before;
    });
    return moved ? after : -1;
  }
  // Steps the ship until its left edge lies in [lo, hi]; false when that takes over 60 s.
  bool steerTo(int lo, int hi) {
    return e2e::eventually(60, [&] {
      int left = shipLeft(e2e::grabScreen());
      if (left >= lo && left <= hi) return true;
      stepShip(left < lo ? 3 : -3, 2);
      return false;
    });
  }
  // A virtual machine's tablet or a remote desktop's viewer places the pointer where it goes
  // instead of moving it. With place putting it there, each placement must steer one step
  // (0.8 units, about 8 pixels) the way the pointer went, also right of the centre going left
  // (measured from where the pointer was, not from the centre of the window); a mouse's motion
  // between them steers too, and moves the pointer that the next placement is measured from.
  void steerByPlacing(const std::string& name, const std::function<bool(int, int)>& place) {
    // The pointer stands at the screen's centre before the game captures it.
    ASSERT_TRUE(place(400, 300)) << "the pointer could not be placed";
    const fs::path folder = e2e::gameDataWithWaves(name, "1100 1 1 1 \n");  // scouts that never fire
    start(folder.string());
    ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); }))
        << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
    int left = shipLeft(e2e::grabScreen());
    ASSERT_NEAR(left, 500, 2);  // x 50
    auto placing = [&](int x) { return [&place, x] { return place(x, 300); }; };
    auto mouse = [](int dx) { return [dx] { return e2e::xdotool("mousemove_relative -- " + std::to_string(dx) + " 0"); }; };
    struct Move {
      std::string what;
      std::function<bool()> move;
      int direction;  // +1 right, -1 left
    };
    const Move moves[] = {
        {"to 404", placing(404), +1}, {"to 408", placing(408), +1}, {"to 412", placing(412), +1},
        {"to 408", placing(408), -1}, {"to 404", placing(404), -1}, {"to 400", placing(400), -1},
        {"mouse +4", mouse(4), +1},   {"to 402", placing(402), -1},  // the mouse left it at 404
        {"mouse -4", mouse(-4), -1},  {"to 399", placing(399), +1},  // and then at 398
    };
    for (const Move& move : moves) {
      SCOPED_TRACE(move.what);
      const int after = moveShip(move.move);
      ASSERT_GT(after, 0) << "the ship did not move";
      // One step, give or take the pixels it rounds to; two would be 16.
      EXPECT_NEAR(after - left, 8 * move.direction, 2);
      left = after;
    }
    EXPECT_NEAR(left, 500, 2);  // as many steps right as left
    ASSERT_TRUE(e2e::xdotool("key Escape"));
    EXPECT_EQ(game_->wait(10), 0) << game_->stderrText();
    fs::remove_all(folder);
  }
  // True once the screen shows the game's frame.
  bool frameShown() {
    e2e::Screenshot shot = e2e::grabScreen();
    // Both bands, and a playfield that is mostly black (a star may be anywhere).
    return shot.width >= 800 && shot.at(50, 300) == 0x000028 && shot.at(750, 300) == 0x000028 &&
           colouredIn(shot, 300, 200, 320, 220) + (shot.at(310, 210) == 0xFFFFFF) < 10 &&
           shot.at(310, 210) != 0x000028;
  }
  std::unique_ptr<e2e::Program> game_;
};

TEST_F(GameE2e, ShowsThePlayfieldBetweenTwoBandsAndEndsOnEscape) {
  start();
  ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); }))
      << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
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

TEST_F(GameE2e, StartedInAFolderWithoutDataItPlaysFromTheDataFolderBesideIt) {
  // The build tree's bin/../share/kestra is the data folder, as /usr/bin/../share/kestra is
  // for an installed game.
  fs::path folder = fs::temp_directory_path() / ("kestra-e2e-elsewhere-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  start(folder.string());
  ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); }))
      << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
  ASSERT_TRUE(e2e::xdotool("key Escape"));
  EXPECT_EQ(game_->wait(10), 0);
  EXPECT_EQ(game_->stderrText(), "");  // no message box
  fs::remove_all(folder);
}

TEST_F(GameE2e, ADataFolderMissingItsModelsAndMusicShowsTheBoxesAndEnds) {
  fs::path folder = fs::temp_directory_path() / ("kestra-e2e-broken-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(fs::path(env("KESTRA_ASSETS")) / "a.txt", folder / "a.txt");
  start(folder.string());
  bool sawFrame = false;
  EXPECT_TRUE(e2e::eventually(30, [&] {
    sawFrame = sawFrame || frameShown();
    return !game_->running();
  }));
  EXPECT_EQ(game_->wait(1), 0);
  EXPECT_FALSE(sawFrame);
  const std::string boxes = game_->stderrText();
  for (const char* text : {"Could not find .x file myship", "Could not find .x file bullet",
                           "Media not found, sample will now quit"})
    EXPECT_NE(boxes.find(text), std::string::npos) << text << " in:\n" << boxes;
  fs::remove_all(folder);
}

TEST_F(GameE2e, ClosingTheWindowEndsTheGameWithCodeZero) {
  start();
  ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); }))
      << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
  EXPECT_GE(e2e::closeWindows("KESTRA"), 1);
  EXPECT_EQ(game_->wait(10), 0) << game_->stderrText();
}

TEST_F(GameE2e, PipesInPlaceOfItsCacheFilesNeitherHoldTheGameNorAreReplaced) {
  // Opened for reading, a pipe waits for a writer that never comes.
  const fs::path cache = fs::temp_directory_path() / ("kestra-e2e-pipe-cache-" + std::to_string(getpid()));
  fs::remove_all(cache);
  fs::create_directories(cache / "kestra");
  for (const char* name : {"variants-kestra", "glyphs-kestra"})
    ASSERT_EQ(mkfifo((cache / "kestra" / name).c_str(), 0600), 0) << name;
  game_ = std::make_unique<e2e::Program>(env("KESTRA_GAME"), env("KESTRA_ASSETS"),
                                         std::vector<std::string>{"KESTRA_MESSAGEBOX=stderr", "XDG_CACHE_HOME=" + cache.string()});
  ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); }))
      << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
  ASSERT_TRUE(e2e::xdotool("key Escape"));
  EXPECT_EQ(game_->wait(10), 0) << game_->stderrText();
  for (const char* name : {"variants-kestra", "glyphs-kestra"}) EXPECT_TRUE(fs::is_fifo(cache / "kestra" / name)) << name;
  fs::remove_all(cache);
}

TEST_F(GameE2e, TerminationRequestEndsTheGameCleanly) {
  start();
  ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); }))
      << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
  game_->signal(SIGTERM);
  EXPECT_EQ(game_->wait(10), 0) << game_->stderrText();
}

TEST_F(GameE2e, WithoutADisplayTheGameSaysSoAndEnds) {
  // A display nobody serves, and none at all: SDL would fall back on a driver that shows
  // nothing, and the game would wait for ever for a window nobody sees.
  int unused = 900;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
  for (const std::string& display : {":" + std::to_string(unused), std::string()}) {
    SCOPED_TRACE("DISPLAY=" + display);
    game_ = std::make_unique<e2e::Program>(
        env("KESTRA_GAME"), env("KESTRA_ASSETS"),
        std::vector<std::string>{"KESTRA_MESSAGEBOX=stderr", "DISPLAY=" + display, "WAYLAND_DISPLAY=kestra-none"});
    const int code = game_->wait(20);
    EXPECT_FALSE(game_->running()) << game_->describe();
    EXPECT_GT(code, 0);
    const std::string errors = game_->stderrText();
    EXPECT_NE(errors.find("kestra: cannot open the display"), std::string::npos) << errors;
  }
}

TEST_F(GameE2e, TheMouseSteersAndItsLeftButtonFires) {
  // Three scouts at x 10 to 30, which never fire: nothing falls on the ship at x 50 and the
  // only things flying up are its bolts.
  const fs::path folder = e2e::gameDataWithWaves("mouse", "1100 1 1 1 \n");
  start(folder.string());
  ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); }))
      << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
  const int startLeft = shipLeft(e2e::grabScreen());
  ASSERT_NEAR(startLeft, 500, 2);  // x 50
  // Three steps right, each seen on the screen, then three left.
  int right = startLeft;
  for (int i = 0; i < 3; ++i) {
    right = stepShip(4);
    ASSERT_GT(right, 0) << "step " << i << " right";
  }
  EXPECT_GT(right, startLeft + 8);
  int left = right;
  for (int i = 0; i < 3; ++i) {
    left = stepShip(-4);
    ASSERT_GT(left, 0) << "step " << i << " left";
  }
  EXPECT_LT(left, right - 8);

  // Held fire: bolts fly up from above the ship.
  ASSERT_TRUE(e2e::xdotool("mousedown 1"));
  int low = -1;
  EXPECT_TRUE(e2e::eventually(5, [&] {
    e2e::Screenshot s = e2e::grabScreen();
    for (int y = 560; y > 400; --y)
      if (colouredIn(s, 100, y, 700, y + 1) > 3) return (low = y) >= 0;
    return false;
  }));
  EXPECT_TRUE(e2e::eventually(3, [&] {
    e2e::Screenshot s = e2e::grabScreen();
    return colouredIn(s, 100, 100, 700, low - 40) > 10;  // higher up the screen now
  }));
  e2e::xdotool("mouseup 1");
  ASSERT_TRUE(e2e::xdotool("keydown Escape"));
  EXPECT_EQ(game_->wait(10), 0) << game_->stderrText();
  e2e::xdotool("keyup Escape");
  fs::remove_all(folder);
}

TEST_F(GameE2e, APointerPlacedWhereItGoesSteersTheWayItMoved) {
  // xdotool's mousemove warps the pointer: no device moves it at all.
  steerByPlacing("placed", [](int x, int y) {
    return e2e::xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
  });
}

TEST_F(GameE2e, APointerThatReportsPositionsSteersTheWayItMoved) {
  // x11vnc hands its viewer's pointer to the X server as XTest's absolute motion: a device that
  // declares relative axes reports screen positions.
  steerByPlacing("reported", reportPointerAt);
}

TEST_F(GameE2e, ShootingDownTheFirstWaveBringsTheNext) {
  start();
  ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); }))
      << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
  // Four scouts and, over the ship's start, a gunship.
  const int places[] = {50, 40, 30, 20, 10};
  ASSERT_TRUE(e2e::eventually(10, [&] {
    e2e::Screenshot s = e2e::grabScreen();
    return std::all_of(std::begin(places), std::end(places), [&](int x) { return enemyAt(s, x); });
  }));
  ASSERT_TRUE(e2e::xdotool("mousedown 1"));
  // Under each enemy in turn (a bolt covers x to x + 3, an enemy x to x + 4), until it is gone.
  // The gunship's shots cover x 50 to 51 and the ship x to x + 5: from x 51.5 to 53 its bolts
  // hit the gunship and the gunship's shots miss it.
  for (int x : places) {
    const int lo = x == 50 ? 512 : 100 + 8 * x;
    ASSERT_TRUE(steerTo(lo, lo + 12)) << "steering under " << x;
    EXPECT_TRUE(e2e::eventually(20, [&] { return !enemyAt(e2e::grabScreen(), x); })) << "enemy at " << x;
  }
  e2e::grabScreen().savePpm("game_e2e_wave_cleared.ppm");
  // The next wave, two scouts, comes in at the top.
  EXPECT_TRUE(e2e::eventually(10, [&] {
    e2e::Screenshot s = e2e::grabScreen();
    return enemyAt(s, 10) && enemyAt(s, 20);
  }));
  e2e::xdotool("mouseup 1");
  e2e::xdotool("key Escape");
  EXPECT_EQ(game_->wait(10), 0) << game_->stderrText();
}

TEST_F(GameE2e, LosingEveryLifeEndsTheGameByItself) {
  // A copy of the game's folder with a hostile first wave: type-6 divers over the ship's
  // start (x 50), type-2 divers at the right edge (x 70), a gunship firing at x 10.
  const fs::path folder = e2e::gameDataWithWaves("gameover", "1100 3 1 1 1 6 1 2 1 1 1 1 6 1 2 \n");
  start(folder.string());
  ASSERT_TRUE(e2e::eventually(20, [&] { return frameShown(); }))
      << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
  // The gunship fires: its shots appear below the rows.
  EXPECT_TRUE(e2e::eventually(15, [&] { return colouredIn(e2e::grabScreen(), 180, 120, 190, 560) > 0; }));
  // The two divers at x 50 ram the ship together: two lives.
  ASSERT_TRUE(e2e::eventually(15, [&] { return explosionAround(e2e::grabScreen()); }));
  // Then right, a step at a time, towards the right edge (x 70), where the slower divers sweep
  // down and come round again until they meet the ship: the last life, and one more. The ship
  // may meet one on its way; the steps end at the first that moves nothing (the stop at the
  // edge, or the game is over and the ship no longer steered).
  int steps = 0;
  while (steps < 100 && stepShip(3, 5) >= 0) ++steps;
  EXPECT_GT(steps, 10) << "the ship steered right";
  // The explosion plays out, then 500 frames of "game over" and the program ends by itself.
  EXPECT_EQ(game_->wait(120), 0) << game_->stderrText();
  fs::remove_all(folder);
}

}  // namespace
