// Every piece of device state the programs can set, with Direct3D 9's documented defaults.
#pragma once

#include <d3d9.h>

#include <array>

#include "ffp_program.h"

namespace kestra {

constexpr int kRenderStateCount = 256;
constexpr int kStageStateCount = 33;
constexpr int kSamplerStateCount = 14;
constexpr int kStages = 8;

// What changed since the last draw.
enum DirtyBit : unsigned {
  kDirtyTransforms = 1u << 0,
  kDirtyLights = 1u << 1,
  kDirtyMaterial = 1u << 2,
  kDirtyRaster = 1u << 3,   // cull, depth, blend, colour mask
  kDirtyShading = 1u << 4,  // lighting switches, stage 0 operations, point size, alpha test
  kDirtyTexture = 1u << 5,  // texture and sampler of stage 0
  kDirtyViewport = 1u << 6,
  kDirtyAll = 0x7Fu,
};

struct DeviceState {
  std::array<DWORD, kRenderStateCount> renderStates{};
  std::array<std::array<DWORD, kStageStateCount>, kStages> stageStates{};
  std::array<std::array<DWORD, kSamplerStateCount>, kStages> samplerStates{};
  D3DMATRIX world{}, view{}, projection{};
  std::array<D3DLIGHT9, kMaxLights> lights{};
  std::array<bool, kMaxLights> lightEnabled{};
  D3DMATERIAL9 material{};
  D3DVIEWPORT9 viewport{};
  std::array<IDirect3DBaseTexture9*, kStages> textures{};
  DWORD fvf = 0;
  IDirect3DVertexBuffer9* streamBuffer = nullptr;
  UINT streamOffset = 0;
  UINT streamStride = 0;
  unsigned dirty = kDirtyAll;

  // Direct3D 9's initial state for a device whose back buffer is width x height.
  void reset(UINT width, UINT height, bool autoDepthStencil);
};

}  // namespace kestra
