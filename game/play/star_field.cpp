#include "play/star_field.h"

#include <cstring>

#include "play/random.h"
#include "shell/game_globals.h"

namespace {

constexpr DWORD kStarFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr UINT kStarBytes = sizeof(GameGlobals::stars);

}  // namespace

StarField::StarField(IDirect3DDevice9* device) : device(device) {
  device->CreateVertexBuffer(kStarBytes, D3DUSAGE_WRITEONLY, kStarFvf, D3DPOOL_MANAGED, &vertexBuffer, nullptr);
  scatterStars();
}

StarField::~StarField() {
  if (vertexBuffer) vertexBuffer->Release();
}

void StarField::scatterStars() {
  for (StarVertex& star : globals.stars) {
    star.y = float(1 - randomDraw() % 698);
    star.x = float(randomDraw() % 698 + 1);
    star.z = 0.0f;
    star.rhw = 1.0f;
    star.colour = 0xFFFFFFFF;
  }
}

void StarField::updateStars() {
  void* locked = nullptr;
  bool haveBuffer = vertexBuffer && SUCCEEDED(vertexBuffer->Lock(0, 0, &locked, 0));
  for (StarVertex& star : globals.stars) {
    star.y += 1.0f;
    if (star.y > 600.0f) {
      star.y = 0.0f;
      star.x = float(randomDraw() % 698 + 1);
    }
    star.colour = 0xFFFFFFFF;
  }
  if (haveBuffer) {
    std::memcpy(locked, globals.stars, kStarBytes);
    vertexBuffer->Unlock();
  }
}

void StarField::drawStars() {
  if (!vertexBuffer) return;
  device->SetFVF(kStarFvf);
  device->SetStreamSource(0, vertexBuffer, 0, sizeof(StarVertex));
  device->DrawPrimitive(D3DPT_POINTLIST, 0, 50);
}
