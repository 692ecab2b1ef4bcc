// Any bytes as the wave file: the reader appends enemies or nothing, and never reads or
// writes outside its token.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "play/enemy_fleet.h"
#include "play/game_rules.h"
#include "shell/game_globals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static char path[] = "/tmp/kestra-wave-fuzz-XXXXXX";
  static int fd = mkstemp(path);
  if (fd < 0) return 0;
  FILE* file = std::fopen(path, "wb");
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  EnemyFleet fleet(nullptr);  // its destruction frees what was appended
  GameRules rules(nullptr);
  for (int32_t wave : {1100, 1200, 2000}) rules.loadWave(path, wave);
  return 0;
}
