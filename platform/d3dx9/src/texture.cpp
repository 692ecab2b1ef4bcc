// Textures from image files through SDL2_image, with a box-filtered mipmap chain.
#include <SDL.h>
#include <SDL_image.h>
#include <d3dx9.h>
#include <kestra/win32_layer.h>

#include <cstring>
#include <vector>

#include "image_size.h"

namespace {

constexpr int kMaxSide = 8192;

bool imagesReady() {
  static bool ready = [] {
    int formats = IMG_INIT_PNG | IMG_INIT_JPG;
    return (IMG_Init(formats) & formats) != 0;
  }();
  return ready;
}

// Halves a level (each side rounded down, at least 1), averaging the texels it covers.
std::vector<uint32_t> halve(const std::vector<uint32_t>& src, UINT w, UINT h, UINT nw, UINT nh) {
  std::vector<uint32_t> out(size_t(nw) * nh);
  for (UINT y = 0; y < nh; ++y)
    for (UINT x = 0; x < nw; ++x) {
      UINT sum[4] = {0, 0, 0, 0}, n = 0;
      for (UINT dy = 0; dy < 2; ++dy)
        for (UINT dx = 0; dx < 2; ++dx) {
          UINT sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
          uint32_t t = src[size_t(sy) * w + sx];
          for (int c = 0; c < 4; ++c) sum[c] += (t >> (8 * c)) & 0xFF;
          ++n;
        }
      uint32_t texel = 0;
      for (int c = 0; c < 4; ++c) texel |= ((sum[c] + n / 2) / n) << (8 * c);
      out[size_t(y) * nw + x] = texel;
    }
  return out;
}

}  // namespace

HRESULT WINAPI D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR fileName, IDirect3DTexture9** texture) {
  if (!device || !fileName || !texture) return D3DERR_INVALIDCALL;
  if (!imagesReady()) return D3DERR_NOTAVAILABLE;
  std::string path = kestra::resolvePath(fileName);
  // Refuse a picture larger than a texture can be before the decoder allocates for it.
  auto declared = kestra::declaredImageSize(path);
  if (!declared || declared->first <= 0 || declared->second <= 0 || declared->first > kMaxSide ||
      declared->second > kMaxSide)
    return D3DXERR_INVALIDDATA;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return D3DXERR_INVALIDDATA;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!argb) return D3DXERR_INVALIDDATA;
  const int w = argb->w, h = argb->h;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
    SDL_FreeSurface(argb);
    return D3DXERR_INVALIDDATA;
  }
  std::vector<uint32_t> level(size_t(w) * h);
  SDL_LockSurface(argb);
  for (int y = 0; y < h; ++y)
    std::memcpy(&level[size_t(y) * w], static_cast<uint8_t*>(argb->pixels) + size_t(y) * argb->pitch, size_t(w) * 4);
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);

  IDirect3DTexture9* created = nullptr;
  HRESULT hr = device->CreateTexture(UINT(w), UINT(h), 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &created, nullptr);
  if (FAILED(hr)) return hr;
  UINT lw = UINT(w), lh = UINT(h);
  for (DWORD i = 0; i < created->GetLevelCount(); ++i) {
    if (i > 0) {
      UINT nw = std::max(1u, lw / 2), nh = std::max(1u, lh / 2);
      level = halve(level, lw, lh, nw, nh);
      lw = nw;
      lh = nh;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(created->LockRect(i, &locked, nullptr, 0))) break;
    for (UINT y = 0; y < lh; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, &level[size_t(y) * lw], size_t(lw) * 4);
    created->UnlockRect(i);
  }
  *texture = created;
  return D3D_OK;
}
