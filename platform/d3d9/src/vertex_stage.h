// Direct3D 9's fixed-function vertex stage, done on the CPU for every draw: positions to clip
// space, lighting, the colours a vertex carries to the rasteriser. GL then receives finished
// vertices and passes them through.
#pragma once

#include <d3d9.h>

#include <array>
#include <cstdint>

#include "ffp_program.h"
#include "gl_translate.h"

namespace kestra {

// A vertex as GL receives it: clip-space position (with Direct3D's pixel centres and the flip of
// y that the clip origin undoes), the colours it carries to the rasteriser, and the texture unit
// its draw samples (-1 for none).
struct BatchVertex {
  float position[4];
  float diffuse[4];   // red, green, blue, alpha from 0 to 1
  float specular[4];
  float texCoord[2];
  float unit;
};

// An enabled light in camera space.
struct StageLight {
  DWORD type = 0;
  float diffuse[3]{}, specular[3]{}, ambient[3]{};
  float position[3]{}, direction[3]{};  // direction normalised, towards where the light shines
  float range = 0;
  float attenuation[3]{};
  float falloff = 0, cosHalfTheta = 0, cosHalfPhi = 0;
};

// What the stage reads of the device's state, in the form it uses (lights in camera space, the
// view's normal matrix), made again when the state changes.
struct VertexStageState {
  D3DMATRIX view{}, projection{};
  float viewNormal[9]{};  // row-major, as normalMatrix gives it
  float viewport[4]{};    // x, y, width, height in pixels
  float depthRange[2]{};  // MinZ, MaxZ
  bool lighting = false, specular = false, localViewer = false, normalizeNormals = false;
  // Where each material colour comes from: D3DMCS_MATERIAL, or D3DMCS_COLOR1/COLOR2 (the vertex's
  // diffuse or specular colour, when it has one) with D3DRS_COLORVERTEX on.
  DWORD diffuseSource = D3DMCS_MATERIAL, ambientSource = D3DMCS_MATERIAL;
  DWORD specularSource = D3DMCS_MATERIAL, emissiveSource = D3DMCS_MATERIAL;
  float globalAmbient[3]{};
  int lightCount = 0;
  std::array<StageLight, kMaxLights> lights{};
};

// One draw's vertices to go through the stage.
struct StageInput {
  const FvfLayout* layout;
  const BYTE* data;  // vertex i at data + i * stride
  UINT stride;
  UINT count;
  const D3DMATRIX* world;  // null for pre-transformed vertices
  const D3DMATERIAL9* material;
  int unit;  // texture unit, -1 for none
};

// Processes the draw's vertices into out (count of them); false when none of its primitives can
// show: every vertex lies beyond one side of the clip volume.
bool processVertices(const VertexStageState& stage, const StageInput& input, BatchVertex* out);

}  // namespace kestra
