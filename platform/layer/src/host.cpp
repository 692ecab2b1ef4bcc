// The host's waits and notices on Linux (host.h).
#include "kestra/host.h"

#include <thread>

namespace kestra::host {

void waitUntil(std::chrono::steady_clock::time_point until) { std::this_thread::sleep_until(until); }

void fileReplaced() {}  // the file system keeps it

void pictureShown(double) {}

}  // namespace kestra::host
