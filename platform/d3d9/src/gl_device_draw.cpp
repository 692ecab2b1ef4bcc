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

float floatOf(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Groups whose change must wait until the draws before it have gone to GL.
constexpr unsigned kBatchState = kDirtyAll;

}  // namespace

void GlDevice::applyRaster() {
  const auto& rs = state_.renderStates;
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
  DWORD mask = rs[D3DRS_COLORWRITEENABLE];
  glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
              mask & 8 ? GL_TRUE : GL_FALSE);
  glPolygonMode(GL_FRONT_AND_BACK, decodeFillMode(rs[D3DRS_FILLMODE]));
}

void GlDevice::applyDepth() {
  const auto& rs = state_.renderStates;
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
  FfpProgram& p = program_;
  VertexKey& key = programKey_.vertex;
  key.lighting = rs[D3DRS_LIGHTING] != 0;
  key.specular = rs[D3DRS_SPECULARENABLE] != 0;
  key.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
  key.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != 0;
  key.colorVertex = rs[D3DRS_COLORVERTEX] != 0;
  key.diffuseSource = key.colorVertex ? rs[D3DRS_DIFFUSEMATERIALSOURCE] : 0;
  key.ambientSource = key.colorVertex ? rs[D3DRS_AMBIENTMATERIALSOURCE] : 0;
  key.specularSource = key.colorVertex ? rs[D3DRS_SPECULARMATERIALSOURCE] : 0;
  key.emissiveSource = key.colorVertex ? rs[D3DRS_EMISSIVEMATERIALSOURCE] : 0;
  programKey_.fragment.specular = rs[D3DRS_SPECULARENABLE] != 0;
  p.set(Uniform::globalAmbient, colourFloats(D3DCOLOR(rs[D3DRS_AMBIENT])).rgba);
}

void GlDevice::applyStage() {
  const auto& rs = state_.renderStates;
  FfpProgram& p = program_;
  p.setFloat(Uniform::pointSize, std::max(1.0f, floatOf(rs[D3DRS_POINTSIZE])));
  p.set(Uniform::textureFactor, colourFloats(D3DCOLOR(rs[D3DRS_TEXTUREFACTOR])).rgba);
  p.setFloat(Uniform::alphaRef, float(rs[D3DRS_ALPHAREF] & 0xFF));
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
  program_.set(Uniform::view, &state_.view._11);
  program_.set(Uniform::projection, &state_.projection._11);
  float n[9];
  normalMatrix(state_.view, n);
  program_.set(Uniform::viewNormal, n);
}

void GlDevice::applyLights() {
  // Lights go to camera space, enabled ones packed first.
  const D3DMATRIX& v = state_.view;
  D3DLIGHTTYPE types[kMaxLights];
  float diffuse[kMaxLights * 4], specular[kMaxLights * 4], ambient[kMaxLights * 4];
  float position[kMaxLights * 3], direction[kMaxLights * 3], range[kMaxLights], attenuation[kMaxLights * 3],
      spot[kMaxLights * 3];
  int count = 0;
  for (int i = 0; i < kMaxLights; ++i) {
    if (!state_.lightEnabled[i]) continue;
    const D3DLIGHT9& l = state_.lights[i];
    types[count] = l.Type;
    std::memcpy(&diffuse[count * 4], &l.Diffuse, 16);
    std::memcpy(&specular[count * 4], &l.Specular, 16);
    std::memcpy(&ambient[count * 4], &l.Ambient, 16);
    const D3DVECTOR& P = l.Position;
    const D3DVECTOR& D = l.Direction;
    float d[3];
    for (int j = 0; j < 3; ++j) {
      position[count * 3 + j] = P.x * v.m[0][j] + P.y * v.m[1][j] + P.z * v.m[2][j] + v.m[3][j];
      d[j] = D.x * v.m[0][j] + D.y * v.m[1][j] + D.z * v.m[2][j];
    }
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int j = 0; j < 3; ++j) direction[count * 3 + j] = len > 0 ? d[j] / len : d[j];
    range[count] = l.Range;
    attenuation[count * 3 + 0] = l.Attenuation0;
    attenuation[count * 3 + 1] = l.Attenuation1;
    attenuation[count * 3 + 2] = l.Attenuation2;
    spot[count * 3 + 0] = l.Falloff;
    spot[count * 3 + 1] = std::cos(l.Theta / 2);
    spot[count * 3 + 2] = std::cos(l.Phi / 2);
    ++count;
  }
  FfpProgram& p = program_;
  for (int i = 0; i < kMaxLights; ++i) programKey_.vertex.lightTypes[size_t(i)] = i < count ? DWORD(types[i]) : 0;
  if (count == 0) return;
  p.set(Uniform::lightDiffuse, diffuse, count);
  p.set(Uniform::lightSpecular, specular, count);
  p.set(Uniform::lightAmbient, ambient, count);
  p.set(Uniform::lightPosition, position, count);
  p.set(Uniform::lightDirection, direction, count);
  p.set(Uniform::lightRange, range, count);
  p.set(Uniform::lightAttenuation, attenuation, count);
  p.set(Uniform::lightSpot, spot, count);
}

