#include "draw_batch.h"

#include <kestra/d3d_math.h>

#include <cstring>

#include "resources.h"

namespace kestra {

int DrawBatch::unitFor(GlTexture* texture, bool& newlyAssigned) {
  newlyAssigned = false;
  if (!texture) return -1;
  // Textures that show one image sample one GL texture: their draws share its unit. The image
  // lives while the texture held below does, and a lock that would give a texture texels of its
  // own ends the batch first.
  for (int u = 0; u < unitCount_; ++u)
    if (units_[size_t(u)]->source() == texture->source()) return u;
  if (unitCount_ == kTextureUnits) return -2;
  // Held until the batch has gone to GL: a texture released meanwhile must outlive its draws.
  texture->AddRef();
  units_[size_t(unitCount_)] = texture;
  newlyAssigned = true;
  return unitCount_++;
}

int DrawBatch::slotFor(const DrawSlot& slot) {
  // Draws in a row mostly repeat a recent slot (the same model's materials): look back a little.
  const int look = int(slots_.size()) < 16 ? int(slots_.size()) : 16;
  for (int i = int(slots_.size()) - 1; i >= int(slots_.size()) - look; --i)
    if (std::memcmp(&slots_[size_t(i)], &slot, sizeof slot) == 0) return i;
  if (slots_.size() == size_t(kDrawSlots)) return -1;
  slots_.push_back(slot);
  return int(slots_.size()) - 1;
}

uint32_t DrawBatch::appendVertices(const FvfLayout& layout, const BYTE* data, UINT stride, UINT first,
                                   UINT count, const D3DMATRIX* world, int slot) {
  const uint32_t base = uint32_t(vertices_.size());
  vertices_.resize(vertices_.size() + count);
  BatchVertex* out = vertices_.data() + base;
  float normals[9];
  if (world) normalMatrix(*world, normals);
  const float slotValue = float(slot);
  for (UINT v = 0; v < count; ++v, ++out) {
    const BYTE* in = data + size_t(first + v) * stride;
    float p[4] = {0, 0, 0, 1};
    std::memcpy(p, in, layout.pretransformed ? 16 : 12);
    if (world) {
      const D3DMATRIX& m = *world;
      for (int j = 0; j < 4; ++j) out->position[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
    } else {
      std::memcpy(out->position, p, sizeof p);
    }
    out->normal[0] = out->normal[1] = out->normal[2] = 0.0f;
    if (layout.normal >= 0) {
      float n[3];
      std::memcpy(n, in + layout.normal, sizeof n);
      if (world) {
        for (int j = 0; j < 3; ++j) out->normal[j] = n[0] * normals[j] + n[1] * normals[3 + j] + n[2] * normals[6 + j];
      } else {
        std::memcpy(out->normal, n, sizeof n);
      }
    }
    out->diffuse = 0xFFFFFFFFu;
    if (layout.diffuse >= 0) std::memcpy(&out->diffuse, in + layout.diffuse, 4);
    out->specular = 0;
    if (layout.specular >= 0) std::memcpy(&out->specular, in + layout.specular, 4);
    out->texCoord[0] = out->texCoord[1] = 0.0f;
    if (layout.texCoord >= 0) std::memcpy(out->texCoord, in + layout.texCoord, 8);
    out->slot = slotValue;
  }
  return base;
}

void DrawBatch::appendIndices(GLenum mode, const void* indices, bool wide, UINT count, uint32_t base,
                              UINT minIndex) {
  mode_ = mode;
  const size_t at = indices_.size();
  indices_.resize(at + count);
  uint32_t* out = indices_.data() + at;
  if (wide) {
    const auto* in = static_cast<const uint32_t*>(indices);
    for (UINT i = 0; i < count; ++i) out[i] = base + (in[i] - minIndex);
  } else {
    const auto* in = static_cast<const uint16_t*>(indices);
    for (UINT i = 0; i < count; ++i) out[i] = base + (uint32_t(in[i]) - minIndex);
  }
}

void DrawBatch::appendSequence(GLenum mode, UINT count, uint32_t base) {
  mode_ = mode;
  const size_t at = indices_.size();
  indices_.resize(at + count);
  for (UINT i = 0; i < count; ++i) indices_[at + i] = base + i;
}

void DrawBatch::clear() {
  vertices_.clear();
  indices_.clear();
  slots_.clear();
  for (int u = 0; u < unitCount_; ++u) units_[size_t(u)]->Release();
  units_.fill(nullptr);
  unitCount_ = 0;
}

}  // namespace kestra
