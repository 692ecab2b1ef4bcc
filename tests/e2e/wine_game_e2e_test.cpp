// The Windows build of the game (64-bit kestra.exe, on the system's Direct3D 9, D3DX9,
// DirectInput 8 and DirectMusic) under Wine, beside the Linux build on our layer: both first
// pictures are read off the screen and compared, then Escape ends the Windows program with
// status 0. Each run has its own copy of the data folder and its own Wine prefix, whose Windows
// folder holds the music (windows\wav) and Tahoma (windows\Fonts, from fonts-wine).
//
// What may differ under Wine, and why:
// - the enemies and the stars: they move every frame, and a screenshot catches each program at
//   some frame of its first seconds; only their presence is compared, not their places;
// - the edges of the meshes and the text: Wine's D3DX flattens the glyph outlines and Wine's
//   Direct3D rasterises and lights through its own GL path, so edge pixels and shades differ by
//   a little; places and sizes are compared with a tolerance of a few pixels;
// - the music: Wine 8's DirectMusic loads the segment but does not play it, so it is not heard.
// What must not differ: the two dark blue bands to the last pixel, the black playfield, the
// ship at its start place, the score at the top left and "LEVEL 1" in the middle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/playfield.h"
#include "e2e/x11_driver.h"

// Last: Xlib's macros (None, Bool) would clash with the test framework's names.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using e2e::coloured;
using e2e::colouredIn;
using e2e::env;
using e2e::shipLeft;

constexpr uint32_t kBand = 0x000028;

// The box around the coloured pixels of a part of the screen.
struct Box {
  int left = 10000, top = 10000, right = -1, bottom = -1, pixels = 0;
  bool empty() const { return pixels == 0; }
};

Box boxOf(const e2e::Screenshot& s, int x0, int y0, int x1, int y1) {
  Box b;
  if (s.width < x1 || s.height < y1) return b;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (coloured(s.at(x, y))) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
        ++b.pixels;
      }
  return b;
}

std::string describe(const char* name, const Box& b) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: x %d..%d, y %d..%d, %d pixels", name, b.left, b.right, b.top, b.bottom,
                b.pixels);
  return text;
}

// The parts of the first picture that the comparison reads.
struct FirstPicture {
  int bandMismatches = 0;  // pixels of the two bands that are not the band colour
  int playfieldBlack = 0;  // black pixels of the playfield below the enemies and above the ship
  Box ship, score, level, enemies;
};

FirstPicture read(const e2e::Screenshot& s) {
  FirstPicture p;
  for (int y = 0; y < 600; ++y)
    for (int x : {0, 50, 99, 700, 750, 799}) p.bandMismatches += s.at(x, y) != kBand;
  for (int y = 100; y < 560; ++y)
    for (int x = 100; x < 700; ++x) p.playfieldBlack += s.at(x, y) == 0;
  p.ship = boxOf(s, 100, 560, 700, 600);
  p.score = boxOf(s, 100, 0, 170, 36);
  p.level = boxOf(s, 200, 200, 600, 380);
  p.enemies = boxOf(s, 210, 0, 700, 120);  // the first wave from x 20 on, right of the score
  return p;
}

// The game's whole first picture: the bands, the ship, the score and "LEVEL 1" all drawn.
bool complete(const e2e::Screenshot& s) {
  if (s.width != 800 || s.height != 600) return false;
  FirstPicture p = read(s);
  return p.bandMismatches == 0 && shipLeft(s) >= 0 && !p.score.empty() && p.level.pixels > 500;
}

// Waits for the first complete picture of a running program; an empty screenshot after the
// time.
e2e::Screenshot firstPicture(e2e::Program& program, double seconds) {
  e2e::Screenshot shot;
  e2e::eventually(seconds, [&] {
    shot = e2e::grabScreen();
    return program.running() && complete(shot);
  });
  return complete(shot) ? shot : e2e::Screenshot{};
}

// Paints the screen black: with no window manager the root window keeps what the last program
// drew there, which must not pass for the next program's picture.
void blankScreen() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  Window root = DefaultRootWindow(display);
  XSetWindowBackground(display, root, BlackPixel(display, DefaultScreen(display)));
  XClearWindow(display, root);
  XSync(display, False);
  XCloseDisplay(display);
}

