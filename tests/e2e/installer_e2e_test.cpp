// The Windows installer (KESTRA_INSTALLER, 32-bit, made by scripts/package-windows) as a player
// runs it, under Wine in a new 64-bit prefix of this run's own: installed silently into a folder
// of the test's choosing, the game started from the Start menu entry (the shortcut opened as the
// shell opens it, from another folder), Start Game clicked, the game's first picture seen and
// Escape pressed; then the uninstaller, silent too, as the uninstall entry starts it. Afterwards
// nothing that the installer put there may be left: not a file, not a folder, not a registry key.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <SDL.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/first_picture.h"
#include "e2e/launcher_picture.h"
#include "e2e/playfield.h"
#include "e2e/x11_driver.h"
#include "pictures.h"

namespace fs = std::filesystem;

namespace {

using e2e::env;

// The install folder: not the default one, under a folder that is there already (the
// uninstaller removes the folder it installed into, not the folders above it), with spaces.
const char* const kInstallFolder = "C:\\Program Files\\Kestra Test";
const char* const kInstallFolderUnix = "drive_c/Program Files/Kestra Test";
// The Start menu entry, for all users.
const char* const kShortcut = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Kestra\\Kestra.lnk";
const char* const kShortcutUnix = "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kestra/Kestra.lnk";

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file and folder under drive_c, by its path from the prefix.
std::set<std::string> treeOf(const fs::path& prefix) {
  std::set<std::string> paths;
  // Links are listed, not followed.
  for (const auto& entry : fs::recursive_directory_iterator(prefix / "drive_c"))
    paths.insert(fs::relative(entry.path(), prefix).string());
  return paths;
}

std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> left;
  for (const auto& p : a)
    if (!b.count(p)) left.insert(p);
  return left;
}

std::string listed(const std::set<std::string>& paths) {
  std::string text;
  for (const auto& p : paths) text += "  " + p + "\n";
  return text;
}

// The registry keys of the prefix's machine and user hives whose names hold "Kestra" (Wine
// writes the hives to these files when its server ends).
std::set<std::string> kestraKeys(const fs::path& prefix) {
  std::set<std::string> keys;
  for (const char* hive : {"system.reg", "user.reg"}) {
    std::istringstream lines(contents(prefix / hive));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] != '[') continue;
      std::string lower = line;
      for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (lower.find("kestra") != std::string::npos) keys.insert(std::string(hive) + " " + line.substr(0, line.find(']') + 1));
    }
  }
  return keys;
}

class InstallerE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    installer_ = env("KESTRA_INSTALLER");
    ASSERT_TRUE(fs::exists(installer_)) << "no installer at " << installer_ << ": scripts/package-windows makes it";
    root_ = fs::temp_directory_path() / ("kestra-installer-e2e-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "elsewhere");
    prefix_ = root_ / "prefix";
    settings_ = {"WINEPREFIX=" + prefix_.string(), "WINEDEBUG=-all",
                 // No installer dialogs for Wine's .NET and HTML engines in the new prefix, and
                 // no desktop menu entries made from the installer's shortcut.
                 "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d"};
    e2e::Program boot(env("KESTRA_WINE"), root_.string(), settings_, {"wineboot", "--init"});
    ASSERT_EQ(boot.wait(240), 0) << boot.stderrText();
    ASSERT_TRUE(settle());
  }
  void TearDown() override {
    if (root_.empty()) return;
    if (fs::exists(prefix_)) e2e::Program(env("KESTRA_WINESERVER"), root_.string(), settings_, {"-k"}).wait(30);
    fs::remove_all(root_);
  }
  // Waits until every program of the prefix has ended and its server with them (which writes
  // the registry's files).
  bool settle() {
    e2e::Program server(env("KESTRA_WINESERVER"), root_.string(), settings_, {"-w"});
    return server.wait(120) == 0;
  }
  // Runs a Windows program of the prefix to its end; its exit code.
  int run(const std::vector<std::string>& args) {
    e2e::Program program(env("KESTRA_WINE"), (root_ / "elsewhere").string(), settings_, args);
    int status = program.wait(180);
    if (status != 0) ADD_FAILURE() << args[0] << " ended with " << status << "\n" << program.stderrText();
    return status;
  }
  bool shows(double seconds, const std::function<bool(const e2e::Screenshot&)>& condition) {
    return e2e::eventually(seconds, [&] {
      shot_ = e2e::grabScreen();
      return shot_.width >= 800 && condition(shot_);
    });
  }
  void keep(const std::string& name) {
    if (!env("KESTRA_E2E_SHOTS").empty()) shot_.savePpm(env("KESTRA_E2E_SHOTS") + "/installer-" + name + ".ppm");
  }
  // The prefix's temporary folder of the user that Wine runs as.
  std::string userTemp() const { return std::string("drive_c/users/") + getpwuid(getuid())->pw_name + "/Temp"; }

  fs::path installer_, root_, prefix_;
  std::vector<std::string> settings_;
  e2e::Screenshot shot_;
};

