// Layer-only services of the Direct3D 9 area, for tests, benchmarks and the other layer areas.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestra {

// Copies the device's back buffer: width x height ARGB pixels, top row first.
HRESULT readBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& pixels, UINT& width,
                       UINT& height);

// Number of Present calls since the device was created.
uint64_t presentCount(IDirect3DDevice9* device);

// Waits until the device's GL work so far is done (for benchmarks that time whole frames).
void finishDevice(IDirect3DDevice9* device);

// Draw calls since the device was created: those the programs made, and those sent to GL.
struct DrawCounts {
  uint64_t direct3d = 0;
  uint64_t gl = 0;
};
DrawCounts drawCounts(IDirect3DDevice9* device);

// With merging off, every draw goes to GL on its own (it is on from the start): tests render
// the same scene both ways and compare the pixels.
void setDrawMerging(IDirect3DDevice9* device, bool merge);

// Whether the device draws straight into its window's back buffer (the window has the back
// buffer's size) rather than into an off-screen one that Present scales into the window.
// KESTRA_BACK_BUFFER=offscreen keeps it off-screen always.
bool drawsIntoWindow(IDirect3DDevice9* device);

// The GL profile the device draws with (KESTRA_GL) and what its driver gives of what Direct3D
// has: the window's own buffer (clip control), D3DFILL_WIREFRAME and D3DFILL_POINT, and
// D3DTADDRESS_BORDER; without one the device draws something else and reports it once.
struct GlProfileTraits {
  const char* name = "";  // "OpenGL 3.3 core", "OpenGL ES 3.0"
  bool clipControl = false, fillModes = false, borderAddressing = false;
};
GlProfileTraits glProfileTraits(IDirect3DDevice9* device);

// The device's pipeline variants: those made so far (compiled and linked), and how many of
// them its warm-up made from the variant cache of earlier runs, before the first scene.
struct VariantCounts {
  size_t made = 0;
  size_t warmed = 0;
};
VariantCounts variantCounts(IDirect3DDevice9* device);

}  // namespace kestra
