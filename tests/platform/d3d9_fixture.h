// The Direct3D 9 device tests' fixture: the test device, its whole back buffer as the
// viewport, and pre-transformed rectangles drawn in screen pixels.
#pragma once

#include <d3d9.h>
#include <gtest/gtest.h>

#include "support/test_device.h"

namespace test {

struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

class D3d9Test : public DeviceTest {
 protected:
  void fullViewport() {
    D3DVIEWPORT9 vp{0, 0, 800, 600, 0, 1};
    ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
  }
  // Two screen triangles covering x0..x1, y0..y1 (clockwise on screen).
  void drawRect(float x0, float y0, float x1, float y1, float z, D3DCOLOR colour) {
    ScreenVertex v[6] = {{x0, y0, z, 1, colour}, {x1, y0, z, 1, colour}, {x0, y1, z, 1, colour},
                         {x1, y0, z, 1, colour}, {x1, y1, z, 1, colour}, {x0, y1, z, 1, colour}};
    device_->SetFVF(kScreenFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(ScreenVertex)), D3D_OK);
  }
};

}  // namespace test
