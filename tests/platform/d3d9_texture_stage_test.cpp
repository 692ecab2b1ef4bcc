// The Direct3D 9 device's texture stage 0 and alpha test on real pixels.
#include <d3d9.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "d3d9_fixture.h"

namespace {

using test::D3d9Test;

// Texture stage 0 on real pixels: a pre-transformed quad with a diffuse and a specular colour,
// a one-texel texture and a texture factor, blended by each operation and argument modifier.
class TextureStageTest : public D3d9Test {
 public:
  // In each of the four channels these colours all differ, so an operation that reads the wrong
  // argument gives a wrong byte rather than a lucky match.
  static constexpr D3DCOLOR kTexel = 0x80C04020, kDiffuse = 0x40308050, kSpecular = 0x60102030,
                            kFactor = 0xA0205080;

 protected:
  // The members follow the order Direct3D fixes for the FVF set in drawQuad: position with rhw,
  // diffuse, specular, one pair of texture coordinates. The vertex stride is the size of this
  // struct, so a change here needs the same change in the FVF.
  struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
  };
  void SetUp() override {
    D3d9Test::SetUp();
    // A failure returns from SetUp with texture_ still null. GoogleTest runs TearDown even then,
    // hence the null check there.
    ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr), D3D_OK);
    D3DLOCKED_RECT r;
    // With a single texel there is only one row, so the pitch can be ignored.
    texture_->LockRect(0, &r, nullptr, 0);
    *static_cast<uint32_t*>(r.pBits) = kTexel;
    texture_->UnlockRect(0);
  }
  void TearDown() override {
    if (texture_) texture_->Release();
    D3d9Test::TearDown();
  }
  // Draws the quad over 10..50 on a clear of clearColour and reads it back.
  uint32_t drawQuad(D3DCOLOR clearColour = 0xFF000000) {
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    fullViewport();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, clearColour, 1.0f, 0);
    // Only the colour target is cleared, so depth testing is off to keep old depth values from
    // rejecting the quad.
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
    device_->SetTexture(0, texture_);
    // Two clockwise triangles share the diagonal from (50, 10) to (10, 50). The sampled pixel (30,
    // 30) lies on it, and as all vertices carry the same colours, either triangle gives the same
    // result.
    Vertex v[6] = {{10, 10, 0.5f, 1, kDiffuse, kSpecular, 0, 0}, {50, 10, 0.5f, 1, kDiffuse, kSpecular, 1, 0},
                   {10, 50, 0.5f, 1, kDiffuse, kSpecular, 0, 1}, {50, 10, 0.5f, 1, kDiffuse, kSpecular, 1, 0},
                   {50, 50, 0.5f, 1, kDiffuse, kSpecular, 1, 1}, {10, 50, 0.5f, 1, kDiffuse, kSpecular, 0, 1}};
    device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(Vertex)), D3D_OK);
    // A bound texture is referenced by the device, so unbinding it leaves no such reference behind
    // when TearDown releases it.
    device_->SetTexture(0, nullptr);
    device_->EndScene();
    readBack();
    return pixel(30, 30);
  }
  IDirect3DTexture9* texture_ = nullptr;
};

// Channel shift of 0xAARRGGBB: alpha 24, red 16, green 8, blue 0.
float channel(D3DCOLOR c, int shift) { return float((c >> shift) & 0xFF) / 255.0f; }

// Direct3D's value of an argument for one channel.
float argumentValue(DWORD arg, int shift) {
  D3DCOLOR c = 0;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
    // At stage 0 no earlier stage has produced a result, so the current colour is the diffuse one.
    case D3DTA_CURRENT: c = TextureStageTest::kDiffuse; break;
    case D3DTA_TEXTURE: c = TextureStageTest::kTexel; break;
    case D3DTA_TFACTOR: c = TextureStageTest::kFactor; break;
    case D3DTA_SPECULAR: c = TextureStageTest::kSpecular; break;
  }
  // Replication picks the channel first and the complement is applied after it. The factor's alpha
  // 0xA0 with both modifiers gives 1 - 160/255, about 0.373, in every channel.
  if (arg & D3DTA_ALPHAREPLICATE) shift = 24;
  float v = channel(c, shift);
  return (arg & D3DTA_COMPLEMENT) ? 1.0f - v : v;
}

// Results are left unclamped and may fall outside 0..1; toByte clamps them. Texel minus diffuse
// gives 192 - 48 = 144 in red, but 64 - 128 = -64 in green, which ends as 0.
float operationValue(DWORD op, float a, float b) {
  switch (op) {
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: return a * b;
    case D3DTOP_MODULATE2X: return a * b * 2;
    case D3DTOP_MODULATE4X: return a * b * 4;
    case D3DTOP_ADD: return a + b;
    case D3DTOP_ADDSIGNED: return a + b - 0.5f;
    case D3DTOP_ADDSIGNED2X: return (a + b - 0.5f) * 2;
    case D3DTOP_SUBTRACT: return a - b;
    case D3DTOP_ADDSMOOTH: return a + b - a * b;
  }
  return 0;
}

