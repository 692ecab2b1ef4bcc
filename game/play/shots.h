// The player's shots, fired upwards from the ship, and the enemies' shots, which fly down in
// one of four movement kinds. Each kind lives in its own list in GameGlobals.
#pragma once

#include <d3dx9.h>

#include <cstdint>

#include "render/mesh_model.h"

struct PlayerShot {
  float x;
  float y;
  float hitHeight;  // 3.0
  float hitWidth;   // 3.0
  int32_t hit;      // 1 once it has hit an enemy
  PlayerShot* next;
};

struct EnemyShot {
  float x;
  float y;
  float hitHeight;  // 1.0
  float hitWidth;   // 1.0
  float dx;         // direction (kind 2) or step (kinds 3 and 4)
  float dy;
  int32_t kind;     // 1 straight down, 2 aimed, 3 and 4 spread
  int32_t hit;      // 1 once it has hit the ship
  EnemyShot* next;
};

// Appends a record at the tail of a list whose head and tail live in GameGlobals.
template <typename Record>
void appendRecord(Record* record, Record*& head, Record*& tail) {
  if (!head) {
    head = tail = record;
  } else {
    tail->next = record;
    tail = record;
  }
}

class PlayerShotList {
 public:
  explicit PlayerShotList(IDirect3DDevice9* device);
  ~PlayerShotList();
  PlayerShotList(const PlayerShotList&) = delete;
  PlayerShotList& operator=(const PlayerShotList&) = delete;

  void loadModel();
  // Empties head and tail without freeing the records.
  void clear();
  void freeAll();
  // Appends a shot at (x, y).
  void spawn(float x, float y);
  void setWorld(float x, float y);
  void draw();
  // Moves every shot 0.5 up; removes those above the top and those that hit.
  void update();

  IDirect3DDevice9* device;
  MeshModel model;
  D3DXMATRIX world, rotation, translation;
};

class EnemyShotList {
 public:
  explicit EnemyShotList(IDirect3DDevice9* device);
  ~EnemyShotList();
  EnemyShotList(const EnemyShotList&) = delete;
  EnemyShotList& operator=(const EnemyShotList&) = delete;

  void loadModel();
  void clear();
  void freeAll();
  void setWorld(float x, float y);
  void draw();
  // Moves every shot by its kind; removes those below the bottom or above the top, and those
  // that hit.
  void update();

  IDirect3DDevice9* device;
  MeshModel model;
  D3DXMATRIX world, rotation, translation;
};
