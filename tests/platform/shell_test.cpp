// ShellExecuteA: programs started directly with their arguments, web addresses to xdg-open, and
// a start that fails reported in a box (here on standard error) with the shell's error code.
#include <gtest/gtest.h>
#include <kestra/win32_layer.h>
#include <kestra/win32_testing.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "kestra/plain_window.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A program that writes its working folder and each argument on a line of its own to `log`.
void writeRecorder(const fs::path& path, const fs::path& log) {
  test::writeFile(path, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + log.string() +
                            ".tmp' && mv '" + log.string() + ".tmp' '" + log.string() + "'\n");
  chmod(path.c_str(), 0755);
}

// The lines the recorder wrote, once it has written them (the started program runs on its own).
std::vector<std::string> recorded(const fs::path& log) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(log) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

intptr_t code(HINSTANCE result) { return reinterpret_cast<intptr_t>(result); }

// Runs the message loop until the opener's outcome has been told, as a program's loop would.
bool openerOutcomesTold() {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (kestra::shellOpensPending() > 0 && std::chrono::steady_clock::now() < until) {
    kestra::waitForEvents(50);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  return kestra::shellOpensPending() == 0;
}

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() : folder_("kestra-shell-test") {
    fs::create_directories(folder_.root() / "bin");
    fs::create_directories(folder_.root() / "Other Folder");
    writeRecorder(folder_.root() / "bin" / "game", folder_.root() / "game.log");
    // The desktop's opener, in front of the real one on the PATH.
    writeRecorder(folder_.root() / "bin" / "xdg-open", folder_.root() / "open.log");
    oldPath_ = std::getenv("PATH");
    setenv("PATH", ((folder_.root() / "bin").string() + ":" + oldPath_).c_str(), 1);
    setenv("KESTRA_MESSAGEBOX", "stderr", 1);
  }
  ~ShellTest() override {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("KESTRA_MESSAGEBOX");
  }
  fs::path root() const { return folder_.root(); }

  test::TempFolder folder_;
  std::string oldPath_;
};

TEST_F(ShellTest, AWindowsProgramNameRunsTheProgramWithoutItsExtensionInTheCallersFolder) {
  std::string file = (root() / "bin" / "GAME.EXE").string();
  EXPECT_GT(code(ShellExecuteA(nullptr, nullptr, file.c_str(), nullptr, nullptr, SW_SHOWNORMAL)), 32);
  EXPECT_EQ(recorded(root() / "game.log"), std::vector<std::string>{fs::current_path().string()});
}

TEST_F(ShellTest, ParametersAreSplitAsACommandLineAndNeverGoThroughAShell) {
  std::string file = (root() / "bin" / "game").string();
  const char* parameters = "one \"two words\" say\\\"hi $(touch pwned) ;x";
  std::string dir = (root() / "Other Folder").string();
  EXPECT_GT(code(ShellExecuteA(nullptr, "open", file.c_str(), parameters, dir.c_str(), SW_SHOWNORMAL)), 32);
  EXPECT_EQ(recorded(root() / "game.log"),
            (std::vector<std::string>{dir, "one", "two words", "say\"hi", "$(touch", "pwned)", ";x"}));
  EXPECT_FALSE(fs::exists(root() / "Other Folder" / "pwned"));
}

TEST_F(ShellTest, TheBrowserHandsAWebAddressToTheDesktopsOpener) {
  const char* address = "https://example.org/kestra?a=1&b=$(x);y";
  EXPECT_GT(code(ShellExecuteA(nullptr, "open", "IEXPLORE.EXE", address, nullptr, SW_SHOWNORMAL)), 32);
  EXPECT_EQ(recorded(root() / "open.log"), (std::vector<std::string>{fs::current_path().string(), address}));
}

