// A picture of the launcher as 0xRRGGBB pixels with its transparent colour (the bottom-left
// pixel's), read from the BMP built into the launcher, and whether the screen shows it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "e2e/x11_driver.h"
#include "pictures.h"

namespace e2e {

struct LauncherPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t key = 0;
  explicit LauncherPicture(const pictures::Bitmap& bitmap) {
    SDL_Surface* loaded = SDL_LoadBMP_RW(SDL_RWFromConstMem(bitmap.data, int(bitmap.size)), 1);
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    width = s->w;
    height = s->h;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels.push_back(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x] &
                         0xFFFFFF);
    key = pixels[size_t(height - 1) * width];
    SDL_FreeSurface(s);
  }
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
  // Whether the screen shows exactly the picture's opaque pixels at (left, top).
  bool shownAt(const Screenshot& shot, int left, int top) const {
    if (shot.width < left + width || shot.height < top + height) return false;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y) != key && shot.at(left + x, top + y) != at(x, y)) return false;
    return true;
  }
};

}  // namespace e2e
