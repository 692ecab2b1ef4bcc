// Software vertex processing and the batch of draws that go to GL as one draw.
//
// The device is created for software vertex processing, so every draw's vertices are
// processed here, through the whole fixed-function vertex stage (vertex_stage.h): GL receives
// clip-space positions and final colours, and each vertex carries its draw's texture unit.
// Consecutive draws then share one GL draw whatever their transforms, materials and lights, and
// GL rasterises the merged triangles in submission order, so blending and depth come out as with
// one draw each. Every draw takes this path, merged or alone, so merging never changes a
// vertex's arithmetic.
#pragma once

#include <d3d9.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <vector>

#include "ffp_program.h"
#include "gl_translate.h"
#include "vertex_stage.h"

namespace kestra {

class GlTexture;

class DrawBatch {
 public:
  bool empty() const { return indices_.empty(); }
  GLenum mode() const { return mode_; }
  int unitCount() const { return unitCount_; }
  const BatchVertex* vertexData() const { return vertices_.data(); }
  size_t vertexCount() const { return vertexCount_; }
  const std::vector<uint32_t>& indices() const { return indices_; }

  // Whether a draw of this mode may join the batch.
  bool accepts(GLenum mode, bool listPrimitive) const {
    return empty() || (mode == mode_ && listPrimitive && vertexCount_ < kVertexLimit);
  }
  // The texture unit of texture in this batch (-1 for none), assigning a free one and holding
  // a reference until clear(); -2 when all units are taken by other textures. newlyAssigned
  // tells the caller to bind it.
  int unitFor(GlTexture* texture, bool& newlyAssigned);

  // Appends a draw's vertices processed by the vertex stage; base is the batch index of its first
  // vertex. False, with nothing appended, when none of them can show (all beyond one side of the
  // clip volume): the draw's indices must then be left out too.
  bool appendVertices(const VertexStageState& stage, const StageInput& input, uint32_t& base);
  // Indices of one draw: index i of the draw names batch vertex base + i - minIndex.
  void appendIndices(GLenum mode, const void* indices, bool wide, UINT count, uint32_t base, UINT minIndex);
  // count vertices in order from base.
  void appendSequence(GLenum mode, UINT count, uint32_t base);

  void clear();

  // Points the bound vertex array's attributes at a buffer of BatchVertex (the layout the
  // program reads).
  static void describeVertexLayout();

 private:
  static constexpr size_t kVertexLimit = 1u << 18;

  GLenum mode_ = GL_TRIANGLES;
  // Storage only grows: vertices [0, vertexCount_) are the batch's. Growing a vector for each
  // draw would clear every new vertex before the stage writes it.
  std::vector<BatchVertex> vertices_;
  size_t vertexCount_ = 0;
  std::vector<uint32_t> indices_;
  std::array<GlTexture*, kTextureUnits> units_{};
  int unitCount_ = 0;
};

}  // namespace kestra
