// The GDI back end's drawing state: a form draws into a 32-bit device-independent bitmap of its
// client area, then copies it to the window at once (no flicker while the controls are drawn
// one over another). Pictures are copied into it pixel by pixel, text is drawn by GDI.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "Graphics.hpp"

class TCanvas {
 public:
  TCanvas(int width, int height);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  bool ready() const { return pixels != nullptr; }
  // Fills the part of r inside the clip rectangle with 0xRRGGBB.
  void fill(const RECT& r, uint32_t rgb);

  const int width, height;
  HDC dc = nullptr;
  uint32_t* pixels = nullptr;  // 0x00RRGGBB, top row first: GDI's layout of a 32-bit bitmap
  RECT clip{};                 // where the control being drawn may draw: its bounds on the client area

 private:
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

class TFontResource {
 public:
  explicit TFontResource(HFONT f) : font(f) {}
  ~TFontResource() { DeleteObject(font); }
  TFontResource(const TFontResource&) = delete;
  TFontResource& operator=(const TFontResource&) = delete;
  HFONT font;
};

// A TColor as a pixel of the canvas (0xRRGGBB).
inline uint32_t pixelOf(TColor colour) {
  uint32_t c = uint32_t(ColorToRGB(colour));
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// UTF-8 text as UTF-16 for GDI's wide functions.
std::wstring wideText(const std::string& utf8);
