#include "play/shots.h"

#include <new>

#include "shell/game_globals.h"

namespace {

// The transform of a shot model at (x, y): turned so that its +z points up the screen, then
// moved there.
void setShotWorld(IDirect3DDevice9* device, float x, float y, D3DXMATRIX& world, D3DXMATRIX& rotation,
                  D3DXMATRIX& translation) {
  D3DXMatrixRotationX(&rotation, 1.5707964f);
  D3DXMatrixTranslation(&translation, x, y, 0.0f);
  D3DXMatrixMultiply(&world, &rotation, &translation);
  device->SetTransform(D3DTS_WORLD, &world);
}

// Walks the list, moving each shot and removing those that leave: the walk keeps the last
// shot that stayed, so head, tail and links stay right whichever records go.
template <typename Shot, typename MoveAndTest>
void moveAndRemove(Shot*& head, Shot*& tail, MoveAndTest leaves) {
  Shot* lastKept = nullptr;
  Shot* shot = head;
  while (shot) {
    Shot* next = shot->next;
    if (leaves(*shot)) {
      if (shot == head) {
        head = next;
      } else {
        lastKept->next = next;
      }
      if (shot == tail) tail = lastKept;
      delete shot;
    } else {
      lastKept = shot;
    }
    shot = next;
  }
}

template <typename Shot>
void freeList(Shot*& head, Shot*& tail) {
  while (head) {
    Shot* next = head->next;
    delete head;
    head = next;
  }
  tail = nullptr;
}

}  // namespace

PlayerShotList::PlayerShotList(IDirect3DDevice9* device) : device(device) { clear(); }

PlayerShotList::~PlayerShotList() {
  freeAll();
  releaseModel(model);
}

void PlayerShotList::loadModel() {
  ::loadModel(device, "bullet_1.x", model, "Could not find .x file bullet", "Could not find texture map bullet",
              TextureFallback::ParentFolder);
}

void PlayerShotList::clear() {
  globals.playerShotHead = nullptr;
  globals.playerShotTail = nullptr;
}

void PlayerShotList::freeAll() { freeList(globals.playerShotHead, globals.playerShotTail); }

void PlayerShotList::spawn(float x, float y) {
  auto* shot = new (std::nothrow) PlayerShot{x, y, 3.0f, 3.0f, 0, nullptr};
  if (!shot) return;
  appendRecord(shot, globals.playerShotHead, globals.playerShotTail);
}

void PlayerShotList::setWorld(float x, float y) { setShotWorld(device, x, y, world, rotation, translation); }

void PlayerShotList::draw() {
  for (PlayerShot* shot = globals.playerShotHead; shot; shot = shot->next) {
    setWorld(shot->x, shot->y);
    drawModel(device, model);
  }
}

void PlayerShotList::update() {
  moveAndRemove(globals.playerShotHead, globals.playerShotTail, [](PlayerShot& shot) {
    shot.y = shot.y - 0.5f;
    return shot.y < 0.0f || shot.hit == 1;
  });
}

EnemyShotList::EnemyShotList(IDirect3DDevice9* device) : device(device) { clear(); }

EnemyShotList::~EnemyShotList() {
  freeAll();
  releaseModel(model);
}

void EnemyShotList::loadModel() {
  ::loadModel(device, "bullet_2.x", model, "Could not find .x file moverbullet",
              "Could not find texture map moverbullet", TextureFallback::ParentFolder);
}

void EnemyShotList::clear() {
  globals.enemyShotHead = nullptr;
  globals.enemyShotTail = nullptr;
}

void EnemyShotList::freeAll() { freeList(globals.enemyShotHead, globals.enemyShotTail); }

void EnemyShotList::setWorld(float x, float y) { setShotWorld(device, x, y, world, rotation, translation); }

void EnemyShotList::draw() {
  for (EnemyShot* shot = globals.enemyShotHead; shot; shot = shot->next) {
    setWorld(shot->x, shot->y);
    drawModel(device, model);
  }
}

void EnemyShotList::update() {
  moveAndRemove(globals.enemyShotHead, globals.enemyShotTail, [](EnemyShot& shot) {
    switch (shot.kind) {
      case 1:
        shot.y = shot.y + 0.8f;
        break;
      case 2:
        shot.y = shot.y + 0.5f * shot.dy;
        shot.x = shot.x + 0.5f * shot.dx;
        break;
      case 3:
      case 4:
        shot.y = shot.y + shot.dy;
        shot.x = shot.x + shot.dx;
        break;
      default:
        break;
    }
    // A shot aimed upwards (fired from below the aim line) would otherwise climb away for
    // good: it goes once it is wholly above the playfield.
    const bool aboveTop = shot.y + shot.hitHeight < 0.0f;
    return shot.y > 100.0f || aboveTop || shot.hit == 1;
  });
}
