// Layer-only services of the Direct3D 9 area, for tests and the other layer areas.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

namespace kestra {

// Copies the device's back buffer: width x height ARGB pixels, top row first.
HRESULT readBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& pixels, UINT& width,
                       UINT& height);

// Number of Present calls since the device was created.
uint64_t presentCount(IDirect3DDevice9* device);

}  // namespace kestra
