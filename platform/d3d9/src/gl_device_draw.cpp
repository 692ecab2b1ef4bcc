// Draws: the dirty state groups go to GL, each draw's vertices are processed into the batch,
// and the batch goes to GL as one draw when something it cannot carry changes.
#include <kestra/d3d_math.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl_device.h"
#include "resources.h"

namespace kestra {
namespace {

// Direct3D passes float render states as the bits of a DWORD, so the value is copied bit for bit;
// a cast would convert the number instead. 0x3F800000 gives 1.0 here, where float(bits) would give
// 1065353216.
float floatOf(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Groups that GL reads: their change must wait until the draws before it have gone to GL. The
// lighting, the lights and the transforms only change how later vertices are processed (the
// lighting's specular switch excepted: it changes the fragment shader).
constexpr unsigned kBatchState = kDirtyRaster | kDirtyDepth | kDirtyBlend | kDirtyStage | kDirtySampler | kDirtyViewport;

}  // namespace

void GlDevice::applyRaster() {
  const auto& rs = state_.renderStates;
  // D3DCULL_CW culls GL's front faces; every value other than it and D3DCULL_NONE, D3DCULL_CCW
  // included, culls the back faces.
  switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_NONE: glDisable(GL_CULL_FACE); break;
    case D3DCULL_CW:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_FRONT);
      break;
    default:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      break;
  }
  // Bits 1, 2, 4 and 8 are red, green, blue and alpha: a mask of 7 writes the colour and leaves
  // the target's alpha as it was.
  DWORD mask = rs[D3DRS_COLORWRITEENABLE];
  glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
              mask & 8 ? GL_TRUE : GL_FALSE);
  profile_.setFillMode(decodeFillMode(rs[D3DRS_FILLMODE]));
}

void GlDevice::applyDepth() {
  const auto& rs = state_.renderStates;
  // A device without a depth buffer never tests, whatever the program asks for. With the test
  // disabled GL writes no depth either, so the write mask needs no setting in the other branch.
  if (hasDepth_ && rs[D3DRS_ZENABLE] != D3DZB_FALSE) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(decodeCompare(rs[D3DRS_ZFUNC]));
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
}