void GlDevice::applySampler() {
  // One sampler object serves every texture unit: the batch's textures all use sampler 0.
  const auto& s = state_.samplerStates[0];
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GLint(decodeMagFilter(s[D3DSAMP_MAGFILTER])));
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER,
                      GLint(decodeMinFilter(s[D3DSAMP_MINFILTER], s[D3DSAMP_MIPFILTER])));
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GLint(decodeAddress(s[D3DSAMP_ADDRESSU])));
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GLint(decodeAddress(s[D3DSAMP_ADDRESSV])));
}

void GlDevice::applyViewport() {
  const D3DVIEWPORT9& vp = state_.viewport;
  const GLint row = targetRow(LONG(vp.Y), LONG(vp.Height));
  glViewport(GLint(vp.X), row, GLsizei(vp.Width), GLsizei(vp.Height));
  glScissor(GLint(vp.X), row, GLsizei(vp.Width), GLsizei(vp.Height));
  glDepthRange(vp.MinZ, vp.MaxZ);
  const float rect[4] = {float(vp.X), float(vp.Y), float(vp.Width), float(vp.Height)};
  const float depth[2] = {vp.MinZ, vp.MaxZ};
  program_.set(Uniform::viewportRect, rect);
  program_.set(Uniform::viewportDepth, depth);
}

void GlDevice::applyDirtyState() {
  const unsigned dirty = state_.dirty;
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
  state_.dirty = 0;
}

bool GlDevice::placeInBatch(const FvfLayout& layout, int& slot) {
  auto* texture = static_cast<GlTexture*>(static_cast<IDirect3DTexture9*>(state_.textures[0]));
  bool bindNow = false;
  const int unit = batch_.unitFor(texture, bindNow);
  if (unit == -2) return false;
  if (bindNow) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    texture->bind();
  }
  const D3DMATERIAL9& m = state_.material;
  const int flags = (layout.pretransformed ? kSlotPretransformed : 0) | (layout.normal >= 0 ? kSlotNormal : 0) |
                    (layout.diffuse >= 0 ? kSlotDiffuse : 0) | (layout.specular >= 0 ? kSlotSpecular : 0);
  DrawSlot entry{};
  std::memcpy(entry.vectors[0], &m.Diffuse, 16);
  std::memcpy(entry.vectors[1], &m.Ambient, 16);
  std::memcpy(entry.vectors[2], &m.Specular, 16);
  std::memcpy(entry.vectors[3], &m.Emissive, 16);
  entry.vectors[4][0] = m.Power;
  entry.vectors[4][1] = float(flags);
  entry.vectors[4][2] = float(unit);
  slot = batch_.slotFor(entry);
  return slot >= 0;
}

