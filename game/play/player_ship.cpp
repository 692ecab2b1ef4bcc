#include "play/player_ship.h"

#include "shell/game_globals.h"

namespace {

void setAlphas(D3DMATERIAL9& m, float alpha) {
  m.Diffuse.a = alpha;
  m.Ambient.a = alpha;
  m.Specular.a = alpha;
  m.Emissive.a = alpha;
}

}  // namespace

PlayerShip::PlayerShip(IDirect3DDevice9* device) : device(device) {
  globals.playerHitHeight = 5.0f;
  globals.playerHitWidth = 5.0f;
  globals.exploding = 0;
  globals.lives = 3;
}

PlayerShip::~PlayerShip() {
  releaseModel(shipModel);
  releaseModel(explosionModel);
}

void PlayerShip::loadModels() {
  loadModel(device, "myship_2.x", shipModel, "Could not find .x file myship", "Could not find texture map myship",
            TextureFallback::ParentFolder);
  loadModel(device, "bao_1.x", explosionModel, "Could not find .x file myship",
            "Could not find texture map myship m", TextureFallback::ParentFolder);
}

void PlayerShip::steer(int32_t left, int32_t right) {
  // The limits are tested before the step, so the ship may end one step past them.
  if (left == 1 && x >= 5.0f) x = x - 0.8f;
  if (right == 1 && x <= 70.0f) x = x + 0.8f;
  place(x);
}

void PlayerShip::place(float newX) {
  x = newX;
  globals.playerX = x;
  globals.playerY = y;
  D3DXMatrixRotationX(&rotation, 1.5707964f);
  D3DXMatrixTranslation(&translation, x, y, 0.0f);
  D3DXMatrixMultiply(&world, &rotation, &translation);
  device->SetTransform(D3DTS_WORLD, &world);
}

void PlayerShip::draw() {
  if (gameOver == 1) return;
  for (DWORD i = 0; i < shipModel.materialCount; ++i) {
    D3DMATERIAL9& material = shipModel.materials[i];
    // hitCount counts materials drawn translucent, across hits; at 500 the translucency ends.
    if (globals.exploding == 1) {
      setAlphas(material, 0.3f);
      hitCount = hitCount + 1;
      if (hitCount == 500) {
        globals.exploding = 0;
        hitCount = 0;
      }
    }
    if (globals.exploding == 0) setAlphas(material, 1.0f);
    device->SetMaterial(&material);
    device->SetTexture(0, shipModel.textures[i]);
    shipModel.mesh->DrawSubset(i);
  }
}

void PlayerShip::drawExplosion() {
  if (globals.exploding != 1) return;
  for (DWORD i = 0; i < explosionModel.materialCount; ++i) {
    D3DMATERIAL9& material = explosionModel.materials[i];
    setAlphas(material, fade);
    device->SetMaterial(&material);
    device->SetTexture(0, explosionModel.textures[i]);
    explosionModel.mesh->DrawSubset(i);
  }
  fade = fade - 0.01f;
  if (fade < 0.0f) {
    fade = 1.0f;
    globals.exploding = 0;
  }
}

int32_t PlayerShip::checkGameOver() {
  gameOver = (globals.exploding == 0 && globals.lives <= 0) ? 1 : 0;
  return gameOver;
}
