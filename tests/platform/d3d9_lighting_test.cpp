// The Direct3D 9 device's fixed-function lighting on real pixels: the lit colour of a square
// under the game's light and camera, point and spot lights, specular and translucent materials.
#include <d3d9.h>
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "d3d9_fixture.h"
#include "support/scene_setup.h"

namespace {

using test::D3d9Test;
using test::blue;
using test::green;
using test::red;

struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

// The light and camera of the game's 3D pass, with a lit square facing the viewer.
class LightingTest : public D3d9Test {
 protected:
  void SetUp() override {
    D3d9Test::SetUp();
    test::useGameCamera(device_);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    D3DXVECTOR3 direction(-1, -1, -1);
    D3DXVec3Normalize(static_cast<D3DXVECTOR3*>(&light.Direction), &direction);
    light.Range = 1000;
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, 0x006F6F6F);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  // A square from world (10, 10) to (20, 20), pixels 180..260 x 60..120 in the playfield's
  // viewport, with its normal towards the viewer (+z).
  void drawSquare(float normalLength = 1.0f) {
    D3DVIEWPORT9 playfield{100, 0, 600, 600, 0, 1};
    device_->SetViewport(&playfield);
    LitVertex v[6] = {{10, 10, 0, 0, 0, normalLength}, {20, 10, 0, 0, 0, normalLength},
                      {10, 20, 0, 0, 0, normalLength}, {20, 10, 0, 0, 0, normalLength},
                      {20, 20, 0, 0, 0, normalLength}, {10, 20, 0, 0, 0, normalLength}};
    device_->SetFVF(kLitFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(LitVertex)), D3D_OK);
  }
  // A frame of the square alone on black; the colour of its pixel (220, 90), world (15, 15).
  uint32_t squareCentre(float normalLength = 1.0f) {
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    fullViewport();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    drawSquare(normalLength);
    device_->EndScene();
    readBack();
    return pixel(100 + 8 * 15, 6 * 15);
  }
};

