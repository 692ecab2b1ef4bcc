// The game's frame composition and playfield camera on real pixels.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include "play/player_ship.h"
#include "render/frame.h"
#include "shell/game_globals.h"
#include "support/test_device.h"
#include "support/test_game.h"

namespace {

class FrameTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    test::DeviceTest::SetUp();
    globals.device = device_;
  }
  void TearDown() override {
    globals.device = nullptr;
    test::DeviceTest::TearDown();
  }
};

TEST_F(FrameTest, AnEmptyFrameShowsTwoBlueBandsAroundABlackPlayfield) {
  test::TestGame game(device_);  // no models, no stars in view yet: nothing to draw
  game.renderFrame();
  readBack();
  for (int y : {0, 299, 599}) {
    for (int x : {0, 99, 700, 799}) EXPECT_EQ(pixel(x, y), 0xFF000028u) << x << "," << y;
    for (int x : {100, 400, 699}) EXPECT_EQ(pixel(x, y), 0xFF000000u) << x << "," << y;
  }
}

TEST_F(FrameTest, BackBufferSizeIsTheDevicesBackBuffer) {
  BackBufferSize size = backBufferSize(device_);
  EXPECT_EQ(size.width, 800u);
  EXPECT_EQ(size.height, 600u);
}

TEST_F(FrameTest, PassesSetTheirStates) {
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  setup2DPass();
  DWORD v;
  device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, TRUE);
  device_->GetSamplerState(0, D3DSAMP_MIPFILTER, &v);
  EXPECT_EQ(v, DWORD(D3DTEXF_POINT));
  setup3DPass();
  D3DVIEWPORT9 vp;
  device_->GetViewport(&vp);
  EXPECT_EQ(vp.X, 100u);
  EXPECT_EQ(vp.Width, 600u);
  EXPECT_EQ(vp.Height, 600u);
  device_->GetRenderState(D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, DWORD(D3DCULL_CCW));
  device_->GetRenderState(D3DRS_AMBIENT, &v);
  EXPECT_EQ(v, 0x006F6F6Fu);
  device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, TRUE);  // the 2D pass's blending stays on for the 3D pass
  device_->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
  EXPECT_EQ(v, DWORD(D3DTEXF_LINEAR));
  D3DLIGHT9 light;
  device_->GetLight(0, &light);
  EXPECT_NEAR(light.Direction.x, -0.57735f, 1e-5f);
  BOOL enabled = FALSE;
  device_->GetLightEnable(0, &enabled);
  EXPECT_TRUE(enabled);
  device_->EndScene();
}

TEST_F(FrameTest, WorldPointsLandOnPixel100Plus8xAnd6y) {
  struct CVertex {
    float x, y, z;
    D3DCOLOR colour;
  };
  struct {
    float x, y;
  } cases[] = {{0, 0}, {10, 20}, {37.5f, 50}, {74, 99}};
  for (const auto& k : cases) {
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    setup2DPass();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000028, 1.0f, 0);
    setup3DPass();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    const float x0 = k.x, y0 = k.y, x1 = k.x + 1, y1 = k.y + 1;
    CVertex quad[6] = {{x0, y0, 0, 0xFFFFFFFF}, {x1, y0, 0, 0xFFFFFFFF}, {x0, y1, 0, 0xFFFFFFFF},
                       {x1, y0, 0, 0xFFFFFFFF}, {x1, y1, 0, 0xFFFFFFFF}, {x0, y1, 0, 0xFFFFFFFF}};
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(CVertex)), D3D_OK);
    device_->EndScene();
    readBack();
    int px = int(100 + 8 * k.x), py = int(6 * k.y);
    // The unit square covers exactly 8 x 6 pixels from (px, py).
    EXPECT_EQ(rgb(px, py), 0xFFFFFFu) << k.x << "," << k.y;
    EXPECT_EQ(rgb(px + 7, py + 5), 0xFFFFFFu) << k.x << "," << k.y;
    if (px + 8 < 700) {
      EXPECT_NE(rgb(px + 8, py), 0xFFFFFFu) << k.x << "," << k.y;
    }
    if (py + 6 < 600) {
      EXPECT_NE(rgb(px, py + 6), 0xFFFFFFu) << k.x << "," << k.y;
    }
    if (px > 100) {
      EXPECT_NE(rgb(px - 1, py), 0xFFFFFFu) << k.x << "," << k.y;
    }
    if (py > 0) {
      EXPECT_NE(rgb(px, py - 1), 0xFFFFFFu) << k.x << "," << k.y;
    }
  }
}

}  // namespace
