// Drives a program as a player would under an X server: starts it, looks at the screen,
// presses keys (xdotool) and closes its window as a window manager would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// An environment setting, empty when it is not set.
inline std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

class Program {
 public:
  // Starts path with the arguments args in the folder dir with extra environment settings
  // "NAME=value"; standard error goes to a file that stderrText() reads.
  Program(const std::string& path, const std::string& dir, const std::vector<std::string>& env,
          const std::vector<std::string>& args = {});
  ~Program();
  // Waits up to seconds for the exit; returns the exit code, or -1 on a timeout or a signal.
  int wait(double seconds);
  bool running();
  void signal(int sig);
  std::string stderrText() const;
  // For failure messages: whether the program runs, its state and, with gdb installed, where
  // each of its threads stands.
  std::string describe();

 private:
  pid_t pid_ = -1;
  std::string stderrPath_;
  int status_ = -1;
};

// Makes the test the parent of the processes its programs leave behind when they end (the game
// a launcher started), so that waitForAdopted can wait for them as for its own.
void adoptOrphans();
// Waits up to seconds until every process adopted so far has ended; false when one still runs.
// The processes of Program objects still running are not waited for here.
bool waitForAdopted(double seconds);

struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
  void savePpm(const std::string& path) const;
};

Screenshot grabScreen();
// Runs an xdotool command line, e.g. "key Escape"; false when it fails.
bool xdotool(const std::string& arguments);
// Sends WM_DELETE_WINDOW to every top-level window whose title starts with the prefix.
int closeWindows(const std::string& titlePrefix);
// For failure messages: the screen's size, a few of its pixels, the window with the input focus
// and the mapped top-level windows, as the X server tells them now.
std::string describeDisplay();
// Polls until the condition holds or seconds pass.
bool eventually(double seconds, const std::function<bool()>& condition);

}  // namespace e2e
