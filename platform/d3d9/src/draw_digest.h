// The digest of what a program asks the device to draw: each draw's primitive type and counts,
// vertex format, textures (numbered in the order they were created) and every render, stage
// and sampler state, under its transforms, material, lights and viewport; and each clear. It
// is taken where the calls enter the device, before any of the drawing, so it is the same
// whichever renderer draws the picture, and a replay played elsewhere can check that the game
// drew what it drew when it was recorded.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "device_state.h"

namespace kestra {

class DrawDigest {
 public:
  void clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z);
  // textureSerials: the serial of the texture on each stage, 0 for none.
  void draw(const DeviceState& state, D3DPRIMITIVETYPE type, UINT primitiveCount, UINT vertexCount, bool indexed,
            const uint32_t (&textureSerials)[kStages]);
  // The digest of everything since the last take; the next one starts afresh.
  uint64_t take();

 private:
  void add(uint64_t value);
  void addFloat(float value);
  void addMatrix(const D3DMATRIX& m);
  void addColour(const D3DCOLORVALUE& c);

  static constexpr uint64_t kStart = 0x6A09E667F3BCC908ull;
  uint64_t h_ = kStart;
};

// A float as a point of a grid of 1/256: another math library (another platform's sinf) may
// round a value differently in its last bit, which moves it by far less than a grid step, so
// the point stays the same unless the value lies within that last bit of the middle between
// two points (for the game's values, of at most a few hundred units, about one in 500 of the
// values that differ at all).
int64_t gridPoint(float value);

}  // namespace kestra