TEST_F(LightingTest, LitColourFollowsTheFixedFunctionEquation) {
  // colour = Ca * ambient + Cd * (N . L), with N . L = 1/sqrt(3) for this light.
  const float nl = 1.0f / std::sqrt(3.0f), ambient = 111.0f / 255.0f;
  struct {
    D3DCOLORVALUE diffuse, ambientColour, emissive;
    float normalLength;
    bool normalize;
  } cases[] = {
      {{0.5f, 0.25f, 1.0f, 1}, {0.5f, 0.25f, 1.0f, 1}, {0, 0, 0, 0}, 1, false},
      {{0.2f, 0.6f, 0.4f, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, 1, false},
      {{0.2f, 0.3f, 0.1f, 1}, {0.2f, 0.3f, 0.1f, 1}, {0.1f, 0.0f, 0.3f, 0}, 1, false},
      {{0.3f, 0.3f, 0.3f, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, 0.5f, false},  // short normal: dimmer
      {{0.3f, 0.3f, 0.3f, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, 0.5f, true},   // unless normalised
  };
  for (const auto& k : cases) {
    D3DMATERIAL9 material{};
    material.Diffuse = k.diffuse;
    material.Ambient = k.ambientColour;
    material.Emissive = k.emissive;
    device_->SetMaterial(&material);
    device_->SetRenderState(D3DRS_NORMALIZENORMALS, k.normalize);
    const uint32_t c = squareCentre(k.normalLength);
    float scale = k.normalize ? 1.0f : k.normalLength;
    auto expected = [&](float cd, float ca, float ce) {
      return std::lround(std::fmin(1.0f, ce + ca * ambient + cd * nl * scale) * 255.0f);
    };
    EXPECT_NEAR(red(c), expected(k.diffuse.r, k.ambientColour.r, k.emissive.r), 2);
    EXPECT_NEAR(green(c), expected(k.diffuse.g, k.ambientColour.g, k.emissive.g), 2);
    EXPECT_NEAR(blue(c), expected(k.diffuse.b, k.ambientColour.b, k.emissive.b), 2);
  }
}

// Point and spot lights over the square, from (15, 15, 10) above its centre: the square's
// vertices (20, 10) and (10, 20) lie at one distance from the light, and pixel (220, 90) on
// their shared edge takes exactly their colour. Expected values from Direct3D's equations.
TEST_F(LightingTest, PointAndSpotLightsAttenuateByDistanceAndCone) {
  const float pi = 3.14159265f;
  const float dist = std::sqrt(150.0f), nl = 10.0f / dist;  // to vertex (20, 10, 0), normal +z
  struct {
    D3DLIGHTTYPE type;
    float range, theta, phi;
    bool secondLight;  // a dim directional light straight at the square as well
    float factor;      // expected sum of atten * spot * N.L over the lights
  } cases[] = {
      {D3DLIGHT_POINT, 100, 0, 0, false, nl / (0.5f + 0.02f * dist)},
      {D3DLIGHT_POINT, 10, 0, 0, false, 0},  // out of range
      {D3DLIGHT_POINT, 10, 0, 0, true, 0.25f},
      {D3DLIGHT_SPOT, 100, 40 * pi / 180, 90 * pi / 180, false,
       nl / (0.5f + 0.02f * dist) * (nl - std::cos(45 * pi / 180)) / (std::cos(20 * pi / 180) - std::cos(45 * pi / 180))},
      {D3DLIGHT_SPOT, 100, 80 * pi / 180, 100 * pi / 180, false, nl / (0.5f + 0.02f * dist)},  // in the inner cone
      {D3DLIGHT_SPOT, 100, 40 * pi / 180, 60 * pi / 180, true, 0.25f},  // outside the cone
  };
  D3DMATERIAL9 material{};
  material.Diffuse = {0.5f, 0.35f, 0.2f, 1};
  device_->SetMaterial(&material);
  device_->SetRenderState(D3DRS_AMBIENT, 0);
  for (const auto& k : cases) {
    D3DLIGHT9 light{};
    light.Type = k.type;
    light.Diffuse = {1, 1, 1, 0};
    light.Position = {15, 15, 10};
    light.Direction = {0, 0, -1};
    light.Range = k.range;
    light.Attenuation0 = 0.5f;
    light.Attenuation1 = 0.02f;
    light.Theta = k.theta;
    light.Phi = k.phi;
    light.Falloff = 1;
    device_->SetLight(0, &light);
    D3DLIGHT9 second{};
    second.Type = D3DLIGHT_DIRECTIONAL;
    second.Diffuse = {0.25f, 0.25f, 0.25f, 0};
    second.Direction = {0, 0, -1};
    device_->SetLight(1, &second);
    device_->LightEnable(1, k.secondLight);
    const uint32_t c = squareCentre();
    auto expected = [&](float cd) { return std::lround(std::fmin(1.0f, cd * k.factor) * 255.0f); };
    EXPECT_NEAR(red(c), expected(0.5f), 2) << "light type " << k.type << " range " << k.range << " phi " << k.phi;
    EXPECT_NEAR(green(c), expected(0.35f), 2) << "light type " << k.type;
    EXPECT_NEAR(blue(c), expected(0.2f), 2) << "light type " << k.type;
  }
}

TEST_F(LightingTest, SpecularIsAddedOnlyWhenEnabled) {
  D3DLIGHT9 light;
  device_->GetLight(0, &light);
  light.Specular = {1, 1, 1, 0};
  device_->SetLight(0, &light);
  D3DMATERIAL9 material{};
  material.Diffuse = {0.2f, 0.2f, 0.2f, 1};
  material.Specular = {0.5f, 0.5f, 0.5f, 1};
  material.Power = 1.0f;
  device_->SetMaterial(&material);
  int greens[2];
  for (int enable = 0; enable < 2; ++enable) {
    device_->SetRenderState(D3DRS_SPECULARENABLE, enable);
    greens[enable] = green(squareCentre());
  }
  EXPECT_NEAR(greens[0], std::lround(0.2f / std::sqrt(3.0f) * 255), 2);
  EXPECT_GT(greens[1], greens[0] + 40);  // (N.H)^1 * 0.5 is well above zero here
}

TEST_F(LightingTest, TranslucentMaterialBlendsOverTheBackground) {
  D3DMATERIAL9 material{};
  material.Diffuse = {0, 0, 0, 0.3f};
  material.Emissive = {1, 1, 1, 0};
  device_->SetMaterial(&material);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fullViewport();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
  drawSquare();
  device_->EndScene();
  readBack();
  uint32_t c = pixel(220, 90);
  EXPECT_NEAR(red(c), 77, 2);   // white * 0.3
  EXPECT_NEAR(blue(c), 255, 2);  // 0.3 + blue * 0.7
}

}  // namespace
