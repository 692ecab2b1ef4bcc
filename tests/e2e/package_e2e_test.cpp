// The game as the Debian package installs it, unpacked into a scratch root: started from a
// new player's home folder, it finds its data at ../share/kestra from its own folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/x11_driver.h"

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The game's frame: both side bands and the playfield between them.
bool frameShown() {
  e2e::Screenshot s = e2e::grabScreen();
  return s.width >= 800 && s.height >= 600 && s.at(50, 300) == 0x000028 && s.at(750, 300) == 0x000028 &&
         s.at(400, 10) != 0x000028;
}

TEST(PackageE2e, TheInstalledGameStartedFromAHomeFolderPlays) {
  const fs::path root = env("KESTRA_PACKAGE_ROOT");
  const fs::path game = root / "usr" / "games" / "kestra";
  ASSERT_TRUE(fs::exists(game)) << game;
  ASSERT_TRUE(fs::exists(root / "usr" / "share" / "kestra" / "a.txt"));
  fs::path home = fs::temp_directory_path() / ("kestra-package-home-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);

  e2e::Program program(game.string(), home.string(),
                       {"HOME=" + home.string(), "KESTRA_MESSAGEBOX=stderr", "SDL_AUDIODRIVER=dummy"});
  ASSERT_TRUE(e2e::eventually(40, frameShown)) << program.stderrText();
  if (!env("KESTRA_E2E_SHOTS").empty()) e2e::grabScreen().savePpm(env("KESTRA_E2E_SHOTS") + "/package-game.ppm");
  ASSERT_TRUE(e2e::xdotool("key Escape"));
  EXPECT_EQ(program.wait(10), 0);
  EXPECT_EQ(program.stderrText(), "");  // no message box
  fs::remove_all(home);
}

}  // namespace
