// Colours and pictures: what does not depend on how they are drawn.
#include "Graphics.hpp"

#include <fstream>
#include <iterator>

TColor ColorToRGB(TColor colour) {
  if ((unsigned(colour) >> 24) == 0xFF) {
    switch (colour & 0xFF) {
      case 0x0F: return 0xF0F0F0;  // button face
      default: return clBlack;
    }
  }
  return colour & 0xFFFFFF;
}

bool TPicture::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return LoadFromMemory(bytes.data(), bytes.size());
}

uint32_t TPicture::TransparentPixel() const {
  return pixels_.empty() ? 0 : pixels_[size_t(height_ - 1) * size_t(width_)];
}
