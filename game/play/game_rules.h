// The rules object: the score, the collision passes, the waves read from the wave file, and
// the HUD texts.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>

class GameRules {
 public:
  explicit GameRules(IDirect3DDevice9* device);
  // Releases the last text mesh.
  ~GameRules();
  GameRules(const GameRules&) = delete;
  GameRules& operator=(const GameRules&) = delete;

  // levelTextVisible := 1 while at most 4000 ms (unsigned tick difference) have passed since
  // waveLoadTime, else 0.
  void updateLevelTextFlag();
  // World transform of a text with its origin at playfield (x, y, 0), scaled by 10.
  void placeBannerText(float x, float y);
  // World transform: scale (sx, sy, sz), turn by pi about X and pi/5 about Y, move to (x, y, 0).
  void placeText(float x, float y, float sx, float sy, float sz);
  // drawText in pale red without emission.
  void drawBannerText(const char* text);
  // Builds the text's mesh (releasing the previous one first) and draws it lit with the base
  // and emissive colours (low 8 bits of each value) under the current world transform.
  void drawText(const char* text, int32_t r, int32_t g, int32_t b, int32_t er, int32_t eg, int32_t eb);
  // The score in decimal digits, small and blue at the top left.
  void drawScore();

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
  ID3DXMesh* textMesh = nullptr;  // the last text built; owned
  // Scratch matrices of the text placements, rebuilt by each of them.
  D3DXMATRIX textWorld{};
  D3DXMATRIX textRotationX{};
  D3DXMATRIX textRotationY{};
  D3DXMATRIX textTranslation{};
  int32_t score = 0;
  DWORD waveLoadTime = 0;  // tick count of the last wave advance
  int32_t levelTextVisible = 0;
  int32_t cannotOpenShown = 0;  // 1 after a load found no wave file, until a load finds one
  int32_t waveCapReported = 0;  // 1 once a wave was cut at the most enemies a wave may hold
};

// The level the player sees: 1000 wave numbers to a level.
inline int32_t levelOf(int32_t waveNumber) { return waveNumber / 1000; }
