// The host's waits and notices on Linux (host.h).
#include "kestra/host.h"

#include <cstdio>
#include <thread>

#include "kestra/settings.h"

namespace kestra::host {

void waitUntil(std::chrono::steady_clock::time_point until) { std::this_thread::sleep_until(until); }

void fileReplaced() {}  // the file system keeps it

void pictureShown(double workMs) {
  // The benchmarks' measuring mode (settings::frameTimesFile); the file is closed at exit.
  static FILE* const times = [] {
    const std::string path = settings::frameTimesFile();
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
    if (file) setvbuf(file, nullptr, _IOLBF, 0);  // a measured game may be stopped by a signal
    return file;
  }();
  if (!times) return;
  static const auto first = std::chrono::steady_clock::now();
  const double at = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
  std::fprintf(times, "%.3f %.3f\n", at, workMs);
}

}  // namespace kestra::host
