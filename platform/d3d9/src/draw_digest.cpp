// The draw digest (see draw_digest.h).
#include "draw_digest.h"

#include <cmath>
#include <cstring>

namespace kestra {

int64_t gridPoint(float value) {
  // Not a number and the infinities are values of their own; beyond 2^40 nothing the game
  // draws is.
  if (std::isnan(value)) return INT64_MIN;
  const double clamped = std::fmax(-0x1p40, std::fmin(0x1p40, double(value)));
  return std::llround(clamped * 256.0);
}

void DrawDigest::add(uint64_t value) {
  // A multiply and shift mix: cheap enough for every field of every draw, and every bit of a
  // value reaches the whole digest.
  h_ = (h_ ^ value) * 0xBF58476D1CE4E5B9ull;
  h_ ^= h_ >> 29;
}

void DrawDigest::addFloat(float value) { add(uint64_t(gridPoint(value))); }

void DrawDigest::addMatrix(const D3DMATRIX& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) addFloat(m.m[r][c]);
}

void DrawDigest::addColour(const D3DCOLORVALUE& c) {
  addFloat(c.r);
  addFloat(c.g);
  addFloat(c.b);
  addFloat(c.a);
}

void DrawDigest::clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z) {
  add(0xC1EA);
  add(flags);
  add(colour);
  addFloat(z);
  add(count);
  for (DWORD i = 0; i < count && rects; ++i) {
    add(uint64_t(uint32_t(rects[i].x1)) << 32 | uint32_t(rects[i].y1));
    add(uint64_t(uint32_t(rects[i].x2)) << 32 | uint32_t(rects[i].y2));
  }
}

void DrawDigest::draw(const DeviceState& s, D3DPRIMITIVETYPE type, UINT primitiveCount, UINT vertexCount, bool indexed,
                      const uint32_t (&textureSerials)[kStages]) {
  add(0xD4A3);
  add(uint64_t(type) << 32 | primitiveCount);
  add(uint64_t(vertexCount) << 1 | (indexed ? 1 : 0));
  add(uint64_t(s.fvf) << 32 | s.streamStride);
  for (int stage = 0; stage < kStages; ++stage) add(textureSerials[stage]);
  // Render states hold a few floats as their bits (fog, point size): the programs set those to
  // constants, so the bits are taken as they are.
  for (size_t i = 0; i < s.renderStates.size(); i += 2) add(uint64_t(s.renderStates[i]) << 32 | s.renderStates[i + 1]);
  for (const auto& stage : s.stageStates)
    for (DWORD v : stage) add(v);
  for (const auto& sampler : s.samplerStates)
    for (DWORD v : sampler) add(v);
  addMatrix(s.world);
  addMatrix(s.view);
  addMatrix(s.projection);
  const D3DMATERIAL9& m = s.material;
  addColour(m.Diffuse);
  addColour(m.Ambient);
  addColour(m.Specular);
  addColour(m.Emissive);
  addFloat(m.Power);
  for (const auto& place : s.activeLights) {
    if (!place) {
      add(0);
      continue;
    }
    const auto found = s.lights.find(*place);
    if (found == s.lights.end()) continue;
    const D3DLIGHT9& l = found->second.light;
    add(uint64_t(*place) << 8 | uint64_t(l.Type));
    addColour(l.Diffuse);
    addColour(l.Specular);
    addColour(l.Ambient);
    for (float v : {l.Position.x, l.Position.y, l.Position.z, l.Direction.x, l.Direction.y, l.Direction.z, l.Range,
                    l.Falloff, l.Attenuation0, l.Attenuation1, l.Attenuation2, l.Theta, l.Phi})
      addFloat(v);
  }
  const D3DVIEWPORT9& vp = s.viewport;
  add(uint64_t(vp.X) << 32 | vp.Y);
  add(uint64_t(vp.Width) << 32 | vp.Height);
  addFloat(vp.MinZ);
  addFloat(vp.MaxZ);
}

uint64_t DrawDigest::take() {
  const uint64_t digest = h_;
  h_ = kStart;
  return digest;
}

}  // namespace kestra
