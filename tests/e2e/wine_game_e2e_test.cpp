// The Windows build of the game (kestra.exe of the Windows build that KESTRA_WINDOWS_BUILD names,
// 32- or 64-bit, on the system's Direct3D 9, D3DX9, DirectInput 8 and DirectMusic) under Wine,
// beside the Linux build on our layer: both first pictures are read off the screen and compared,
// then Escape ends the Windows program with status 0. The prefix is a 64-bit one, where a 32-bit
// program runs on Wine's 32-bit half as it runs on 64-bit Windows. Each run has its own copy of
// the data folder and its own Wine prefix, whose Windows folder holds the music (windows\wav)
// and Tahoma (windows\Fonts, from fonts-wine).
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

#include "e2e/first_picture.h"
#include "e2e/playfield.h"
#include "e2e/x11_driver.h"

namespace {

namespace fs = std::filesystem;
using e2e::blankScreen;
using e2e::Box;
using e2e::completeFirstPicture;
using e2e::describe;
using e2e::env;
using e2e::FirstPicture;
using e2e::readFirstPicture;

// Waits for the first complete picture of a running program; an empty screenshot after the
// time.
e2e::Screenshot firstPicture(e2e::Program& program, double seconds) {
  e2e::Screenshot shot;
  e2e::eventually(seconds, [&] {
    shot = e2e::grabScreen();
    return program.running() && completeFirstPicture(shot);
  });
  return completeFirstPicture(shot) ? shot : e2e::Screenshot{};
}

class WineGameE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = fs::path(env("KESTRA_WINDOWS_BUILD")) / "bin" / "kestra.exe";
    ASSERT_TRUE(fs::exists(game_)) << "no " << game_ << ": build the Windows programs";
    run_ = fs::temp_directory_path() / ("kestra-wine-e2e-" + std::to_string(getpid()));
    fs::remove_all(run_);
    fs::create_directories(run_);
    fs::copy(env("KESTRA_ASSETS"), run_ / "data", fs::copy_options::recursive);
    wineEnv_ = {"WINEPREFIX=" + (run_ / "prefix").string(), "WINEDEBUG=-all",
                // No downloads of Wine's .NET and HTML engines into the new prefix.
                "WINEDLLOVERRIDES=mscoree,mshtml=", "SDL_AUDIODRIVER=dummy"};
  }
  void TearDown() override {
    if (run_.empty()) return;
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
  fs::path game_, run_;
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
  ASSERT_FALSE(completeFirstPicture(e2e::grabScreen()));
  makePrefix();
  if (HasFatalFailure()) return;
  e2e::Program game(env("KESTRA_WINE"), (run_ / "data").string(), wineEnv_, {game_.string()});
  e2e::Screenshot wineShot = firstPicture(game, 120);
  ASSERT_EQ(wineShot.width, 800) << e2e::describeDisplay() << "\n" << game.describe() << game.stderrText();
  wineShot.savePpm("wine_game_e2e_" + game_.parent_path().parent_path().filename().string() + ".ppm");

  const FirstPicture a = readFirstPicture(linuxShot), b = readFirstPicture(wineShot);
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
