// Lights on the device: kept under any index, refused when they attenuate by a negative amount,
// and at most eight of the enabled ones drawn, each holding the place it took when enabled.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include "support/scene_setup.h"
#include "support/test_device.h"

namespace {

using test::facingLight;

D3DLIGHT9 pointLight(float range) {
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {1, 1, 1, 1};
  light.Range = range;
  light.Attenuation0 = 1;
  return light;
}

class LightsTest : public test::DeviceTest {
 protected:
  // The colour of a white square lit by the enabled lights alone, facing the viewer, at the
  // centre of the screen.
  uint32_t litSquare() {
    struct Vertex {
      float x, y, z, nx, ny, nz;
    } square[4] = {{-1, -1, 0.5f, 0, 0, -1}, {-1, 1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}};
    test::useFlatCamera(device_);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_AMBIENT, 0);
    D3DMATERIAL9 material{};
    material.Diffuse = {1, 1, 1, 1};
    device_->SetMaterial(&material);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof square[0]), D3D_OK);
    device_->EndScene();
    readBack();
    return rgb(400, 300);
  }
};

TEST_F(LightsTest, LightsAreKeptUnderAnyIndexAndReadBackOnlyOnceSetOrSwitched) {
  for (DWORD index : {0u, 7u, 8u, 9u, 1000u, 0xFFFFFFFFu}) {
    const D3DLIGHT9 light = pointLight(float(index % 1000) + 0.5f);
    EXPECT_EQ(device_->SetLight(index, &light), D3D_OK) << index;
    D3DLIGHT9 back{};
    EXPECT_EQ(device_->GetLight(index, &back), D3D_OK) << index;
    EXPECT_EQ(back.Range, light.Range) << index;
    BOOL enabled = 77;
    EXPECT_EQ(device_->GetLightEnable(index, &enabled), D3D_OK) << index;
    EXPECT_EQ(enabled, FALSE) << index;
    EXPECT_EQ(device_->LightEnable(index, TRUE), D3D_OK) << index;
    // Direct3D's non-zero value for an enabled light is 128, not TRUE.
    EXPECT_EQ(device_->GetLightEnable(index, &enabled), D3D_OK) << index;
    EXPECT_EQ(enabled, 128) << index;
  }
  // An index never set or switched has nothing to read; switching one gives Direct3D's default
  // light, white and directional along +z.
  D3DLIGHT9 back{};
  BOOL enabled = 77;
  EXPECT_EQ(device_->GetLight(500, &back), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->GetLightEnable(500, &enabled), D3DERR_INVALIDCALL);
  EXPECT_EQ(enabled, 77);
  EXPECT_EQ(device_->LightEnable(500, FALSE), D3D_OK);
  ASSERT_EQ(device_->GetLight(500, &back), D3D_OK);
  EXPECT_EQ(back.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(back.Diffuse.r, 1.0f);
  EXPECT_EQ(back.Diffuse.a, 0.0f);
  EXPECT_EQ(back.Direction.z, 1.0f);
  EXPECT_EQ(device_->SetLight(3, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->GetLightEnable(3, nullptr), D3DERR_INVALIDCALL);
}

// Direct3D refuses a negative attenuation of a point or spot light and keeps the light it had;
// a directional light's attenuation and every range are taken as given.
TEST_F(LightsTest, ANegativeAttenuationRefusesALightThatAttenuates) {
  const struct {
    const char* name;
    D3DLIGHTTYPE type;
    float D3DLIGHT9::*field;
    float value;
    HRESULT code;
  } cases[] = {
      {"point, constant -1", D3DLIGHT_POINT, &D3DLIGHT9::Attenuation0, -1, D3DERR_INVALIDCALL},
      {"point, linear -1", D3DLIGHT_POINT, &D3DLIGHT9::Attenuation1, -1, D3DERR_INVALIDCALL},
      {"point, quadratic -1e-30", D3DLIGHT_POINT, &D3DLIGHT9::Attenuation2, -1e-30f, D3DERR_INVALIDCALL},
      {"spot, linear -1", D3DLIGHT_SPOT, &D3DLIGHT9::Attenuation1, -1, D3DERR_INVALIDCALL},
      {"point, constant -0", D3DLIGHT_POINT, &D3DLIGHT9::Attenuation0, -0.0f, D3D_OK},
      {"directional, constant -1", D3DLIGHT_DIRECTIONAL, &D3DLIGHT9::Attenuation0, -1, D3D_OK},
      {"point, range -1", D3DLIGHT_POINT, &D3DLIGHT9::Range, -1, D3D_OK},
      {"point, range 2e19", D3DLIGHT_POINT, &D3DLIGHT9::Range, 2e19f, D3D_OK},
  };
  for (const auto& c : cases) {
    const D3DLIGHT9 before = pointLight(3);
    ASSERT_EQ(device_->SetLight(1, &before), D3D_OK);
    D3DLIGHT9 light = pointLight(10);
    light.Type = c.type;
    light.Direction = {0, 0, 1};
    light.Phi = 1;
    light.*c.field = c.value;
    EXPECT_EQ(device_->SetLight(1, &light), c.code) << c.name;
    D3DLIGHT9 back{};
    device_->GetLight(1, &back);
    EXPECT_EQ(back.*c.field, c.code == D3D_OK ? c.value : before.*c.field) << c.name;
  }
}

// Eight lights are drawn at once (the device's MaxActiveLights). A light enabled while all eight
// places are taken stays enabled but unlit, even when a place frees later, until it is enabled
// again; one enabled while a place is free is drawn.
TEST_F(LightsTest, ALightEnabledBeyondTheEighthIsNotDrawn) {
  device_->SetRenderState(D3DRS_LIGHTING, TRUE);
  const D3DLIGHT9 dark = facingLight(0, 0, 0), red = facingLight(1, 0, 0), green = facingLight(0, 1, 0);
  for (DWORD i = 0; i < 8; ++i) {
    device_->SetLight(i, &dark);
    device_->LightEnable(i, TRUE);
  }
  device_->SetLight(8, &red);
  EXPECT_EQ(device_->LightEnable(8, TRUE), D3D_OK);
  BOOL enabled = FALSE;
  device_->GetLightEnable(8, &enabled);
  EXPECT_EQ(enabled, 128);
  EXPECT_EQ(litSquare(), 0x000000u) << "the ninth light enabled";
  device_->LightEnable(0, FALSE);
  EXPECT_EQ(litSquare(), 0x000000u) << "a place freed after the ninth was enabled";
  device_->SetLight(0, &green);
  device_->LightEnable(0, TRUE);
  EXPECT_EQ(litSquare(), 0x00FF00u) << "a light enabled into the free place";
  device_->LightEnable(1, FALSE);
  EXPECT_EQ(device_->LightEnable(8, TRUE), D3D_OK);
  EXPECT_EQ(litSquare(), 0xFFFF00u) << "the ninth enabled again with a place free";

  // The first enabled keeps its place whatever its index.
  for (DWORD i = 0; i < 9; ++i) device_->LightEnable(i, FALSE);
  device_->SetLight(100, &red);
  device_->LightEnable(100, TRUE);
  for (DWORD i = 0; i < 8; ++i) device_->SetLight(i, &dark), device_->LightEnable(i, TRUE);
  EXPECT_EQ(litSquare(), 0xFF0000u) << "a light of index 100 enabled first";
}

}  // namespace
