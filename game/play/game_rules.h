// The rules object: the score, the collision passes, and the waves read from the wave file.
#pragma once

#include <d3d9.h>

#include <cstdint>

class GameRules {
 public:
  explicit GameRules(IDirect3DDevice9* device);

  // When the enemy list is empty: the next wave number (+100) and true.
  bool advanceWave(int32_t& waveNumber);
  // Appends the enemies of section waveNumber of the wave file at path.
  void loadWave(const char* path, int32_t waveNumber);

  void checkCollisions();
  void shotsHitShip();
  void enemiesHitShip();
  void shotsHitEnemies();
  static int32_t pointsFor(int32_t type);

  IDirect3DDevice9* device;
  int32_t score = 0;
  DWORD waveLoadTime = 0;  // tick count of the last wave advance
};

// The level the player sees: 1000 wave numbers to a level.
inline int32_t levelOf(int32_t waveNumber) { return waveNumber / 1000; }
