// The player's ship at the bottom of the playfield: steering, drawing (translucent after a
// hit), the explosion that fades out, and the game-over mark.
#pragma once

#include <d3dx9.h>

#include <cstdint>

#include "render/mesh_model.h"

class PlayerShip {
 public:
  explicit PlayerShip(IDirect3DDevice9* device);
  ~PlayerShip();
  PlayerShip(const PlayerShip&) = delete;
  PlayerShip& operator=(const PlayerShip&) = delete;

  // Loads shipModel from "myship_2.x", then explosionModel from "bao_1.x".
  void loadModels();
  // One step of 0.8 units left and/or right; a flag counts only when it equals 1.
  void steer(int32_t left, int32_t right);
  // Moves the ship to x and sets its world transform.
  void place(float newX);
  void draw();
  // Draws the explosion while exploding; fade falls by 0.01 per frame and below zero the
  // explosion ends.
  void drawExplosion();
  // Recomputes the game-over mark: set when nothing explodes and no lives are left.
  int32_t checkGameOver();
  float getX() const { return x; }

  float x = 50.0f;
  float y = 95.0f;
  IDirect3DDevice9* device;
  MeshModel shipModel;
  MeshModel explosionModel;
  float fade = 1.0f;
  int32_t gameOver = 0;
  D3DXMATRIX world, rotation, translation;
  int32_t hitCount = 0;
};
