// The game's one pseudo-random generator, with the C library's rand interface (0..32767).
// Its seed starts at 1 and is never set again by the game, so every run scatters the same
// stars; only the enemy volleys and the star field draw from it.
#pragma once

#include <cstdint>

extern uint32_t randomSeed;

int randomDraw();
