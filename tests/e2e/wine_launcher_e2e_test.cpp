// kestra-launcher.exe of the Windows build that KESTRA_WINDOWS_BUILD names (32- or 64-bit), a
// real Windows program on the VCL's GDI back end, under Wine's 64-bit loader (a 32-bit program
// runs on Wine's 32-bit half, as on 64-bit Windows) and an X server, driven with xdotool as a
// player would: the start window shows its pictures, the button looks follow the pointer and a
// left click on Start Game starts kestra.exe (the game of the same Windows build) from the
// launcher's folder in the launcher's working folder, then the launcher ends. Every run has its
// own Wine prefix and folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/x11_driver.h"
#include "e2e/launcher_picture.h"
#include "pictures.h"

namespace fs = std::filesystem;

namespace {

using e2e::env;

using Picture = e2e::LauncherPicture;

class WineLauncherE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    wine_ = env("KESTRA_WINE");
    fs::path build = env("KESTRA_WINDOWS_BUILD");
    build_ = build.filename().string();
    ASSERT_TRUE(fs::exists(build / "bin" / "kestra-launcher.exe") && fs::exists(build / "bin" / "kestra.exe"))
        << "no kestra-launcher.exe and kestra.exe in " << (build / "bin") << ": build the Windows programs";
    root_ = fs::temp_directory_path() / ("kestra-wine-launcher-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    for (const char* program : {"kestra-launcher.exe", "kestra.exe"})
      fs::copy_file(build / "bin" / program, root_ / "bin" / program);
    // The launcher is started in a copy of the game's data folder, away from its own folder:
    // the game it starts works there, so it finds its files only when it starts in that folder.
    fs::copy(env("KESTRA_ASSETS"), root_ / "work", fs::copy_options::recursive);
    settings_ = {"WINEPREFIX=" + (root_ / "prefix").string(), "WINEDEBUG=-all",
                 // No installer dialogs for Wine's .NET and HTML engines in a new prefix.
                 "WINEDLLOVERRIDES=mscoree,mshtml="};
    e2e::Program boot(wine_, root_.string(), settings_, {"wineboot", "--init"});
    ASSERT_EQ(boot.wait(240), 0) << boot.stderrText();
    // The game plays its music from the Windows folder's wav folder.
    fs::path windows = root_ / "prefix" / "drive_c" / "windows";
    fs::create_directories(windows / "wav");
    fs::copy_file(root_ / "work" / "wav" / "kestra_1.wav", windows / "wav" / "kestra_1.wav");
  }
  void TearDown() override {
    if (!root_.empty() && fs::exists(root_ / "prefix")) {
      // Ends whatever this run's prefix still runs (only this run's programs live there).
      e2e::Program kill(wineserver(), root_.string(), settings_, {"-k"});
      kill.wait(30);
    }
    launcher_.reset();
    if (!root_.empty()) fs::remove_all(root_);
  }
  std::string wineserver() const { return (fs::path(wine_).parent_path() / "wineserver").string(); }

  // Saves the screen under the name when KESTRA_E2E_SHOTS names a folder.
  void keep(const e2e::Screenshot& shot, const std::string& name) {
    if (!env("KESTRA_E2E_SHOTS").empty()) shot.savePpm(env("KESTRA_E2E_SHOTS") + "/wine-" + build_ + "-" + name + ".ppm");
  }
  // Waits until the screen shows the condition; the screen of the last look is in shot_.
  bool shows(double seconds, const std::function<bool(const e2e::Screenshot&)>& condition) {
    return e2e::eventually(seconds, [&] {
      shot_ = e2e::grabScreen();
      return shot_.width >= 800 && condition(shot_);
    });
  }
  void pointAt(int x, int y) { ASSERT_TRUE(e2e::xdotool("mousemove " + std::to_string(left_ + x) + " " + std::to_string(top_ + y))); }

  std::string wine_, build_;
  fs::path root_;
  std::vector<std::string> settings_;
  std::unique_ptr<e2e::Program> launcher_;
  e2e::Screenshot shot_;
  // The window is centred on the 800 x 600 screen.
  const int left_ = (800 - 323) / 2, top_ = (600 - 304) / 2;
  Picture startRest_{pictures::startGameRest}, startEnter_{pictures::startGameEnter}, startClick_{pictures::startGameClick};
  Picture exitRest_{pictures::exitRest};
  Picture titleBand_{pictures::titleBand}, frameBar_{pictures::frameBar}, panel_{pictures::panel};
};

