// What the GL profiles draw differently (KESTRA_GL): fill modes and border addressing, which
// OpenGL ES 3.0 has only through extensions. Where the profile has them they are drawn as
// Direct3D draws them; where it lacks them the device draws solid triangles and clamps, and
// ValidateDevice fails with the code that names the state.
#include <d3d9.h>
#include <gtest/gtest.h>
#include <kestra/d3d9_layer.h>

#include <cstdint>
#include <string>

#include "d3d9_fixture.h"

namespace {

using test::D3d9Test;

constexpr D3DCOLOR kBackground = 0xFF202020, kColour = 0xFF30C050;

struct FillCase {
  DWORD mode;
  const char* what;
  bool edgeMiddleLit;  // the middle of the square's top edge
};
const FillCase kFillCases[] = {{D3DFILL_WIREFRAME, "wireframe", true}, {D3DFILL_POINT, "point", false}};

class FillModeTest : public D3d9Test {
 protected:
  // The square (100, 100)-(300, 300) drawn in the fill mode; the pixels read back.
  void drawSquare(DWORD mode) {
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    fullViewport();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_FILLMODE, mode);
    drawRect(100, 100, 300, 300, 0.5f, kColour);
    device_->EndScene();
    readBack();
  }
  // Whether a pixel of rows y-2..y+2 at column x has the square's colour (a line or a point
  // lands on one of the rows next to a vertex's pixel centre).
  bool litNear(int x, int y) const {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (pixel(x + dx, y + dy) == kColour) return true;
    return false;
  }
};

TEST_F(FillModeTest, WireframeAndPointDrawTheEdgesAndTheVerticesOnly) {
  const kestra::GlProfileTraits profile = kestra::glProfileTraits(device_);
  if (!profile.fillModes)
    GTEST_SKIP() << profile.name << " here has no polygon modes (no GL_NV_polygon_mode): wireframe and point "
                 << "fill draw solid triangles, as the next test checks";
  for (const FillCase& c : kFillCases) {
    SCOPED_TRACE(c.what);
    drawSquare(c.mode);
    EXPECT_EQ(pixel(150, 150), kBackground) << "inside a triangle";
    EXPECT_TRUE(litNear(100, 100)) << "the first vertex";
    EXPECT_EQ(litNear(200, 100), c.edgeMiddleLit) << "the middle of the top edge";
    DWORD passes = 0;
    EXPECT_EQ(device_->ValidateDevice(&passes), D3D_OK);
  }
}

TEST_F(FillModeTest, WithoutPolygonModesEveryFillModeDrawsSolidAndFailsValidation) {
  const kestra::GlProfileTraits profile = kestra::glProfileTraits(device_);
  if (profile.fillModes) GTEST_SKIP() << profile.name << " draws the fill modes (the test before checks them)";
  for (const FillCase& c : kFillCases) {
    SCOPED_TRACE(c.what);
    drawSquare(c.mode);
    EXPECT_EQ(pixel(150, 150), kColour) << "inside a triangle";
    EXPECT_EQ(pixel(250, 250), kColour) << "inside the other triangle";
    DWORD passes = 7;
    EXPECT_EQ(device_->ValidateDevice(&passes), D3DERR_CONFLICTINGRENDERSTATE);
    EXPECT_EQ(passes, 7u);
  }
  device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  DWORD passes = 0;
  EXPECT_EQ(device_->ValidateDevice(&passes), D3D_OK);
}

struct TexturedVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};

// A white 4x4 texture over the square (100, 100)-(400, 400) with coordinates -1..2: its middle
// third samples the texture, the rest the border colour (Direct3D's default, 0) or, clamped, the
// edge's texels.
void drawBorderedSquare(IDirect3DDevice9* device, IDirect3DTexture9* texture) {
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  D3DVIEWPORT9 vp{0, 0, 800, 600, 0, 1};
  device->SetViewport(&vp);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetTexture(0, texture);
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
  device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
  const TexturedVertex v[6] = {{100, 100, 0.5f, 1, 0xFFFFFFFF, -1, -1}, {400, 100, 0.5f, 1, 0xFFFFFFFF, 2, -1},
                               {100, 400, 0.5f, 1, 0xFFFFFFFF, -1, 2},  {400, 100, 0.5f, 1, 0xFFFFFFFF, 2, -1},
                               {400, 400, 0.5f, 1, 0xFFFFFFFF, 2, 2},   {100, 400, 0.5f, 1, 0xFFFFFFFF, -1, 2}};
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TexturedVertex)), D3D_OK);
  device->EndScene();
}

TEST_F(D3d9Test, BorderAddressingSamplesTheBorderColourOutsideTheTexture) {
  const kestra::GlProfileTraits profile = kestra::glProfileTraits(device_);
  if (!profile.borderAddressing)
    GTEST_SKIP() << profile.name << " here has no border clamp (WebGL 2 has none): border addressing clamps "
                 << "to the edge and is reported";
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(locked.pBits)[i] = 0xFFFFFFFF;
  texture->UnlockRect(0);
  drawBorderedSquare(device_, texture);
  readBack();
  EXPECT_EQ(pixel(250, 250), 0xFFFFFFFFu) << "inside the texture";
  EXPECT_EQ(rgb(120, 250), 0u) << "left of the texture: the border colour";
  EXPECT_EQ(rgb(250, 380), 0u) << "below the texture: the border colour";
  DWORD passes = 0;
  EXPECT_EQ(device_->ValidateDevice(&passes), D3D_OK);
  device_->SetTexture(0, nullptr);
  texture->Release();
}

}  // namespace
