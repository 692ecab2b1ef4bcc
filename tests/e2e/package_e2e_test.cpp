// The game as the Debian package installs it, unpacked into a scratch root: started from a
// new player's home folder, it finds its data at ../share/kestra from its own folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "e2e/x11_driver.h"

namespace fs = std::filesystem;

namespace {

using e2e::env;

// The game's frame: both side bands and the playfield between them.
bool frameShown() {
  e2e::Screenshot s = e2e::grabScreen();
  return s.width >= 800 && s.height >= 600 && s.at(50, 300) == 0x000028 && s.at(750, 300) == 0x000028 &&
         s.at(400, 10) != 0x000028;
}

class PackageE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(programs_ / "kestra")) << programs_;
    ASSERT_TRUE(fs::exists(root_ / "usr" / "share" / "kestra" / "a.txt"));
    fs::remove_all(home_);
    fs::create_directories(home_);
    e2e::adoptOrphans();
  }
  // The programs write into the home folder up to their end: it goes once they have ended.
  void TearDown() override {
    EXPECT_TRUE(e2e::waitForAdopted(20)) << "a program the test started still runs";
    fs::remove_all(home_);
  }
  // Starts an installed program in the home folder, as a new player would from a terminal.
  std::unique_ptr<e2e::Program> start(const char* name) {
    return std::make_unique<e2e::Program>((programs_ / name).string(), home_.string(),
                                          std::vector<std::string>{"HOME=" + home_.string(), "KESTRA_MESSAGEBOX=stderr",
                                                                   "SDL_AUDIODRIVER=dummy",
                                                                   // the folders a player's XDG defaults give
                                                                   "XDG_STATE_HOME=" + (home_ / ".local/state").string(),
                                                                   "XDG_CACHE_HOME=" + (home_ / ".cache").string()});
  }

  const fs::path root_ = env("KESTRA_PACKAGE_ROOT");
  const fs::path programs_ = root_ / "usr" / "games";
  const fs::path home_ = fs::temp_directory_path() / ("kestra-package-home-" + std::to_string(getpid()));
};

TEST_F(PackageE2e, TheInstalledGameStartedFromAHomeFolderPlays) {
  std::unique_ptr<e2e::Program> game = start("kestra");
  ASSERT_TRUE(e2e::eventually(40, frameShown)) << game->stderrText();
  if (!env("KESTRA_E2E_SHOTS").empty()) e2e::grabScreen().savePpm(env("KESTRA_E2E_SHOTS") + "/package-game.ppm");
  ASSERT_TRUE(e2e::xdotool("key Escape"));
  EXPECT_EQ(game->wait(10), 0);
  // No message box: the one line says where the game was recorded, a file of its own in the
  // player's state folder, which last.replay there names.
  const std::string said = game->stderrText();
  const fs::path states = home_ / ".local" / "state" / "kestra";
  const std::string prefix = "kestra: recorded ";
  EXPECT_EQ(said.rfind(prefix, 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  const std::string file = said.substr(said.find(" into ") + 6, said.size() - said.find(" into ") - 7);
  EXPECT_EQ(fs::path(file).parent_path(), states) << said;
  EXPECT_TRUE(fs::is_regular_file(file)) << said;
  EXPECT_TRUE(fs::equivalent(states / "last.replay", file)) << said;
}

TEST_F(PackageE2e, TheInstalledLauncherStartedFromAHomeFolderStartsThePlayingGame) {
  std::unique_ptr<e2e::Program> launcher = start("kestra-launcher");
  // The start window (323 x 304) in the middle of the screen, its frame drawn.
  int left = 0, top = 0;
  ASSERT_TRUE(e2e::eventually(20, [&] {
    e2e::Screenshot s = e2e::grabScreen();
    left = (s.width - 323) / 2;
    top = (s.height - 304) / 2;
    return s.width >= 323 && s.at(left, top) != 0 && s.at(left + 322, top + 303) != 0;
  })) << launcher->stderrText();
  // Start Game: the launcher ends and the game it starts (sharing its standard error) plays.
  ASSERT_TRUE(e2e::xdotool("mousemove " + std::to_string(left + 160) + " " + std::to_string(top + 125)));
  ASSERT_TRUE(e2e::xdotool("click 1"));
  EXPECT_EQ(launcher->wait(20), 0);
  ASSERT_TRUE(e2e::eventually(40, frameShown)) << launcher->stderrText();
  ASSERT_TRUE(e2e::xdotool("key Escape"));
  // The game, left behind by the launcher that started it, ends by itself.
  EXPECT_TRUE(e2e::waitForAdopted(20)) << launcher->stderrText();
  EXPECT_FALSE(frameShown());
  // No message box: at most the game's one line on where it was recorded, written as it ends.
  std::istringstream said(launcher->stderrText());
  for (std::string line; std::getline(said, line);) EXPECT_EQ(line.rfind("kestra: recorded ", 0), 0u) << line;
}

}  // namespace