void GlDevice::applyBlend() {
  const auto& rs = state_.renderStates;
  // The factors and the operation go to GL only while blending is on. A change made while it is
  // off is not lost: switching blending on marks the group dirty again and this reads all its
  // states afresh.
  if (rs[D3DRS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    glBlendFunc(decodeBlend(rs[D3DRS_SRCBLEND]), decodeBlend(rs[D3DRS_DESTBLEND]));
    glBlendEquation(decodeBlendOp(rs[D3DRS_BLENDOP]));
  } else {
    glDisable(GL_BLEND);
  }
}

void GlDevice::applyLighting() {
  const auto& rs = state_.renderStates;
  VertexStageState& v = vertexStage_;
  v.lighting = rs[D3DRS_LIGHTING] != 0;
  v.specular = rs[D3DRS_SPECULARENABLE] != 0;
  v.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
  v.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != 0;
  // Without D3DRS_COLORVERTEX the colours in the vertices are ignored, so all four sources fall
  // back to the material whatever their own states say.
  const bool colorVertex = rs[D3DRS_COLORVERTEX] != 0;
  v.diffuseSource = colorVertex ? rs[D3DRS_DIFFUSEMATERIALSOURCE] : DWORD(D3DMCS_MATERIAL);
  v.ambientSource = colorVertex ? rs[D3DRS_AMBIENTMATERIALSOURCE] : DWORD(D3DMCS_MATERIAL);
  v.specularSource = colorVertex ? rs[D3DRS_SPECULARMATERIALSOURCE] : DWORD(D3DMCS_MATERIAL);
  v.emissiveSource = colorVertex ? rs[D3DRS_EMISSIVEMATERIALSOURCE] : DWORD(D3DMCS_MATERIAL);
  std::memcpy(v.globalAmbient, colourFloats(D3DCOLOR(rs[D3DRS_AMBIENT])).rgba, sizeof v.globalAmbient);
  // The specular switch is kept twice, for the vertex stage above and here for the fragment
  // shader. This copy also tells draw() what the waiting batch was built with, so it must change
  // only after that batch has been flushed.
  programKey_.fragment.specular = rs[D3DRS_SPECULARENABLE] != 0;
}

void GlDevice::applyStage() {
  const auto& rs = state_.renderStates;
  FfpProgram& p = program_;
  // A point is at least one pixel wide: a state of 0.25 gives 1.
  p.setFloat(Uniform::pointSize, std::max(1.0f, floatOf(rs[D3DRS_POINTSIZE])));
  p.set(Uniform::textureFactor, colourFloats(D3DCOLOR(rs[D3DRS_TEXTUREFACTOR])).rgba);
  // Only the low eight bits count, and the reference stays on the 0 to 255 scale rather than 0 to
  // 1: 0x180 gives 128.
  p.setFloat(Uniform::alphaRef, float(rs[D3DRS_ALPHAREF] & 0xFF));
  // With the alpha test off the key holds D3DCMP_ALWAYS, so states that differ only in an unused
  // compare function share one program variant.
  programKey_.fragment.alphaFunc = rs[D3DRS_ALPHATESTENABLE] ? rs[D3DRS_ALPHAFUNC] : DWORD(D3DCMP_ALWAYS);
  // Only stage 0 is blended; the programs never enable a second stage.
  const auto& s = state_.stageStates[0];
  programKey_.fragment.colorOp = s[D3DTSS_COLOROP];
  programKey_.fragment.colorArg1 = s[D3DTSS_COLORARG1];
  programKey_.fragment.colorArg2 = s[D3DTSS_COLORARG2];
  programKey_.fragment.alphaOp = s[D3DTSS_ALPHAOP];
  programKey_.fragment.alphaArg1 = s[D3DTSS_ALPHAARG1];
  programKey_.fragment.alphaArg2 = s[D3DTSS_ALPHAARG2];
}

void GlDevice::applyViewTransform() {
  vertexStage_.view = state_.view;
  vertexStage_.projection = state_.projection;
  // Normals need a matrix of their own, derived from the view, so it is refreshed whenever the
  // view is.
  normalMatrix(state_.view, vertexStage_.viewNormal);
}

void GlDevice::applyLights() {
  // The active lights go to camera space, packed in the order of their places.
  const D3DMATRIX& v = state_.view;
  // Empty places are skipped, so the lights are packed: with places 0 and 2 taken, they land in
  // entries 0 and 1 and lightCount is 2. Every index in activeLights must have an entry in
  // state_.lights, because at() throws when it has none.
  int count = 0;
  for (const std::optional<DWORD>& index : state_.activeLights) {
    if (!index) continue;
    const D3DLIGHT9& l = state_.lights.at(*index).light;
    StageLight& out = vertexStage_.lights[size_t(count++)];
    out.type = l.Type;
    std::memcpy(out.diffuse, &l.Diffuse, sizeof out.diffuse);
    std::memcpy(out.specular, &l.Specular, sizeof out.specular);
    std::memcpy(out.ambient, &l.Ambient, sizeof out.ambient);
    const D3DVECTOR& P = l.Position;
    const D3DVECTOR& D = l.Direction;
    float d[3];
    for (int j = 0; j < 3; ++j) {
      // Direct3D multiplies a row vector by the matrix, so row 3 is the translation. It is added
      // to the position but not to the direction: under a view that only moves by (0, 0, 5), a
      // light at (1, 2, 3) goes to (1, 2, 8) and its direction stays the same.
      out.position[j] = P.x * v.m[0][j] + P.y * v.m[1][j] + P.z * v.m[2][j] + v.m[3][j];
      d[j] = D.x * v.m[0][j] + D.y * v.m[1][j] + D.z * v.m[2][j];
    }
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A direction of length zero is kept as it is, since dividing by the length would fill it with
    // NaN.
    for (int j = 0; j < 3; ++j) out.direction[j] = len > 0 ? d[j] / len : d[j];
    out.range = l.Range;
    out.attenuation[0] = l.Attenuation0;
    out.attenuation[1] = l.Attenuation1;
    out.attenuation[2] = l.Attenuation2;
    out.falloff = l.Falloff;
    // Theta and Phi are the full angles of the spot's cones, while the angle from the axis to a
    // cone's edge is half of that. The cosines are taken once per light here rather than for each
    // vertex.
    out.cosHalfTheta = std::cos(l.Theta / 2);
    out.cosHalfPhi = std::cos(l.Phi / 2);
  }
  vertexStage_.lightCount = count;
}

void GlDevice::applySampler() {
  // One sampler object serves every texture unit: the batch's textures all use sampler 0.
  const auto& s = state_.samplerStates[0];
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GLint(decodeMagFilter(s[D3DSAMP_MAGFILTER])));
  // GL has one minifying setting for what Direct3D splits into two, so the filter within a level
  // and the one between levels are decoded together.
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER,
                      GLint(decodeMinFilter(s[D3DSAMP_MINFILTER], s[D3DSAMP_MIPFILTER])));
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GLint(decodeAddress(s[D3DSAMP_ADDRESSU], profile_.borderWrap)));
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GLint(decodeAddress(s[D3DSAMP_ADDRESSV], profile_.borderWrap)));
}

