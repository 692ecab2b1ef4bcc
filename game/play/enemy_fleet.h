// The enemies of the current wave and their ten models: type set-up, descent, wrapping
// sweepers, volleys of enemy shots, drawing, removal.
#pragma once

#include <d3dx9.h>

#include <cstdint>

#include "play/shots.h"
#include "render/mesh_model.h"

struct Enemy {
  float x;
  float y;
  float hitHeight;  // 3.0
  float hitWidth;   // 4.0
  int32_t row;      // 1 stops at y 8, 2 at y 12
  int32_t hitPoints;
  int32_t needsSetup;  // 1 until the type set-up has run
  int32_t type;        // 1..10
  int32_t firePattern;
  int32_t sweeper;  // 1: never stops, wraps to the top past the bottom
  float speed;
  DWORD lastFireTime;
  int32_t dead;
  Enemy* next;
};

// Appends an enemy to the shared list; it gets its type's attributes at the next set-up.
void appendEnemy(float x, float y, int32_t row, int32_t type);

class EnemyFleet {
 public:
  explicit EnemyFleet(IDirect3DDevice9* device);
  ~EnemyFleet();
  EnemyFleet(const EnemyFleet&) = delete;
  EnemyFleet& operator=(const EnemyFleet&) = delete;

  // Loads "raider1.x" ... "raider10.x"; a missing mesh ends the loading of the later types.
  void loadModels();
  // Gives each newly appended enemy the attributes of its type, once.
  void setUpNewEnemies();
  // Moves every enemy, removes the dead and those past the bottom, wraps the sweepers, and
  // lets the others fire.
  void updateEnemies(float shipX);
  void draw();
  // Appends an enemy shot; kind 2 is aimed at (aimX, 90).
  void spawnShot(float x, float y, int32_t kind, float dx, float dy);

  IDirect3DDevice9* device;
  int32_t modelCount = 10;
  MeshModel models[10];
  D3DXMATRIX world, rotationX, rotationY, translation;
  float aimX = 0.0f;

 private:
  void fireCheck(Enemy& enemy);
};
