// Every piece of device state the programs can set, with Direct3D 9's documented defaults.
#pragma once

#include <d3d9.h>

#include <array>
#include <map>
#include <optional>

#include "ffp_program.h"

namespace kestra {

constexpr int kRenderStateCount = 256;
constexpr int kStageStateCount = 33;
constexpr int kSamplerStateCount = 14;
constexpr int kStages = 8;

// Groups of state that changed since they last went to GL or to the vertex stage. A draw sends
// only the dirty groups; those GL reads end the batch of merged draws before they change, while
// lighting, lights and transforms only change how later vertices are processed. The world
// transform, the material and the stage 0 texture are not here: they travel with each draw.
enum DirtyBit : unsigned {
  kDirtyRaster = 1u << 0,         // cull mode, fill mode, colour write mask
  kDirtyDepth = 1u << 1,          // depth test, depth write, depth function
  kDirtyBlend = 1u << 2,          // blending switch, factors and operation
  kDirtyLighting = 1u << 3,       // lighting switches, global ambient, material sources
  kDirtyLights = 1u << 4,         // the lights and their switches
  kDirtyViewTransform = 1u << 5,  // view and projection
  kDirtyStage = 1u << 6,          // stage 0 operations, texture factor, alpha test, point size
  kDirtySampler = 1u << 7,        // sampler 0 filters and addressing
  kDirtyViewport = 1u << 8,
  kDirtyAll = (1u << 9) - 1,
};

// A light the program set or switched: Direct3D keeps lights under any index.
struct StoredLight {
  D3DLIGHT9 light{};
  bool enabled = false;
};

struct DeviceState {
  std::array<DWORD, kRenderStateCount> renderStates{};
  std::array<std::array<DWORD, kStageStateCount>, kStages> stageStates{};
  std::array<std::array<DWORD, kSamplerStateCount>, kStages> samplerStates{};
  D3DMATRIX world{}, view{}, projection{};
  std::map<DWORD, StoredLight> lights;
  // The enabled lights that are drawn, at most kMaxLights (the device's MaxActiveLights): a
  // light takes a free place when it is enabled and keeps it until it is disabled; one enabled
  // while every place is taken stays enabled and unlit until it is enabled again with a place
  // free, as in Direct3D.
  std::array<std::optional<DWORD>, kMaxLights> activeLights{};
  D3DMATERIAL9 material{};
  D3DVIEWPORT9 viewport{};
  std::array<IDirect3DBaseTexture9*, kStages> textures{};
  DWORD fvf = 0;
  IDirect3DVertexBuffer9* streamBuffer = nullptr;
  IDirect3DIndexBuffer9* indexBuffer = nullptr;
  UINT streamOffset = 0;
  UINT streamStride = 0;
  unsigned dirty = kDirtyAll;

  // Direct3D 9's initial state for a device whose back buffer is width x height.
  void reset(UINT width, UINT height, bool autoDepthStencil);
};

}  // namespace kestra