void GlDevice::applyViewport() {
  const D3DVIEWPORT9& vp = state_.viewport;
  // GL's rows may run the other way from Direct3D's, so the rectangle's first row comes from
  // targetRow. The vertex stage below gets the rectangle in Direct3D's own rows.
  const GLint row = targetRow(LONG(vp.Y), LONG(vp.Height));
  glViewport(GLint(vp.X), row, GLsizei(vp.Width), GLsizei(vp.Height));
  // The scissor repeats the viewport because GL's viewport alone only scales: wide points could
  // otherwise reach past its edge.
  glScissor(GLint(vp.X), row, GLsizei(vp.Width), GLsizei(vp.Height));
  profile_.depthRange(vp.MinZ, vp.MaxZ);
  const float rect[4] = {float(vp.X), float(vp.Y), float(vp.Width), float(vp.Height)};
  std::memcpy(vertexStage_.viewport, rect, sizeof rect);
  vertexStage_.depthRange[0] = vp.MinZ;
  vertexStage_.depthRange[1] = vp.MaxZ;
}

void GlDevice::applyDirtyState() {
  // Call this only once the waiting batch has been flushed if a group that GL reads is dirty: the
  // calls below overwrite the GL state and programKey_, which those draws still depend on.
  const unsigned dirty = state_.dirty;
  // Only groups that a cached variant records are counted. The viewport is not among them, and
  // neither are the lighting and stage states.
  if (dirty & (kDirtyRaster | kDirtyDepth | kDirtyBlend | kDirtySampler)) ++pipelineChanges_;
  if (dirty & kDirtyViewport) applyViewport();
  if (dirty & kDirtyRaster) applyRaster();
  if (dirty & kDirtyDepth) applyDepth();
  if (dirty & kDirtyBlend) applyBlend();
  if (dirty & kDirtyLighting) applyLighting();
  if (dirty & kDirtyStage) applyStage();
  if (dirty & kDirtySampler) applySampler();
  if (dirty & kDirtyViewTransform) applyViewTransform();
  // Lights are kept in camera space, so a new view moves them too.
  if (dirty & (kDirtyViewTransform | kDirtyLights)) applyLights();
  // Each group reads its states straight from state_, so several changes to one state between two
  // draws cost one application with the last value.
  state_.dirty = 0;
}

bool GlDevice::placeInBatch(int& unit) {
  auto* texture = static_cast<GlTexture*>(static_cast<IDirect3DTexture9*>(state_.textures[0]));
  bool bindNow = false;
  unit = batch_.unitFor(texture, bindNow);
  // -2 means that the batch has no unit left, unlike -1, which means that no texture is set and is
  // a valid result. The caller must then flush and try again.
  if (unit == -2) return false;
  // A texture already in the batch keeps its unit and needs no GL call. A new one is bound at once
  // and must stay bound there until the batch is flushed.
  if (bindNow) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    texture->bind();
    ++pipelineChanges_;
  }
  return true;
}