TEST_F(InstallerE2e, InstallsStartsTheGameFromTheStartMenuAndUninstallsEverything) {
  const std::set<std::string> before = treeOf(prefix_);
  ASSERT_TRUE(kestraKeys(prefix_).empty());

  // NSIS takes the folder from a /D= that ends the command line, unquoted even with spaces.
  // Wine joins the arguments with spaces and quotes only those that hold one, so the folder is
  // passed in pieces.
  {
    std::vector<std::string> install = {installer_.string(), "/S"};
    std::istringstream words(std::string("/D=") + kInstallFolder);
    for (std::string word; words >> word;) install.push_back(word);
    ASSERT_EQ(run(install), 0);
  }
  ASSERT_TRUE(settle());
  const std::set<std::string> installed = minus(treeOf(prefix_), before);
  const fs::path folder = prefix_ / kInstallFolderUnix;
  const fs::path music = prefix_ / "drive_c/windows/wav/kestra_1.wav";
  const fs::path assets = env("KESTRA_ASSETS");
  for (const char* file : {"kestra-launcher.exe", "kestra.exe", "uninstall.exe", "a.txt"})
    EXPECT_TRUE(fs::is_regular_file(folder / file)) << file << "\ninstalled:\n" << listed(installed);
  EXPECT_TRUE(contents(folder / "a.txt") == contents(assets / "a.txt")) << "a.txt is not the game's";
  // The music goes to the Windows folder, where the game looks for it, and not into the game's.
  EXPECT_TRUE(fs::is_regular_file(music) && contents(music) == contents(assets / "wav" / "kestra_1.wav"))
      << music << " is not the game's music";
  EXPECT_FALSE(fs::exists(folder / "wav"));
  EXPECT_TRUE(fs::is_regular_file(prefix_ / kShortcutUnix));
  EXPECT_FALSE(kestraKeys(prefix_).empty()) << "no uninstall entry in the registry";
  const std::string uninstaller = contents(folder / "uninstall.exe");

  // The Start menu entry, opened from a folder that is not the game's: its working folder is
  // the install folder, and only there do the launcher's game and its data meet (the game reads
  // its data from the working folder that the launcher gives it, its own).
  e2e::blankScreen();
  ASSERT_FALSE(e2e::completeFirstPicture(e2e::grabScreen()));
  ASSERT_EQ(run({"start", kShortcut}), 0);
  const e2e::LauncherPicture startRest{pictures::startGameRest}, startEnter{pictures::startGameEnter},
      startClick{pictures::startGameClick};
  // The start window is centred on the 800 x 600 screen; Start Game at (88, 112) in it.
  const int buttonLeft = (800 - 323) / 2 + 88, buttonTop = (600 - 304) / 2 + 112;
  auto startLooks = [&](const e2e::LauncherPicture& look, double seconds) {
    return shows(seconds, [&](const e2e::Screenshot& s) { return look.shownAt(s, buttonLeft, buttonTop); });
  };
  bool launcher = startLooks(startRest, 90);
  keep("launcher");
  ASSERT_TRUE(launcher) << e2e::describeDisplay();
  EXPECT_TRUE(e2e::xdotool("search --onlyvisible --name '^KESTRA GAME'")) << e2e::describeDisplay();
  ASSERT_TRUE(e2e::xdotool("mousemove " + std::to_string(buttonLeft + 62) + " " + std::to_string(buttonTop + 13)));
  EXPECT_TRUE(startLooks(startEnter, 20)) << e2e::describeDisplay();
  ASSERT_TRUE(e2e::xdotool("mousedown 1"));
  EXPECT_TRUE(startLooks(startClick, 20)) << e2e::describeDisplay();
  ASSERT_TRUE(e2e::xdotool("mouseup 1"));

  bool game = shows(120, e2e::completeFirstPicture);
  keep("game");
  ASSERT_TRUE(game) << e2e::describeDisplay();
  // The launcher ends once it has started the game.
  EXPECT_TRUE(e2e::eventually(30, [] { return !e2e::xdotool("search --onlyvisible --name '^KESTRA GAME'"); }))
      << e2e::describeDisplay();
  // Wine's DirectInput reads the keyboard of the focused window once a frame: the game's window
  // gets the focus and the key is held until every program of the prefix has ended. Escape
  // ends the game at once; without it the game would end all the same, but only 500 frames
  // after its last ship was lost. So no picture until the window goes may show the playfield
  // without the ship (the screen turns black, bands and all, when the window goes).
  ASSERT_TRUE(e2e::xdotool("search --onlyvisible --name '^KESTRA [(]' windowfocus --sync"));
  ASSERT_TRUE(e2e::xdotool("keydown Escape"));
  int shipLost = 0;
  bool windowGone = e2e::eventually(120, [&] {
    const e2e::Screenshot s = e2e::grabScreen();
    if (s.width == 800 && e2e::readFirstPicture(s).bandMismatches == 0 && e2e::shipLeft(s) < 0) ++shipLost;
    return !e2e::xdotool("search --onlyvisible --name '^KESTRA [(]'");
  });
  bool ended = settle();
  e2e::xdotool("keyup Escape");
  EXPECT_EQ(shipLost, 0) << "the game went on after Escape until its ship was lost";
  ASSERT_TRUE(windowGone && ended) << "the game did not end\n" << e2e::describeDisplay();

  // The uninstaller as the uninstall entry starts it. It copies itself into the temporary
  // folder, starts the copy and ends; the copy does the work.
  ASSERT_EQ(run({std::string(kInstallFolder) + "\\uninstall.exe", "/S"}), 0);
  ASSERT_TRUE(settle());
  const std::set<std::string> after = treeOf(prefix_);
  // NSIS's copy of the uninstaller cannot remove itself, so that copy stays in the user's
  // temporary folder, in a folder of its own: "~nsu" ... ".tmp" holding one file with the bytes
  // of uninstall.exe. That folder and file are allowed to stay, nothing else.
  std::set<std::string> left;
  for (const auto& p : minus(after, before)) {
    const fs::path path(p);
    const bool copyFolder = path.parent_path() == userTemp() && path.filename().string().rfind("~nsu", 0) == 0 &&
                            path.extension() == ".tmp" && fs::is_directory(prefix_ / path);
    const bool copy = path.parent_path().parent_path() == userTemp() &&
                      path.parent_path().filename().string().rfind("~nsu", 0) == 0 &&
                      fs::is_regular_file(prefix_ / path) && contents(prefix_ / path) == uninstaller;
    if (!copyFolder && !copy) left.insert(p);
  }
  EXPECT_TRUE(left.empty()) << "left after uninstalling:\n" << listed(left);
  EXPECT_FALSE(fs::exists(music));
  EXPECT_FALSE(fs::exists(music.parent_path()));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(prefix_ / kShortcutUnix));
  const std::set<std::string> keys = kestraKeys(prefix_);
  EXPECT_TRUE(keys.empty()) << "registry keys left after uninstalling:\n" << listed(keys);
  // And nothing that was there before is gone.
  const std::set<std::string> gone = minus(before, after);
  EXPECT_TRUE(gone.empty()) << "gone after installing and uninstalling:\n" << listed(gone);
}

}  // namespace
