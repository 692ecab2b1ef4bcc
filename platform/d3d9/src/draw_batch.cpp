#include "draw_batch.h"

#include <algorithm>
#include <cstddef>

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

bool DrawBatch::appendVertices(const VertexStageState& stage, const StageInput& input, uint32_t& base) {
  base = uint32_t(vertexCount_);
  const size_t needed = vertexCount_ + input.count;
  if (vertices_.size() < needed) vertices_.resize(std::max(vertices_.size() * 2, needed));
  if (!processVertices(stage, input, vertices_.data() + base)) return false;
  vertexCount_ += input.count;
  return true;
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
  vertexCount_ = 0;
  indices_.clear();
  for (int u = 0; u < unitCount_; ++u) units_[size_t(u)]->Release();
  units_.fill(nullptr);
  unitCount_ = 0;
}

void DrawBatch::describeVertexLayout() {
  auto attribute = [](VertexAttribute slot, GLint size, size_t offset) {
    glEnableVertexAttribArray(slot);
    glVertexAttribPointer(slot, size, GL_FLOAT, GL_FALSE, GLsizei(sizeof(BatchVertex)),
                          reinterpret_cast<const void*>(offset));
  };
  attribute(kAttrPosition, 4, offsetof(BatchVertex, position));
  attribute(kAttrDiffuse, 4, offsetof(BatchVertex, diffuse));
  attribute(kAttrSpecular, 4, offsetof(BatchVertex, specular));
  attribute(kAttrTexCoord, 2, offsetof(BatchVertex, texCoord));
  attribute(kAttrUnit, 1, offsetof(BatchVertex, unit));
}

}  // namespace kestra
