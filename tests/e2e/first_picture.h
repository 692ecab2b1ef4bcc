// The game's first picture as the Windows tests read it off the screen: the two dark blue bands
// to the last pixel, the ship at its start place, the score at the top left and "LEVEL 1" in
// the middle, each part's place and size.
#pragma once

#include <cstdint>
#include <string>

#include "e2e/x11_driver.h"

namespace e2e {

constexpr uint32_t kBand = 0x000028;

// The box around the coloured pixels of a part of the screen.
struct Box {
  int left = 10000, top = 10000, right = -1, bottom = -1, pixels = 0;
  bool empty() const { return pixels == 0; }
};

Box boxOf(const Screenshot& s, int x0, int y0, int x1, int y1);
std::string describe(const char* name, const Box& b);

// The parts of the first picture that the comparisons read.
struct FirstPicture {
  int bandMismatches = 0;  // pixels of the two bands that are not the band colour
  int playfieldBlack = 0;  // black pixels of the playfield below the enemies and above the ship
  Box ship, score, level, enemies;
};

FirstPicture readFirstPicture(const Screenshot& s);

// The game's whole first picture: the bands, the ship, the score and "LEVEL 1" all drawn.
bool completeFirstPicture(const Screenshot& s);

// Paints the screen black: with no window manager the root window keeps what the last program
// drew there, which must not pass for the next program's picture.
void blankScreen();

}  // namespace e2e
