// The host's waits and notices in the browser (host.h). The game's loop never returns to the
// browser by itself: every wait goes back to the page (emscripten's ASYNCIFY unwinds the stack
// and resumes it later), which then draws the canvas, delivers input and runs timers.
#include "kestra/host.h"

#include <emscripten.h>


extern "C" {
// library_kestra.js
void kestra_wait(double milliseconds);
void kestra_file_replaced();
void kestra_picture_shown(double workMs);
}

namespace kestra::host {
namespace {

// When the page last had its turn: a program that shows pictures without waiting (a replay
// played as fast as it goes) gives it one at least this often.
std::chrono::steady_clock::time_point lastTurn = std::chrono::steady_clock::now();
constexpr std::chrono::milliseconds kLongestHold{50};

}  // namespace

void waitUntil(std::chrono::steady_clock::time_point until) {
  using namespace std::chrono;
  // A timer of the page fires late by a millisecond or more, and the page's turn is taken even
  // when the time has passed: a program that never waits would hold the page.
  do {
    const double left = duration<double, std::milli>(until - steady_clock::now()).count();
    kestra_wait(left);
  } while (steady_clock::now() < until);
  lastTurn = steady_clock::now();
}

void fileReplaced() { kestra_file_replaced(); }

void pictureShown(double workMs) {
  kestra_picture_shown(workMs);
  if (std::chrono::steady_clock::now() - lastTurn > kLongestHold) waitUntil(std::chrono::steady_clock::now());
}

}  // namespace kestra::host