// Each failure: the shell's code, and one box naming the program (or address) and the reason.
TEST_F(ShellTest, FailuresGiveTheShellsCodesAndABoxWithTheReasonAndStartNothing) {
  test::writeFile(root() / "document.txt", "text");
  test::writeFile(root() / "garbage", std::string("\x7f" "ELF\x01\x02 not really a program", 27));
  chmod((root() / "garbage").c_str(), 0755);
  test::writeFile(root() / "orphan", "#!/nonexistent/interpreter\n");
  chmod((root() / "orphan").c_str(), 0755);
  fs::create_directories(root() / "folder.exe");
  const std::string missing = (root() / "missing").string(), document = (root() / "document.txt").string(),
                    garbage = (root() / "garbage").string(), orphan = (root() / "orphan").string(),
                    game = (root() / "bin" / "game").string(), folder = (root() / "folder.exe").string();
  struct Case {
    const char* name;
    const char* verb;
    std::string file;
    const char* parameters;
    const char* directory;
    intptr_t expected;
    std::string box;  // the whole line the box writes
  };
  const Case cases[] = {
      {"missing program", nullptr, missing + ".exe", nullptr, nullptr, ERROR_FILE_NOT_FOUND,
       "missing.exe: Cannot start \"" + missing + "\": the file does not exist."},
      {"not executable", nullptr, document, nullptr, nullptr, SE_ERR_ACCESSDENIED,
       "document.txt: Cannot start \"" + document + "\": it may not be run (permission denied: it is not executable)."},
      {"not a program", nullptr, garbage, nullptr, nullptr, ERROR_BAD_FORMAT,
       "garbage: Cannot start \"" + garbage + "\": it is not a program this system can run."},
      {"a script without its interpreter", nullptr, orphan, nullptr, nullptr, ERROR_FILE_NOT_FOUND,
       "orphan: Cannot start \"" + orphan + "\": a program it needs to run is missing."},
      {"a folder", nullptr, folder, nullptr, nullptr, SE_ERR_NOASSOC,
       "folder.exe: Cannot start \"" + folder + "\": it is a folder, not a program."},
      {"not on the search path", nullptr, "no-such-kestra-program", nullptr, nullptr, ERROR_FILE_NOT_FOUND,
       "no-such-kestra-program: Cannot start \"no-such-kestra-program\": no program of that name is installed."},
      {"missing folder", nullptr, game, nullptr, "/nonexistent/folder", ERROR_PATH_NOT_FOUND,
       "game: Cannot start \"" + game + "\": the folder \"/nonexistent/folder\" does not exist."},
      {"unknown verb", "print", game, nullptr, nullptr, SE_ERR_NOASSOC,
       "game: Cannot start \"" + game + "\": no program is associated with the action \"print\"."},
      {"browser without an address", "open", "IEXPLORE.EXE", "-v", nullptr, ERROR_FILE_NOT_FOUND,
       "Web page: Cannot open -v in a browser: it is not a web address."},
      {"browser with a file address", "open", "IEXPLORE.EXE", "file:///etc/passwd", nullptr, ERROR_FILE_NOT_FOUND,
       "Web page: Cannot open file:///etc/passwd in a browser: it is not a web address."},
      {"no file", nullptr, "", nullptr, nullptr, ERROR_FILE_NOT_FOUND, "Error: No program or document was named."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    intptr_t got = code(ShellExecuteA(nullptr, c.verb, c.file.c_str(), c.parameters, c.directory, SW_SHOWNORMAL));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.box + "\n");
    EXPECT_EQ(got, c.expected);
  }
  EXPECT_FALSE(fs::exists(root() / "game.log"));
  EXPECT_FALSE(fs::exists(root() / "open.log"));
}

TEST_F(ShellTest, AProgramThatStartsShowsNoBox) {
  testing::internal::CaptureStderr();
  std::string game = (root() / "bin" / "game").string();
  EXPECT_GT(code(ShellExecuteA(nullptr, nullptr, game.c_str(), nullptr, nullptr, SW_SHOWNORMAL)), 32);
  EXPECT_EQ(recorded(root() / "game.log").size(), 1u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The desktop's opener as it fails or succeeds: its exit status decides, however late it comes
// (a browser may run in the opener's foreground), its error output never reaches the terminal,
// and a failure's box gives its last line as the reason.
TEST_F(ShellTest, TheOpenersFailuresAreShownInABoxAndItsErrorOutputIsKeptFromTheTerminal) {
  const char* address = "https://example.org/kestra";
  const std::string cannot = std::string("Web page: Cannot open ") + address + " in a browser: ";
  struct Case {
    const char* name;
    const char* opener;  // the script of the xdg-open stand-in; null: none on the PATH
    intptr_t code;       // what ShellExecuteA answers at once
    std::string box;
  };
  const Case cases[] = {
      {"no opener installed", nullptr, SE_ERR_NOASSOC,
       cannot + "the desktop's opener xdg-open is not installed (package xdg-utils)."},
      {"no browser", "echo 'raw noise' >&2; echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3", 42,
       cannot + "xdg-open: no method available for opening '" + address + "'."},
      {"an address that does not exist", "exit 2", 42, cannot + "xdg-open ended with status 2."},
      {"a failure that takes its time", "sleep 1; echo 'no browser after all' >&2; exit 4", 42,
       cannot + "no browser after all."},
      {"opened, with a flood of messages", "head -c 300000 /dev/zero | tr '\\0' x >&2; exit 0", 42, ""},
      {"a browser in the opener's foreground until it is closed", "echo started >&2; sleep 1", 42, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path tools = root() / ("tools-" + std::to_string(&c - cases));
    fs::create_directories(tools);
    if (c.opener) {
      test::writeFile(tools / "xdg-open", std::string("#!/bin/sh\n") + c.opener + "\n");
      chmod((tools / "xdg-open").c_str(), 0755);
    }
    // The stand-in before the basic commands it uses; without one, nothing.
    setenv("PATH", (tools.string() + (c.opener ? ":/usr/bin:/bin" : "")).c_str(), 1);
    testing::internal::CaptureStderr();
    intptr_t got = code(ShellExecuteA(nullptr, "open", "IEXPLORE.EXE", address, nullptr, SW_SHOWNORMAL));
    EXPECT_TRUE(openerOutcomesTold());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.box.empty() ? "" : c.box + "\n");
    // Without a display to tell the outcome later, the call waits for it and answers it.
    if (c.code > 32 && !c.box.empty() && !kestra::ensureVideo()) continue;
    EXPECT_EQ(got, c.code);
  }
}

}  // namespace
