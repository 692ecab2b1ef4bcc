// Colours, fonts and pictures of the VCL subset the launcher uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// 0x00BBGGRR, or a system colour (high byte 0xFF, low byte the system colour's index).
typedef int TColor;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBtnFace = TColor(0xFF00000F);
constexpr TColor clWindowText = TColor(0xFF000008);

// The colour as 0x00BBGGRR, system colours resolved.
TColor ColorToRGB(TColor colour);

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4 };
typedef unsigned TFontStyles;  // a set of TFontStyle flags

class TFont {
 public:
  std::string Name = "MS Sans Serif";
  int Height = -11;  // negative: the characters' height in pixels
  TColor Color = clWindowText;
  TFontStyles Style = 0;
};

// What a form is drawn on; each drawing back end has its own.
class TCanvas;

// A picture: a bitmap held in memory.
class TPicture {
 public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;
  // Loads a Windows bitmap (BMP) file's bytes; false, and the picture unchanged, when they are not one.
  bool LoadFromMemory(const void* data, size_t size);
  bool LoadFromFile(const std::string& path);
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return pixels_.empty(); }
  // The pixels as 0xRRGGBB, top row first; empty when the picture is.
  const std::vector<uint32_t>& Pixels() const { return pixels_; }
  // The colour of the bottom-left pixel, which transparent drawing leaves out.
  uint32_t TransparentPixel() const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
};