// The stream buffers keep their storage and only grow: new storage for every batch would be
// fresh memory for the driver to fault in each time, a large part of a busy frame.
void GlDevice::streamInto(GLenum target, size_t& capacity, const void* data, size_t bytes) {
  if (bytes > capacity) {
    // At least doubling keeps reallocations rare as batches grow: from 1000 bytes, a need of 1200
    // gives 2000, and a need of 5000 gives 5000. The old contents may go, since each batch is
    // written from offset 0.
    capacity = std::max<size_t>(bytes, capacity * 2);
    glBufferData(target, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(target, 0, GLsizeiptr(bytes), data);
}

void GlDevice::flushBatch() {
  // A clear is held back only while the batch is empty (see draw).
  if (clears_.pending) {
    makeCurrent();
    resolveClear();
  }
  if (batch_.empty()) return;
  makeCurrent();
  ProgramKey key = programKey_;
  // The number of units is known only when the batch is complete, so it is put into a copy of the
  // key and programKey_ keeps describing the applied state alone.
  key.fragment.textureUnits = DWORD(batch_.unitCount());
  if (!program_.use(key)) {
    batch_.clear();  // the driver refused the variant (its log is on stderr): nothing to draw with
    return;
  }
  const auto& indices = batch_.indices();
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  streamInto(GL_ARRAY_BUFFER, vertexBufferBytes_, batch_.vertexData(), batch_.vertexCount() * sizeof(BatchVertex));
  // No index buffer is bound here: its binding belongs to the vertex array object, so code that
  // changes either one must restore it before the next flush.
  streamInto(GL_ELEMENT_ARRAY_BUFFER, indexBufferBytes_, indices.data(), indices.size() * 4);
  glDrawElements(batch_.mode(), GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
  ++drawCounts_.gl;
  batch_.clear();
}

HRESULT GlDevice::draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const VertexRange& vertices,
                       const IndexRange& indices) {
  if (!inScene_) return D3DERR_INVALIDCALL;
  const FvfLayout layout = decodeFvf(state_.fvf);
  if (!layout.valid || vertices.stride < layout.stride) return D3DERR_INVALIDCALL;
  const UINT count = vertexCount(type, primitiveCount);
  // No primitives is a successful draw of nothing. A count of 0 for a nonzero number of primitives
  // means that vertexCount could not make sense of the request.
  if (count == 0) return primitiveCount == 0 ? D3D_OK : D3DERR_INVALIDCALL;
  // The digest is taken before clipping and merging, so it describes what the program asked for
  // and not how the batch sent it. A stage whose texture has no serial counts as 0.
  if (digestingDraws_) {
    uint32_t serials[kStages] = {};
    for (int stage = 0; stage < kStages; ++stage) {
      const auto found = textureSerials_.find(state_.textures[stage]);
      if (found != textureSerials_.end()) serials[stage] = found->second;
    }
    drawDigest_.draw(state_, type, primitiveCount, vertices.count, indices.data != nullptr, serials);
  }
  makeCurrent();
  if (stateUnchecked_) reportUnsupported();
  const GLenum mode = decodePrimitive(type);
  const bool list = isListPrimitive(type);
  // Most lighting changes touch only later vertices and let the batch go on. Specular changes the
  // fragment shader, so its new value is compared with the one applied: setting it to the same
  // value again forces no flush.
  const bool specularSwitch = (state_.dirty & kDirtyLighting) &&
                              DWORD(state_.renderStates[D3DRS_SPECULARENABLE] != 0) != programKey_.fragment.specular;
  // This must come before applyDirtyState. If three draws without blending are waiting and
  // blending is switched on, those three go to GL first and this draw starts a new batch.
  if ((state_.dirty & kBatchState) || specularSwitch || !batch_.accepts(mode, list)) flushBatch();
  resolveClear();  // before the state of this draw goes to GL: the clear changes the scissor
  applyDirtyState();
  const auto& rs = state_.renderStates;
  if (hasDepth_ && rs[D3DRS_ZENABLE] != D3DZB_FALSE && rs[D3DRS_ZWRITEENABLE]) {
    const D3DVIEWPORT9& vp = state_.viewport;
    // The draw may leave any depth inside the viewport, so the value noted is NAN, which equals no
    // depth. A viewport at (10, 20) of 100 by 50 gives the rectangle 10, 20, 110, 70.
    clears_ = noteDepth(clears_, RECT{LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height)}, NAN,
                        LONG(params_.BackBufferWidth), LONG(params_.BackBufferHeight));
  }
  int unit;
  // When the units run out, the flush empties the batch and the second try starts with all of them
  // free. Flushing after applyDirtyState is right here: draws still waiting at this point share
  // the state just applied.
  if (!placeInBatch(unit)) {
    flushBatch();
    if (!placeInBatch(unit)) return D3DERR_INVALIDCALL;
  }
  // The data pointer is moved to the first vertex used, so the vertex stage processes only the
  // range the draw names. Pretransformed vertices are already in screen space and get no world
  // matrix.
  const StageInput input{&layout,
                         vertices.data + size_t(vertices.first) * vertices.stride,
                         vertices.stride,
                         vertices.count,
                         layout.pretransformed ? nullptr : &state_.world,
                         &state_.material,
                         unit};
  uint32_t base;
  // A draw wholly outside the clip volume adds nothing: GL would clip all of it away.
  if (batch_.appendVertices(vertexStage_, input, base)) {
    if (indices.data) {
      // The draw's vertex number vertices.first sits at base in the batch, so both are needed to
      // renumber the indices: with first 100 and base 40, index 103 becomes 43.
      batch_.appendIndices(mode, indices.data, indices.wide, count, base, vertices.first);
    } else {
      batch_.appendSequence(mode, count, base);
    }
  }
  // Draws that were clipped away count too, while drawCounts_.gl grows only in flushBatch; the two
  // together show how much was merged.
  ++drawCounts_.direct3d;
  // A strip or a fan would join its neighbours: it goes alone.
  if (!list || !merging_) flushBatch();
  return D3D_OK;
}

// Every index of a draw must name one of the vertices it says it uses.
static bool indicesWithin(const void* indices, bool wide, UINT count, UINT first, UINT end) {
  for (UINT i = 0; i < count; ++i) {
    UINT index = wide ? static_cast<const uint32_t*>(indices)[i] : static_cast<const uint16_t*>(indices)[i];
    // The end is exclusive: with first 10 and end 14, indices 10 to 13 pass. An empty draw passes
    // as well.
    if (index < first || index >= end) return false;
  }
  return true;
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  auto* buffer = static_cast<VertexBuffer*>(state_.streamBuffer);
  const UINT stride = state_.streamStride;
  if (!buffer || stride == 0) return D3DERR_INVALIDCALL;
  // The sums are done in 64 bits so that large arguments cannot wrap past the check. With offset
  // 32, start vertex 10 and stride 24, the data begins at byte 272, and 12 vertices need a buffer
  // of at least 560 bytes.
  const uint64_t first = uint64_t(state_.streamOffset) + uint64_t(startVertex) * stride;
  const uint64_t bytes = uint64_t(vertexCount(type, primitiveCount)) * stride;
  if (first + bytes > buffer->bytes().size()) return D3DERR_INVALIDCALL;
  // The pointer already includes the start vertex, so the range begins at 0.
  return draw(type, primitiveCount, {buffer->bytes().data() + first, stride, 0, vertexCount(type, primitiveCount)},
              {nullptr, false});
}

HRESULT GlDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                  UINT vertexStride) {
  if (!vertexData || vertexStride == 0) return D3DERR_INVALIDCALL;
  return draw(type, primitiveCount,
              {static_cast<const BYTE*>(vertexData), vertexStride, 0, vertexCount(type, primitiveCount)},
              {nullptr, false});
}

