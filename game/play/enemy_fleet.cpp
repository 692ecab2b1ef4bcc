#include "play/enemy_fleet.h"

#include <cmath>
#include <new>
#include <string>

#include "play/random.h"
#include "shell/game_globals.h"

namespace {

struct TypeRow {
  int32_t hitPoints;
  float speed;
  int32_t firePattern;
  int32_t sweeper;
};

const TypeRow kTypes[10] = {
    {2, 0.3f, 0, 0}, {3, 0.3f, 0, 1}, {4, 0.3f, 1, 0}, {5, 0.3f, 1, 1},  {6, 0.3f, 2, 0},
    {10, 0.5f, 0, 1}, {7, 0.3f, 3, 0}, {10, 0.5f, 1, 1}, {7, 0.3f, 4, 0}, {10, 0.6f, 2, 1},
};

bool validType(int32_t type) { return type >= 1 && type <= 10; }

}  // namespace

void appendEnemy(float x, float y, int32_t row, int32_t type) {
  Enemy* enemy = new (std::nothrow) Enemy{};
  if (!enemy) return;
  enemy->x = x;
  enemy->y = y;
  enemy->row = row;
  enemy->type = type;
  enemy->needsSetup = 1;
  enemy->next = nullptr;
  appendRecord(enemy, globals.enemyHead, globals.enemyTail);
}

EnemyFleet::EnemyFleet(IDirect3DDevice9* device) : device(device) {
  globals.enemyHead = nullptr;
  globals.enemyTail = nullptr;
}

EnemyFleet::~EnemyFleet() {
  while (globals.enemyHead) {
    Enemy* next = globals.enemyHead->next;
    delete globals.enemyHead;
    globals.enemyHead = next;
  }
  globals.enemyTail = nullptr;
  for (int32_t i = 0; i < modelCount; ++i) releaseModel(models[i]);
}

void EnemyFleet::loadModels() {
  for (int32_t type = 1; type <= 10; ++type) {
    std::string file = "raider" + std::to_string(type) + ".x";
    const char* meshMessage = type == 1 ? "Could not find .x file mover " : "Could not find .x file mover";
    loadModel(device, file.c_str(), models[type - 1], meshMessage, "Could not find texture map mover",
              TextureFallback::NameBox);
    if (!models[type - 1].mesh) return;
  }
}

void EnemyFleet::setUpNewEnemies() {
  for (Enemy* enemy = globals.enemyHead; enemy; enemy = enemy->next) {
    if (enemy->needsSetup != 1) continue;
    enemy->hitHeight = 3.0f;
    enemy->hitWidth = 4.0f;
    enemy->dead = 0;
    enemy->needsSetup = 0;
    enemy->hitPoints = 3;
    if (validType(enemy->type)) {
      const TypeRow& row = kTypes[enemy->type - 1];
      enemy->hitPoints = row.hitPoints;
      enemy->speed = row.speed;
      enemy->firePattern = row.firePattern;
      enemy->sweeper = row.sweeper;
    }
  }
}

void EnemyFleet::updateEnemies(float shipX) {
  aimX = shipX;
  Enemy* previous = nullptr;
  Enemy* enemy = globals.enemyHead;
  while (enemy) {
    for (;;) {
      if (enemy->sweeper == 1) {
        enemy->y = enemy->y + enemy->speed;
      } else if ((enemy->row == 1 && enemy->y < 8.0f) || (enemy->row == 2 && enemy->y < 12.0f)) {
        enemy->y = enemy->y + enemy->speed;
      }
      // A live sweeper past the bottom comes back at the top and moves again in this pass.
      if (enemy->y > 100.0f && enemy->dead != 1 && enemy->sweeper == 1) {
        enemy->y = 0.0f;
        continue;
      }
      break;
    }
    Enemy* next = enemy->next;
    if (enemy->y > 100.0f || enemy->dead == 1) {
      if (enemy == globals.enemyHead) {
        globals.enemyHead = next;
      } else {
        previous->next = next;
      }
      if (enemy == globals.enemyTail) globals.enemyTail = previous;
      delete enemy;
    } else {
      previous = enemy;
      fireCheck(*enemy);
    }
    enemy = next;
  }
}

void EnemyFleet::fireCheck(Enemy& enemy) {
  if (GetTickCount() - enemy.lastFireTime <= 700) return;
  const float x = enemy.x, y = enemy.y;
  switch (enemy.firePattern) {
    case 1:
      if (randomDraw() % 5 == 0) spawnShot(x, y, 1, 0.0f, 0.0f);
      break;
    case 2:
      if (randomDraw() % 5 == 0) spawnShot(x, y, 2, 0.0f, 0.0f);
      break;
    case 3:
      if (randomDraw() % 6 == 0) {
        spawnShot(x, y, 3, -0.05f, 0.28f);
        spawnShot(x, y, 3, 0.0f, 0.3f);
        spawnShot(x, y, 3, 0.05f, 0.28f);
      }
      break;
    case 4:
      if (randomDraw() % 6 == 0) {
        spawnShot(x, y, 4, -0.075f, 0.28f);
        spawnShot(x, y, 4, -0.025f, 0.3f);
        spawnShot(x, y, 4, 0.025f, 0.3f);
        spawnShot(x, y, 4, 0.075f, 0.28f);
      }
      break;
    default:
      break;
  }
  enemy.lastFireTime = GetTickCount();
}

void EnemyFleet::draw() {
  for (Enemy* enemy = globals.enemyHead; enemy; enemy = enemy->next) {
    // An enemy of a type without a model is not drawn.
    if (!validType(enemy->type)) continue;
    D3DXMatrixRotationX(&rotationX, 1.5707964f);
    D3DXMatrixTranslation(&translation, enemy->x, enemy->y, 0.0f);
    D3DXMatrixMultiply(&world, &rotationX, &translation);
    D3DXMatrixRotationY(&rotationY, 3.1415927f);
    D3DXMatrixMultiply(&world, &rotationY, &world);
    device->SetTransform(D3DTS_WORLD, &world);
    drawModel(device, models[enemy->type - 1]);
  }
}

void EnemyFleet::spawnShot(float x, float y, int32_t kind, float dx, float dy) {
  auto* shot = new (std::nothrow) EnemyShot{x, y, 1.0f, 1.0f, 0.0f, 0.0f, kind, 0, nullptr};
  if (!shot) return;
  appendRecord(shot, globals.enemyShotHead, globals.enemyShotTail);
  if (kind == 2) {
    const float ex = aimX - x, ey = 90.0f - y;
    const float length = std::sqrt(ex * ex + ey * ey);
    if (length > 0.0f) {
      shot->dx = ex / length;
      shot->dy = ey / length;
    } else {
      // Fired from the aim point itself: no direction to take, so straight down.
      shot->dy = 1.0f;
    }
  } else if (kind == 3 || kind == 4) {
    shot->dx = dx;
    shot->dy = dy;
  }
}