class WineGameE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = fs::temp_directory_path() / ("kestra-wine-e2e-" + std::to_string(getpid()));
    fs::remove_all(run_);
    fs::create_directories(run_);
    fs::copy(env("KESTRA_ASSETS"), run_ / "data", fs::copy_options::recursive);
    wineEnv_ = {"WINEPREFIX=" + (run_ / "prefix").string(), "WINEDEBUG=-all",
                // No downloads of Wine's .NET and HTML engines into the new prefix.
                "WINEDLLOVERRIDES=mscoree,mshtml=", "SDL_AUDIODRIVER=dummy"};
  }
  void TearDown() override {
    // The prefix's own server only: other prefixes (other runs) are left alone.
    e2e::Program(env("KESTRA_WINESERVER"), run_.string(), wineEnv_, {"-k"}).wait(30);
    fs::remove_all(run_);
  }
  // A new prefix, with the music and the HUD's font in its Windows folder.
  void makePrefix() {
    e2e::Program boot(env("KESTRA_WINE"), run_.string(), wineEnv_, {"wineboot", "-i"});
    ASSERT_EQ(boot.wait(240), 0) << boot.stderrText();
    fs::path windows = run_ / "prefix" / "drive_c" / "windows";
    ASSERT_TRUE(fs::is_directory(windows));
    fs::create_directories(windows / "wav");
    fs::copy_file(run_ / "data" / "wav" / "kestra_1.wav", windows / "wav" / "kestra_1.wav");
    for (const char* face : {"tahoma.ttf", "tahomabd.ttf"})
      fs::copy_file(fs::path(env("KESTRA_WINE_FONTS")) / face, windows / "Fonts" / face,
                    fs::copy_options::overwrite_existing);
  }
  fs::path run_;
  std::vector<std::string> wineEnv_;
};

TEST_F(WineGameE2e, TheWindowsProgramShowsTheLinuxFirstPictureAndEndsOnEscape) {
  // The Linux build's first picture.
  e2e::Screenshot linuxShot;
  {
    e2e::Program game(env("KESTRA_GAME"), (run_ / "data").string(),
                      {"KESTRA_MESSAGEBOX=stderr", "KESTRA_RECORD=0", "SDL_AUDIODRIVER=dummy"});
    linuxShot = firstPicture(game, 30);
    ASSERT_EQ(linuxShot.width, 800) << e2e::describeDisplay() << "\n" << game.describe() << game.stderrText();
    linuxShot.savePpm("wine_game_e2e_linux.ppm");
    ASSERT_TRUE(e2e::xdotool("key Escape"));
    ASSERT_EQ(game.wait(20), 0) << game.stderrText();
  }

  blankScreen();
  ASSERT_FALSE(complete(e2e::grabScreen()));
  makePrefix();
  if (HasFatalFailure()) return;
  e2e::Program game(env("KESTRA_WINE"), (run_ / "data").string(), wineEnv_, {env("KESTRA_WINDOWS_GAME")});
  e2e::Screenshot wineShot = firstPicture(game, 120);
  ASSERT_EQ(wineShot.width, 800) << e2e::describeDisplay() << "\n" << game.describe() << game.stderrText();
  wineShot.savePpm("wine_game_e2e_wine.ppm");

  const FirstPicture a = read(linuxShot), b = read(wineShot);
  const std::string figures = describe("Linux ship", a.ship) + "\n" + describe("Wine ship", b.ship) + "\n" +
                              describe("Linux score", a.score) + "\n" + describe("Wine score", b.score) + "\n" +
                              describe("Linux level", a.level) + "\n" + describe("Wine level", b.level) + "\n" +
                              describe("Linux enemies", a.enemies) + "\n" + describe("Wine enemies", b.enemies) +
                              "\nblack playfield pixels: Linux " + std::to_string(a.playfieldBlack) + ", Wine " +
                              std::to_string(b.playfieldBlack) + " of 276000";
  std::printf("%s\n", figures.c_str());
  SCOPED_TRACE(figures);
  EXPECT_EQ(b.bandMismatches, 0);
  // The playfield is black but for the stars, the text and the enemies' shots.
  EXPECT_GT(b.playfieldBlack, 276000 * 95 / 100);
  EXPECT_NEAR(b.playfieldBlack, a.playfieldBlack, 276000 / 100);
  struct {
    const char* name;
    const Box &linux, &wine;
    int tolerance;
  } parts[] = {{"ship", a.ship, b.ship, 2}, {"score", a.score, b.score, 2}, {"LEVEL 1", a.level, b.level, 4}};
  for (const auto& part : parts) {
    SCOPED_TRACE(part.name);
    EXPECT_NEAR(part.wine.left, part.linux.left, part.tolerance);
    EXPECT_NEAR(part.wine.right, part.linux.right, part.tolerance);
    EXPECT_NEAR(part.wine.top, part.linux.top, part.tolerance);
    EXPECT_NEAR(part.wine.bottom, part.linux.bottom, part.tolerance);
    EXPECT_NEAR(part.wine.pixels, part.linux.pixels, part.linux.pixels / 5 + 10);
  }
  EXPECT_FALSE(b.enemies.empty());  // the first wave has come in

  // Wine's DirectInput reads the keyboard of the focused window, once per frame: the window is
  // given the focus and the key is held over several frames.
  ASSERT_TRUE(e2e::xdotool("search --name '^KESTRA' windowfocus --sync"));
  ASSERT_TRUE(e2e::xdotool("keydown Escape"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(e2e::xdotool("keyup Escape"));
  EXPECT_EQ(game.wait(60), 0) << game.stderrText();
}

}  // namespace