HRESULT GlDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                         UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                         const void* vertexData, UINT vertexStride) {
  if (!indexData || !vertexData || vertexStride == 0 ||
      (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  const bool wide = indexFormat == D3DFMT_INDEX32;
  // The caller's data is all there is: every index must name a vertex given.
  if (!indicesWithin(indexData, wide, vertexCount(type, primitiveCount), minVertexIndex, minVertexIndex + numVertices))
    return D3DERR_INVALIDCALL;
  // vertexData points at vertex 0 even when minVertexIndex is larger; draw() skips ahead to the
  // first vertex used.
  return draw(type, primitiveCount, {static_cast<const BYTE*>(vertexData), vertexStride, minVertexIndex, numVertices},
              {indexData, wide});
}

HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                       UINT numVertices, UINT startIndex, UINT primitiveCount) {
  auto* vertices = static_cast<VertexBuffer*>(state_.streamBuffer);
  auto* indices = static_cast<IndexBuffer*>(state_.indexBuffer);
  const UINT stride = state_.streamStride;
  if (!vertices || !indices || stride == 0) return D3DERR_INVALIDCALL;
  const bool wide = indices->format() == D3DFMT_INDEX32;
  const uint64_t indexSize = wide ? 4 : 2;
  const uint64_t count = vertexCount(type, primitiveCount);
  // startIndex counts indices, not bytes: with 16-bit indices, a start of 6 and 12 to read need 36
  // bytes.
  if ((uint64_t(startIndex) + count) * indexSize > indices->bytes().size()) return D3DERR_INVALIDCALL;
  // Vertex i of the draw is vertex baseVertexIndex + i of the stream.
  const int64_t base = int64_t(state_.streamOffset) + int64_t(baseVertexIndex) * stride;
  // The arithmetic is signed because baseVertexIndex may be negative. With offset 640, base index
  // -10 and stride 32, base is 320; minVertexIndex 5 and numVertices 20 then put the end at 1120.
  const int64_t end = base + (int64_t(minVertexIndex) + numVertices) * stride;
  if (base < 0 || end > int64_t(vertices->bytes().size())) return D3DERR_INVALIDCALL;
  const BYTE* index = indices->bytes().data() + startIndex * indexSize;
  // The check above covers only the vertices the draw says it uses, and only those go into the
  // batch. An index outside that range would name a vertex of another draw or none at all.
  if (!indicesWithin(index, wide, UINT(count), minVertexIndex, minVertexIndex + numVertices))
    return D3DERR_INVALIDCALL;
  return draw(type, primitiveCount, {vertices->bytes().data() + base, stride, minVertexIndex, numVertices},
              {index, wide});
}

}  // namespace kestra
