// What the system under the layer does differently: how a program waits, what becomes of the
// player's files, and who hears of each picture shown. On Linux (host.cpp) a wait sleeps and the
// rest is nothing; in the browser (browser/host.cpp) a wait hands the page its turn, the files
// go to the browser's storage and the page counts the pictures.
#pragma once

#include <chrono>

namespace kestra::host {

// Returns at `until` (at once when that has passed).
void waitUntil(std::chrono::steady_clock::time_point until);

// A file of the player's (a replay, a cache file) was replaced whole.
void fileReplaced();

// A picture was shown; workMs: what its frame took before the wait for the refresh.
void pictureShown(double workMs);

}  // namespace kestra::host
