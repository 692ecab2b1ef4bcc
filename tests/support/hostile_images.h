// Pictures made to be read differently by a header check and by the decoder.
#pragma once

#include <cstdint>
#include <string>

namespace test {

// A JPEG whose decoder sees a 20000 x 20000 frame (1.2 GB of pixels) made from a small baseline
// JPEG (as IMG_SaveJPG writes one): a 0xFF fill byte before its frame marker, which a reader
// that takes every 0xFF as the start of a marker misreads as a segment of about 48 KB, and at
// the end of that misread segment a 16 x 16 frame header, which the decoder finds inside a
// comment and skips. Empty when small has no baseline frame header.
inline std::string fillByteJpegBomb(std::string small) {
  auto at = [&](size_t i) { return uint8_t(small[i]); };
  size_t frame = 2;
  while (frame + 4 <= small.size() && !(at(frame) == 0xFF && at(frame + 1) == 0xC0))
    frame += 2 + (size_t(at(frame + 2)) << 8 | at(frame + 3));
  if (frame + 9 > small.size()) return {};
  const size_t length = size_t(at(frame + 2)) << 8 | at(frame + 3);
  small[frame + 5] = small[frame + 7] = char(0x4E);  // 20000 high and wide
  small[frame + 6] = small[frame + 8] = char(0x20);
  small.insert(frame, 1, char(0xFF));
  // The misreading: marker 0xFF, length 0xC0 << 8 | the high byte of the frame's length.
  const size_t misread = frame + 4 + ((0xC0u << 8 | length >> 8) - 2);
  const size_t comment = frame + 3 + length;
  const std::string fake("\xFF\xC0\x00\x11\x08\x00\x10\x00\x10", 9);
  std::string payload(misread - (comment + 4) + fake.size() + 7, '\0');
  payload.replace(misread - (comment + 4), fake.size(), fake);
  const size_t segment = payload.size() + 2;
  small.insert(comment, "\xFF\xFE" + std::string(1, char(segment >> 8)) + std::string(1, char(segment & 0xFF)) + payload);
  return small;
}

}  // namespace test
