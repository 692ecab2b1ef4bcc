// What the game's end-to-end tests share: reading the playfield off a screenshot, and per-run
// copies of the game's folder with a wave file of the test's own.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/x11_driver.h"

namespace e2e {

// Anything drawn but the black playfield and the stars, which are single white points.
inline bool coloured(uint32_t c) { return c != 0 && c != 0xFFFFFF; }

// Coloured pixels in a rectangle of the screen (0 when the screen could not be read).
inline int colouredIn(const Screenshot& s, int x0, int y0, int x1, int y1) {
  int n = 0;
  if (s.width < x1 || s.height < y1) return 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += coloured(s.at(x, y));
  return n;
}

// The leftmost column of the ship at the bottom of the playfield, or -1 (also when the screen
// could not be read).
inline int shipLeft(const Screenshot& s) {
  if (s.width < 800 || s.height < 600) return -1;
  for (int x = 100; x < 700; ++x) {
    int n = 0;
    for (int y = 572; y < 600; ++y) n += coloured(s.at(x, y));
    if (n >= 2) return x;
  }
  return -1;
}

// A copy of the game's folder (KESTRA_ASSETS) for this run, named after name and the process,
// whose wave file is waves.
inline std::filesystem::path gameDataWithWaves(const std::string& name, const std::string& waves) {
  namespace fs = std::filesystem;
  const char* assets = std::getenv("KESTRA_ASSETS");
  fs::path folder = fs::temp_directory_path() / ("kestra-e2e-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::copy(assets ? assets : "", folder, fs::copy_options::recursive);
  std::ofstream(folder / "a.txt") << waves;
  return folder;
}

}  // namespace e2e
