// SDL virtual pads worked by commands from a file or pipe: see virtual_pad_feed.h. The SDL
// calls made here (attach, detach, set a button or an axis) take SDL's joystick lock, so the
// reading thread needs no other care; the pads' state reaches the game at its next event pump.
#include "virtual_pad_feed.h"

#include <SDL.h>
#include <kestra/settings.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestra::input {
namespace {

std::mutex feedLock;                  // commands come from the feed thread and from tests
std::vector<SDL_Joystick*> attached;  // by attach order; null once detached

SDL_Joystick* padAt(int index) {
  return index >= 0 && size_t(index) < attached.size() ? attached[size_t(index)] : nullptr;
}

// A whole word that is a decimal integer in [lo, hi].
bool number(const std::string& word, long lo, long hi, int& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (word.empty() || *end || errno || v < lo || v > hi) return false;
  out = int(v);
  return true;
}

bool attach() {
  // Enough for any test; a runaway script cannot plug in pads without end.
  constexpr size_t kMostPads = 16;
  if (attached.size() >= kMostPads) return false;
  const int device = attachStandardVirtualPad();
  SDL_Joystick* pad = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
  if (!pad) return false;
  attached.push_back(pad);
  return true;
}

bool detach(int index) {
  SDL_Joystick* pad = padAt(index);
  if (!pad) return false;
  detachVirtualPad(pad);
  attached[size_t(index)] = nullptr;
  return true;
}

// words: the command's words, all of them.
bool apply(const std::vector<std::string>& words) {
  if (words.size() == 1 && words[0] == "attach") return attach();
  int index = -1;
  if (words.size() < 2 || !number(words[1], 0, 1000, index)) return false;
  if (words.size() == 2 && words[0] == "detach") return detach(index);
  SDL_Joystick* pad = padAt(index);
  int value = 0;
  if (!pad || words.size() != 4) return false;
  if (words[0] == "button") {
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(words[2].c_str());
    if (button == SDL_CONTROLLER_BUTTON_INVALID || !number(words[3], 0, 1, value)) return false;
    return SDL_JoystickSetVirtualButton(pad, button, Uint8(value)) == 0;
  }
  if (words[0] == "axis") {
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(words[2].c_str());
    if (axis == SDL_CONTROLLER_AXIS_INVALID || !number(words[3], -32768, 32767, value)) return false;
    return SDL_JoystickSetVirtualAxis(pad, axis, Sint16(value)) == 0;
  }
  return false;
}

void report(const std::string& line) {
  std::fprintf(stderr, "kestra: virtual pad: cannot do \"%s\"\n", line.c_str());
}

// Reads commands until the process ends. The thread never blocks for long, so the program's
// exit can stop it and wait for it: a thread left running at exit would be reported as a leak
// by the sanitizer build.
class Feed {
 public:
  explicit Feed(std::string path) : thread_([this, path] { run(path); }) {}
  ~Feed() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run(const std::string& path) {
    // Opened without waiting: a pipe's writer may come later. A file may grow, as a pipe does.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "kestra: cannot read the virtual pad commands in %s\n", path.c_str());
      return;
    }
    constexpr size_t kLongest = 200;  // a longer line is no command
    std::string line;
    bool overlong = false;
    char chunk[256];
    while (!stop_) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) {
        // Nothing to read (no writer, or the end of a file): look again a little later.
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      for (ssize_t i = 0; i < n; ++i) {
        if (chunk[i] != '\n') {
          if (line.size() < kLongest) line += chunk[i]; else overlong = true;
          continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (overlong || (!line.empty() && !applyVirtualPadCommand(line))) report(line);
        line.clear();
        overlong = false;
      }
    }
    close(fd);
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

bool applyVirtualPadCommand(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  std::lock_guard<std::mutex> hold(feedLock);
  return apply(words);
}

void startVirtualPadFeed() {
  static std::unique_ptr<Feed> feed;
  const std::string path = settings::virtualPadPipe();
  if (!path.empty() && !feed) feed = std::make_unique<Feed>(path);
}

}  // namespace kestra::input
