#include "image_size.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace kestra {
namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
int32_t le32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A JPEG's size is in its first start-of-frame segment.
std::optional<std::pair<long, long>> jpegSize(std::ifstream& in) {
  in.seekg(2);
  for (int segments = 0; segments < 1000; ++segments) {
    uint8_t marker[4];
    if (!in.read(reinterpret_cast<char*>(marker), 4) || marker[0] != 0xFF) return std::nullopt;
    const uint32_t length = be16(marker + 2);
    const uint8_t type = marker[1];
    const bool frame = type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC;
    if (frame) {
      uint8_t header[5];
      if (!in.read(reinterpret_cast<char*>(header), 5)) return std::nullopt;
      return std::make_pair(long(be16(header + 3)), long(be16(header + 1)));
    }
    if (length < 2) return std::nullopt;
    in.seekg(length - 2, std::ios::cur);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<long, long>> declaredImageSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t h[32] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h) && in.gcount() < 18) return std::nullopt;
  if (h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G') return std::make_pair(long(be32(h + 16)), long(be32(h + 20)));
  if (h[0] == 'B' && h[1] == 'M') {
    if (le32(h + 14) == 12) return std::make_pair(long(le16(h + 18)), long(le16(h + 20)));  // OS/2 header
    return std::make_pair(std::labs(long(le32(h + 18))), std::labs(long(le32(h + 22))));
  }
  if (h[0] == 0xFF && h[1] == 0xD8) {
    in.clear();
    return jpegSize(in);
  }
  // TGA has no signature: its image types are 1-3 and 9-11.
  if ((h[2] >= 1 && h[2] <= 3) || (h[2] >= 9 && h[2] <= 11)) return std::make_pair(long(le16(h + 12)), long(le16(h + 14)));
  return std::nullopt;
}

}  // namespace kestra
