// The process-wide game state. Every field starts at zero unless a value is given.
#pragma once

#include <d3d9.h>
#include <dinput.h>
#include <windows.h>

#include <cstdint>

struct PlayerShot;
struct EnemyShot;
struct Enemy;

// A star: a pre-transformed point, XYZRHW | DIFFUSE.
struct StarVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};

struct GameGlobals {
  // entity lists
  PlayerShot* playerShotHead = nullptr;
  PlayerShot* playerShotTail = nullptr;
  EnemyShot* enemyShotHead = nullptr;
  EnemyShot* enemyShotTail = nullptr;
  Enemy* enemyHead = nullptr;
  Enemy* enemyTail = nullptr;

  // the ship
  float playerX = 0.0f;  // copies of the ship's position, written when it is placed
  float playerY = 0.0f;
  float playerHitWidth = 5.0f;
  float playerHitHeight = 5.0f;
  int32_t lives = 3;      // may go below 0
  int32_t exploding = 0;  // 1 from a hit until the explosion ends

  // progress
  int32_t waveNumber = 1000;     // +100 whenever the enemy list is found empty
  int32_t gameOverFrames = 500;  // frames still to run once the game is over
  int32_t quitRequested = 0;     // 1 ends the main loop at the top of its next pass
  DWORD frameTime = 0;           // tick count at the start of the current frame
  DWORD lastShotTime = 0;        // tick count of the last player shot
  HWND gameWindow = nullptr;

  // input
  int32_t steerLeft = 0;
  int32_t steerRight = 0;
  int32_t fireHeld = 0;
  IDirectInput8A* directInput = nullptr;
  IDirectInputDevice8A* keyboardDevice = nullptr;
  IDirectInputDevice8A* mouseDevice = nullptr;

  // graphics
  IDirect3D9* direct3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  StarVertex stars[50] = {};
};

extern GameGlobals globals;