int toByte(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

TEST_F(TextureStageTest, EachOperationAndModifierBlendsAsDirect3DDoes) {
  struct {
    DWORD op, arg1, arg2;
  } cases[] = {
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
      {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR},
      {D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_ADDSIGNED2X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_SPECULAR},
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE},
      {D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, D3DTA_TEXTURE},
      {D3DTOP_MODULATE, D3DTA_TFACTOR | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE, D3DTA_SPECULAR},
  };
  for (const auto& k : cases) {
    // Colour and alpha get the same operation and arguments, so one formula predicts all four
    // channels. Each case sets all six states and inherits none of them from the case before.
    for (DWORD type : {D3DTSS_COLOROP, D3DTSS_ALPHAOP})
      device_->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(type), k.op);
    for (DWORD type : {D3DTSS_COLORARG1, D3DTSS_ALPHAARG1})
      device_->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(type), k.arg1);
    for (DWORD type : {D3DTSS_COLORARG2, D3DTSS_ALPHAARG2})
      device_->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(type), k.arg2);
    const uint32_t c = drawQuad();
    for (int shift : {24, 16, 8, 0}) {
      // Alpha replication leaves the alpha channel's own value as it is.
      const DWORD a1 = shift == 24 ? k.arg1 & ~DWORD(D3DTA_ALPHAREPLICATE) : k.arg1;
      const DWORD a2 = shift == 24 ? k.arg2 & ~DWORD(D3DTA_ALPHAREPLICATE) : k.arg2;
      // For modulate of texel and current, red is 192 * 48 / 255, about 36.1, so 36 is expected.
      const int expected = toByte(operationValue(k.op, argumentValue(a1, shift), argumentValue(a2, shift)));
      // The margin of 2 leaves room for rounding inside the device's own arithmetic.
      EXPECT_NEAR(int((c >> shift) & 0xFF), expected, 2)
          << "op " << k.op << " args " << k.arg1 << ", " << k.arg2 << " channel shift " << shift;
    }
  }
}

// The steps build on one another: states set for one draw stay in force for the next.
TEST_F(TextureStageTest, DisabledStageAndSpecularSum) {
  // A disabled stage passes the diffuse colour on, alpha included.
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  EXPECT_EQ(drawQuad(), kDiffuse);
  // A disabled alpha operation keeps the diffuse alpha under a colour operation.
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  // Alpha comes from the diffuse colour and the rest from the texel: 0x40C04020.
  EXPECT_EQ(drawQuad(), (kDiffuse & 0xFF000000) | (kTexel & 0x00FFFFFF));
  // The specular colour is added after texturing, to the colour only.
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  const uint32_t c = drawQuad();
  // The sums are 0xD0, 0x60 and 0x50, none of which saturates.
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(int((c >> shift) & 0xFF), toByte(channel(kTexel, shift) + channel(kSpecular, shift)), 1);
  // Had specular alpha been added too, this would be 0xE0 instead of 0x80.
  EXPECT_EQ(c >> 24, kTexel >> 24);
}

TEST_F(TextureStageTest, AlphaTestComparesTheResultAlphaWithTheReference) {
  // The texel's alpha is 128.
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // No arguments are set here: the test relies on Direct3D's default first argument, the texture,
  // for both colour and alpha.
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  struct {
    // The result alpha is the left operand: LESS passes 128 against 129 but not against 128.
    // References on and beside 128 tell strict comparisons from inclusive ones.
    DWORD func, reference;
    bool drawn;
  } cases[] = {
      {D3DCMP_NEVER, 128, false},       {D3DCMP_LESS, 128, false},    {D3DCMP_LESS, 129, true},
      {D3DCMP_EQUAL, 128, true},        {D3DCMP_EQUAL, 127, false},   {D3DCMP_LESSEQUAL, 128, true},
      {D3DCMP_GREATER, 128, false},     {D3DCMP_GREATER, 127, true},  {D3DCMP_NOTEQUAL, 128, false},
      {D3DCMP_NOTEQUAL, 0, true},       {D3DCMP_GREATEREQUAL, 128, true}, {D3DCMP_GREATEREQUAL, 129, false},
      {D3DCMP_ALWAYS, 255, true},
  };
  for (const auto& k : cases) {
    device_->SetRenderState(D3DRS_ALPHAFUNC, k.func);
    device_->SetRenderState(D3DRS_ALPHAREF, k.reference);
    // A rejected quad leaves the blue clear colour, which differs from the texel, so both outcomes
    // can be matched exactly.
    EXPECT_EQ(drawQuad(0xFF0000FF), k.drawn ? kTexel : 0xFF0000FF) << "func " << k.func << " ref " << k.reference;
  }
  // Off, the test lets everything through whatever its comparison says.
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NEVER);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  EXPECT_EQ(drawQuad(0xFF0000FF), kTexel);
}

}  // namespace