TEST_F(WineLauncherE2e, ShowsItsPicturesAndStartGameStartsTheGameInTheLaunchersFolder) {
  launcher_ = std::make_unique<e2e::Program>(wine_, (root_ / "work").string(), settings_,
                                             std::vector<std::string>{(root_ / "bin" / "kestra-launcher.exe").string()});
  // Both buttons at rest, and the stretched pictures at their places: the title band's and the
  // panel's top-left pixels, the left and right frame bars'.
  bool drawn = shows(90, [&](const e2e::Screenshot& s) {
    return startRest_.shownAt(s, left_ + 88, top_ + 112) && exitRest_.shownAt(s, left_ + 88, top_ + 208) &&
           s.at(left_, top_) == titleBand_.at(0, 0) && s.at(left_ + 9, top_ + 30) == panel_.at(0, 0) &&
           s.at(left_, top_ + 30) == frameBar_.at(0, 0) && s.at(left_ + 314, top_ + 30) == frameBar_.at(0, 0);
  });
  keep(shot_, "launcher");
  ASSERT_TRUE(drawn) << e2e::describeDisplay() << "\n" << launcher_->describe() << launcher_->stderrText();
  // The buttons are transparent: around their rounded shape the panel shows, never the
  // pictures' transparent colour.
  int keyShown = 0;
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 151; ++x) keyShown += shot_.at(left_ + 88 + x, top_ + 112 + y) == startRest_.key;
  EXPECT_EQ(keyShown, 0);
  EXPECT_EQ(shot_.at(left_ - 1, top_ + 150), 0u) << "the desktop beside the window is bare";
  EXPECT_EQ(shot_.at(left_ + 323, top_ + 150), 0u);

  auto startLooks = [&](const Picture& look) {
    return shows(20, [&](const e2e::Screenshot& s) { return look.shownAt(s, left_ + 88, top_ + 112); });
  };
  // The pointer onto Start Game: the under-the-pointer look; pressed: the pressed look.
  pointAt(150, 125);
  EXPECT_TRUE(startLooks(startEnter_)) << e2e::describeDisplay();
  ASSERT_TRUE(e2e::xdotool("mousedown 1"));
  EXPECT_TRUE(startLooks(startClick_)) << e2e::describeDisplay();
  // Released outside the window: the pressed button still gets the release (the window holds
  // the mouse while a button is down), so its under-the-pointer look comes back, and that is
  // no click.
  ASSERT_TRUE(e2e::xdotool("mousemove 10 10 mouseup 1"));
  EXPECT_TRUE(startLooks(startEnter_)) << e2e::describeDisplay();
  EXPECT_TRUE(launcher_->running());
  // A left click on it starts the game and ends the launcher.
  pointAt(150, 125);
  ASSERT_TRUE(e2e::xdotool("mousedown 1"));
  EXPECT_TRUE(startLooks(startClick_)) << e2e::describeDisplay();
  ASSERT_TRUE(e2e::xdotool("mouseup 1"));
  EXPECT_EQ(launcher_->wait(30), 0) << launcher_->stderrText();

  // The game's first picture: its two dark blue bands beside the black playfield. It shows only
  // when the game found its data, that is when it started in the launcher's working folder.
  bool game = shows(120, [&](const e2e::Screenshot& s) {
    return s.at(50, 300) == 0x000028 && s.at(750, 300) == 0x000028 && s.at(400, 100) != 0x000028;
  });
  keep(shot_, "game");
  ASSERT_TRUE(game) << e2e::describeDisplay();
  // Escape ends it, and with it the prefix's last program. Wine's DirectInput reads the keyboard
  // of the focused window once a frame: the game's window gets the focus and the key is held
  // until the game has ended, however slowly its frames come.
  ASSERT_TRUE(e2e::xdotool("search --name '^KESTRA' windowfocus --sync"));
  ASSERT_TRUE(e2e::xdotool("keydown Escape"));
  e2e::Program settled(wineserver(), root_.string(), settings_, {"-w"});
  int ended = settled.wait(60);
  e2e::xdotool("keyup Escape");
  EXPECT_EQ(ended, 0) << "the game did not end on Escape\n" << e2e::describeDisplay();
}

}  // namespace
