// The SDL back end's drawing state: a form draws with SDL's 2D renderer, text with the layer's
// FreeType fonts.
#pragma once

#include <SDL.h>

#include <memory>

#include "Graphics.hpp"
#include "kestra/text_draw.h"

class TCanvas {
 public:
  explicit TCanvas(SDL_Renderer* r) : renderer(r) {}
  ~TCanvas() { SDL_DestroyRenderer(renderer); }
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  SDL_Renderer* renderer;
};

class TFontResource {
 public:
  std::unique_ptr<kestra::TextFont> font;
};

inline SDL_Color sdlColour(TColor colour) {
  TColor c = ColorToRGB(colour);
  return SDL_Color{Uint8(c & 0xFF), Uint8((c >> 8) & 0xFF), Uint8((c >> 16) & 0xFF), 255};
}