// The stream buffers keep their storage and only grow: new storage for every batch would be
// fresh memory for the driver to fault in each time, a large part of a busy frame.
void GlDevice::streamInto(GLenum target, size_t& capacity, const void* data, size_t bytes) {
  if (bytes > capacity) {
    capacity = std::max<size_t>(bytes, capacity * 2);
    glBufferData(target, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(target, 0, GLsizeiptr(bytes), data);
}

void GlDevice::flushBatch() {
  if (batch_.empty()) return;
  makeCurrent();
  program_.set(Uniform::drawSlots, batch_.slots().data(), batch_.slotCount() * kDrawSlotVectors);
  ProgramKey key = programKey_;
  key.fragment.textureUnits = DWORD(batch_.unitCount());
  if (!program_.use(key)) {
    batch_.clear();  // the driver refused the variant (its log is on stderr): nothing to draw with
    return;
  }
  const auto& vertices = batch_.vertices();
  const auto& indices = batch_.indices();
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  streamInto(GL_ARRAY_BUFFER, vertexBufferBytes_, vertices.data(), vertices.size() * sizeof(BatchVertex));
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
  if (count == 0) return primitiveCount == 0 ? D3D_OK : D3DERR_INVALIDCALL;
  makeCurrent();
  if (stateUnchecked_) reportUnsupported();
  const GLenum mode = decodePrimitive(type);
  const bool list = isListPrimitive(type);
  if ((state_.dirty & kBatchState) || !batch_.accepts(mode, list)) flushBatch();
  applyDirtyState();
  int slot;
  if (!placeInBatch(layout, slot)) {
    flushBatch();
    if (!placeInBatch(layout, slot)) return D3DERR_INVALIDCALL;
  }
  const D3DMATRIX* world = layout.pretransformed ? nullptr : &state_.world;
  const uint32_t base =
      batch_.appendVertices(layout, vertices.data, vertices.stride, vertices.first, vertices.count, world, slot);
  if (indices.data) {
    batch_.appendIndices(mode, indices.data, indices.wide, count, base, vertices.first);
  } else {
    batch_.appendSequence(mode, count, base);
  }
  ++drawCounts_.direct3d;
  // A strip or a fan would join its neighbours: it goes alone.
  if (!list || !merging_) flushBatch();
  return D3D_OK;
}

// Every index of a draw must name one of the vertices it says it uses.
static bool indicesWithin(const void* indices, bool wide, UINT count, UINT first, UINT end) {
  for (UINT i = 0; i < count; ++i) {
    UINT index = wide ? static_cast<const uint32_t*>(indices)[i] : static_cast<const uint16_t*>(indices)[i];
    if (index < first || index >= end) return false;
  }
  return true;
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  auto* buffer = static_cast<VertexBuffer*>(state_.streamBuffer);
  const UINT stride = state_.streamStride;
  if (!buffer || stride == 0) return D3DERR_INVALIDCALL;
  const uint64_t first = uint64_t(state_.streamOffset) + uint64_t(startVertex) * stride;
  const uint64_t bytes = uint64_t(vertexCount(type, primitiveCount)) * stride;
  if (first + bytes > buffer->bytes().size()) return D3DERR_INVALIDCALL;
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
  if ((uint64_t(startIndex) + count) * indexSize > indices->bytes().size()) return D3DERR_INVALIDCALL;
  // Vertex i of the draw is vertex baseVertexIndex + i of the stream.
  const int64_t base = int64_t(state_.streamOffset) + int64_t(baseVertexIndex) * stride;
  const int64_t end = base + (int64_t(minVertexIndex) + numVertices) * stride;
  if (base < 0 || end > int64_t(vertices->bytes().size())) return D3DERR_INVALIDCALL;
  const BYTE* index = indices->bytes().data() + startIndex * indexSize;
  if (!indicesWithin(index, wide, UINT(count), minVertexIndex, minVertexIndex + numVertices))
    return D3DERR_INVALIDCALL;
  return draw(type, primitiveCount, {vertices->bytes().data() + base, stride, minVertexIndex, numVertices},
              {index, wide});
}

}  // namespace kestra
