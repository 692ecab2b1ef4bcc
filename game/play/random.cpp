#include "play/random.h"

uint32_t randomSeed = 1;

int randomDraw() {
  randomSeed = randomSeed * 214013u + 2531011u;
  return int((randomSeed >> 16) & 32767u);
}
