// The SDL back end of images, labels and pictures.
#include <algorithm>

#include "ExtCtrls.hpp"
#include "StdCtrls.hpp"
#include "canvas.h"

void TImage::Paint(TCanvas* canvas) {
  if (picture_.Empty() || Width() == 0 || Height() == 0) return;
  const int w = picture_.Width(), h = picture_.Height();
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(picture_.Pixels().data()), w, h,
                                                            32, w * 4, SDL_PIXELFORMAT_RGB888);
  if (!source) return;
  // Transparency is decided per picture pixel before scaling (the scaling picks whole pixels),
  // so exactly the pixels of the key colour are left out.
  SDL_SetColorKey(source, Transparent ? SDL_TRUE : SDL_FALSE, picture_.TransparentPixel());
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_Texture* texture = SDL_CreateTextureFromSurface(canvas->renderer, source);
  SDL_FreeSurface(source);
  if (!texture) return;
  SDL_Rect src{0, 0, w, h};
  SDL_Rect dst{Left(), Top(), Width(), Height()};
  if (!Stretch) {
    src.w = dst.w = std::min(w, Width());
    src.h = dst.h = std::min(h, Height());
  }
  SDL_RenderCopy(canvas->renderer, texture, &src, &dst);
  SDL_DestroyTexture(texture);
}

TLabel::TLabel(TComponent* owner) : TControl(owner) { placeAt(0, 0, 65, 17); }

TLabel::~TLabel() = default;

TFontResource* TLabel::fontResource() {
  if (fontStale()) {
    font_ = std::make_unique<TFontResource>();
    font_->font = kestra::TextFont::open(kestra::TextStyle{Font.Name, Font.Height, (Font.Style & fsBold) != 0, {}});
    fontOpened_ = Font;
  }
  return font_->font ? font_.get() : nullptr;
}

void TLabel::AdjustSize() {
  if (!autoSize_) return;
  if (TFontResource* f = fontResource()) placeAt(Left(), Top(), f->font->width(caption_), f->font->lineHeight());
}

void TLabel::Paint(TCanvas* canvas) {
  SDL_Renderer* renderer = canvas->renderer;
  SDL_Rect bounds{Left(), Top(), Width(), Height()};
  if (!Transparent) {
    SDL_Color c = sdlColour(Color);
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, 255);
    SDL_RenderFillRect(renderer, &bounds);
  }
  TFontResource* f = fontResource();
  if (!f || caption_.empty()) return;
  SDL_Surface* text = f->font->render(caption_, sdlColour(Font.Color));
  if (!text) return;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, text);
  if (texture) {
    SDL_Rect src{0, 0, std::min(text->w, bounds.w), std::min(text->h, bounds.h)};
    SDL_Rect dst{bounds.x, bounds.y, src.w, src.h};
    SDL_RenderCopy(renderer, texture, &src, &dst);
    SDL_DestroyTexture(texture);
  }
  SDL_FreeSurface(text);
}

bool TPicture::LoadFromMemory(const void* data, size_t size) {
  if (!data || size == 0 || size > size_t(INT32_MAX)) return false;
  SDL_Surface* loaded = SDL_LoadBMP_RW(SDL_RWFromConstMem(data, int(size)), 1);
  if (!loaded) return false;
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  if (!rgb) return false;
  std::vector<uint32_t> pixels(size_t(rgb->w) * size_t(rgb->h));
  for (int y = 0; y < rgb->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const Uint8*>(rgb->pixels) + y * rgb->pitch);
    for (int x = 0; x < rgb->w; ++x) pixels[size_t(y) * rgb->w + x] = row[x] & 0xFFFFFF;
  }
  width_ = rgb->w;
  height_ = rgb->h;
  pixels_ = std::move(pixels);
  SDL_FreeSurface(rgb);
  return true;
}
