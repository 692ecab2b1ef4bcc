// The process-wide game state. Every field starts at zero unless a value is given.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <cstdint>

struct GameGlobals {
  // the ship
  float playerX = 0.0f;  // copies of the ship's position, written when it is placed
  float playerY = 0.0f;
  float playerHitWidth = 5.0f;
  float playerHitHeight = 5.0f;
  int32_t lives = 3;      // may go below 0
  int32_t exploding = 0;  // 1 from a hit until the explosion ends

  // progress
  int32_t gameOverFrames = 500;  // frames still to run once the game is over
  int32_t quitRequested = 0;     // 1 ends the main loop at the top of its next pass
  DWORD frameTime = 0;           // tick count at the start of the current frame
  DWORD lastShotTime = 0;        // tick count of the last player shot
  HWND gameWindow = nullptr;

  // input
  int32_t steerLeft = 0;
  int32_t steerRight = 0;

  // graphics
  IDirect3D9* direct3d = nullptr;
  IDirect3DDevice9* device = nullptr;
};

extern GameGlobals globals;
