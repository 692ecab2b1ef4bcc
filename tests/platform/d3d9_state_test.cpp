// The Direct3D 9 device's state: the documented defaults, errors of scenes and arguments, the
// values it accepts but draws as something else, and read-only locks of its resources.
#include <d3d9.h>
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <kestra/d3d9_layer.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "d3d9_fixture.h"

namespace {

using test::D3d9Test;
using test::kScreenFvf;
using test::ScreenVertex;

DWORD bits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

TEST_F(D3d9Test, RenderStatesStartAtTheirDocumentedDefaults) {
  struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } renderStates[] = {
      {D3DRS_ZENABLE, D3DZB_TRUE},  // an automatic depth buffer was asked for
      {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
      {D3DRS_ZWRITEENABLE, TRUE},
      {D3DRS_ALPHATESTENABLE, FALSE},
      {D3DRS_SRCBLEND, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
      {D3DRS_DITHERENABLE, FALSE},
      {D3DRS_ALPHABLENDENABLE, FALSE},
      {D3DRS_SPECULARENABLE, FALSE},
      {D3DRS_LIGHTING, TRUE},
      {D3DRS_AMBIENT, 0},
      {D3DRS_COLORVERTEX, TRUE},
      {D3DRS_LOCALVIEWER, TRUE},
      {D3DRS_NORMALIZENORMALS, FALSE},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
      {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_POINTSIZE, bits(1.0f)},
      {D3DRS_COLORWRITEENABLE, 0xF},
      {D3DRS_BLENDOP, D3DBLENDOP_ADD},
      {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
  };
  for (const auto& k : renderStates) {
    DWORD value = 0xDEADBEEF;
    ASSERT_EQ(device_->GetRenderState(k.state, &value), D3D_OK);
    EXPECT_EQ(value, k.value) << "render state " << k.state;
  }
  struct {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
  } stageStates[] = {
      {0, D3DTSS_COLOROP, D3DTOP_MODULATE},     {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
      {0, D3DTSS_COLORARG2, D3DTA_CURRENT},     {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
      {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},     {0, D3DTSS_ALPHAARG2, D3DTA_CURRENT},
      {1, D3DTSS_COLOROP, D3DTOP_DISABLE},      {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
      {1, D3DTSS_TEXCOORDINDEX, 1},
  };
  for (const auto& k : stageStates) {
    DWORD value = 0xDEADBEEF;
    ASSERT_EQ(device_->GetTextureStageState(k.stage, k.type, &value), D3D_OK);
    EXPECT_EQ(value, k.value) << "stage " << k.stage << " state " << k.type;
  }
  for (auto [type, value] : {std::pair{D3DSAMP_MAGFILTER, DWORD(D3DTEXF_POINT)},
                             std::pair{D3DSAMP_MINFILTER, DWORD(D3DTEXF_POINT)},
                             std::pair{D3DSAMP_MIPFILTER, DWORD(D3DTEXF_NONE)},
                             std::pair{D3DSAMP_ADDRESSU, DWORD(D3DTADDRESS_WRAP)}}) {
    DWORD v = 0xDEADBEEF;
    ASSERT_EQ(device_->GetSamplerState(0, type, &v), D3D_OK);
    EXPECT_EQ(v, value) << "sampler state " << type;
  }
  D3DVIEWPORT9 vp;
  ASSERT_EQ(device_->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.Width, 800u);
  EXPECT_EQ(vp.Height, 600u);
  D3DMATRIX world;
  ASSERT_EQ(device_->GetTransform(D3DTS_WORLD, &world), D3D_OK);
  EXPECT_EQ(world._11, 1.0f);
  EXPECT_EQ(world._41, 0.0f);
}

TEST_F(D3d9Test, SceneAndArgumentErrorsAreReported) {
  ScreenVertex v{1, 1, 0, 1, 0xFFFFFFFF};
  device_->SetFVF(kScreenFvf);
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof v), D3DERR_INVALIDCALL);  // no scene
  EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  D3DVIEWPORT9 tooWide{100, 0, 800, 600, 0, 1};
  EXPECT_EQ(device_->SetViewport(&tooWide), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1, 0), D3DERR_INVALIDCALL);
  uint16_t badIndex[3] = {0, 1, 7};
  ScreenVertex three[3] = {v, v, v};
  EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, badIndex, D3DFMT_INDEX16, three,
                                            sizeof v),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->EndScene(), D3D_OK);
  IDirect3DSurface9* surface = nullptr;
  EXPECT_EQ(device_->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &surface), D3DERR_INVALIDCALL);
  EXPECT_EQ(surface, nullptr);
}

// Values Direct3D accepts and the device draws as something else: the call succeeds as in
// Direct3D, the draw says once on the error stream what it draws instead, and ValidateDevice
// names the value until it is set back.
TEST_F(D3d9Test, ValuesTheDeviceDoesNotDrawAreReportedOnceAndFailValidation) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  device_->SetTexture(0, texture);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  DWORD passes = 0;
  EXPECT_EQ(device_->ValidateDevice(&passes), D3D_OK);
  EXPECT_EQ(passes, 1u);
  EXPECT_EQ(device_->ValidateDevice(nullptr), D3DERR_INVALIDCALL);
  // Direct3D refuses a stage it does not have.
  EXPECT_EQ(device_->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_MODULATE), D3DERR_INVALIDCALL);

  enum Kind { render, stage0, stage1, sampler0 };
  struct Row {
    Kind kind;
    DWORD type, value;
    HRESULT code;
    const char* line;
  };
  const Row rows[] = {
      {render, D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR, D3DERR_UNSUPPORTEDFACTORVALUE,
       "kestra: D3DBLEND_BLENDFACTOR is not implemented; drawing with ONE"},
      {render, D3DRS_DESTBLEND, 99, D3DERR_UNSUPPORTEDFACTORVALUE,
       "kestra: blend factor 99 is not implemented; drawing with ONE"},
      {render, D3DRS_BLENDOP, 6, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: blend operation 6 is not implemented; drawing with ADD"},
      {render, D3DRS_ZFUNC, 0, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: depth function 0 is not implemented; drawing with ALWAYS"},
      {render, D3DRS_CULLMODE, 4, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: cull mode 4 is not implemented; drawing with CCW"},
      {render, D3DRS_FILLMODE, 0, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: fill mode 0 is not implemented; drawing with SOLID"},
      {render, D3DRS_SHADEMODE, D3DSHADE_FLAT, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: D3DSHADE_FLAT is not implemented; drawing with GOURAUD"},
      {render, D3DRS_FOGENABLE, TRUE, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: D3DRS_FOGENABLE is not implemented; drawing without fog"},
      {render, D3DRS_STENCILENABLE, TRUE, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: D3DRS_STENCILENABLE is not implemented; drawing without a stencil test"},
      {stage0, D3DTSS_COLOROP, D3DTOP_LERP, D3DERR_UNSUPPORTEDCOLOROPERATION,
       "kestra: D3DTOP_LERP is not implemented; drawing the diffuse colour"},
      {stage0, D3DTSS_ALPHAOP, D3DTOP_DOTPRODUCT3, D3DERR_UNSUPPORTEDALPHAOPERATION,
       "kestra: D3DTOP_DOTPRODUCT3 is not implemented; drawing the diffuse colour"},
      {stage0, D3DTSS_COLORARG1, D3DTA_TEMP, D3DERR_UNSUPPORTEDCOLORARG,
       "kestra: D3DTA_TEMP is not implemented; drawing with 0"},
      {stage0, D3DTSS_ALPHAARG1, D3DTA_CONSTANT, D3DERR_UNSUPPORTEDALPHAARG,
       "kestra: D3DTA_CONSTANT is not implemented; drawing with 0"},
      {stage1, D3DTSS_COLOROP, D3DTOP_MODULATE, D3DERR_UNSUPPORTEDCOLOROPERATION,
       "kestra: texture stage 1 is not implemented; drawing stage 0 alone"},
      {sampler0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRRORONCE, D3DERR_UNSUPPORTEDTEXTUREFILTER,
       "kestra: D3DTADDRESS_MIRRORONCE is not implemented; drawing with WRAP"},
      {sampler0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC, D3DERR_UNSUPPORTEDTEXTUREFILTER,
       "kestra: D3DTEXF_ANISOTROPIC is not implemented; drawing with LINEAR"},
  };
  auto set = [&](const Row& row, DWORD value) {
    switch (row.kind) {
      case render: return device_->SetRenderState(D3DRENDERSTATETYPE(row.type), value);
      case stage0:
      case stage1:
        return device_->SetTextureStageState(row.kind == stage1 ? 1 : 0, D3DTEXTURESTAGESTATETYPE(row.type), value);
      case sampler0: return device_->SetSamplerState(0, D3DSAMPLERSTATETYPE(row.type), value);
    }
    return E_FAIL;
  };
  auto get = [&](const Row& row) {
    DWORD value = 0;
    switch (row.kind) {
      case render: device_->GetRenderState(D3DRENDERSTATETYPE(row.type), &value); break;
      case stage0:
      case stage1:
        device_->GetTextureStageState(row.kind == stage1 ? 1 : 0, D3DTEXTURESTAGESTATETYPE(row.type), &value);
        break;
      case sampler0: device_->GetSamplerState(0, D3DSAMPLERSTATETYPE(row.type), &value); break;
    }
    return value;
  };
  ScreenVertex point{5, 5, 0.5f, 1, 0xFFFFFFFF};
  device_->SetFVF(kScreenFvf);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const DWORD was = get(row);
    testing::internal::CaptureStderr();
    EXPECT_EQ(set(row, row.value), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    // Other states change between the draws: the value is still reported once.
    for (DWORD i = 0; i < 3; ++i) {
      device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u + i);
      EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
    }
    device_->EndScene();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, std::string(row.line) + "\n");
    passes = 7;
    EXPECT_EQ(device_->ValidateDevice(&passes), row.code);
    EXPECT_EQ(passes, 7u);  // a failed validation leaves the count as it was
    set(row, was);
    EXPECT_EQ(device_->ValidateDevice(&passes), D3D_OK);
  }
  device_->SetTexture(0, nullptr);
  texture->Release();
}

// NONE as the magnification or minification filter fails validation on every sampler, with a
// texture set there or not; as the mipmap filter (every sampler's default) it only turns
// mipmapping off. Direct3D 9 under Wine answers D3DERR_UNSUPPORTEDTEXTUREFILTER for each of
// these, the count of passes left as it was, and D3D_OK for the mipmap filter.
TEST_F(D3d9Test, NoneAsMagnificationOrMinificationFilterFailsValidationOnEverySampler) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  constexpr DWORD kSamplers = 8;  // the device's samplers, one per texture stage
  DWORD passes = 0;
  for (DWORD sampler = 0; sampler < kSamplers; ++sampler) {
    DWORD mip = 0xDEADBEEF;
    ASSERT_EQ(device_->GetSamplerState(sampler, D3DSAMP_MIPFILTER, &mip), D3D_OK);
    EXPECT_EQ(mip, DWORD(D3DTEXF_NONE)) << "sampler " << sampler;
  }
  ASSERT_EQ(device_->ValidateDevice(&passes), D3D_OK);
  const std::pair<D3DSAMPLERSTATETYPE, const char*> filters[] = {{D3DSAMP_MINFILTER, "D3DSAMP_MINFILTER"},
                                                                 {D3DSAMP_MAGFILTER, "D3DSAMP_MAGFILTER"}};
  ScreenVertex point{5, 5, 0.5f, 1, 0xFFFFFFFF};
  device_->SetFVF(kScreenFvf);
  // Without a texture first: the draw says once what it does instead, later draws say nothing.
  for (bool textured : {false, true})
    for (DWORD sampler = 0; sampler < kSamplers; ++sampler)
      for (const auto& [type, name] : filters) {
        const std::string line = std::string("kestra: ") + name + " D3DTEXF_NONE of sampler " +
                                 std::to_string(sampler) + " is not implemented; drawing with POINT";
        SCOPED_TRACE(line + (textured ? " (texture set)" : " (no texture)"));
        ASSERT_EQ(device_->SetTexture(sampler, textured ? texture : nullptr), D3D_OK);
        DWORD was = 0;
        device_->GetSamplerState(sampler, type, &was);
        ASSERT_EQ(device_->SetSamplerState(sampler, type, D3DTEXF_NONE), D3D_OK);
        passes = 7;
        EXPECT_EQ(device_->ValidateDevice(&passes), D3DERR_UNSUPPORTEDTEXTUREFILTER);
        EXPECT_EQ(passes, 7u);
        testing::internal::CaptureStderr();
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
        device_->EndScene();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), textured ? "" : line + "\n");
        device_->SetSamplerState(sampler, type, was);
        passes = 7;
        EXPECT_EQ(device_->ValidateDevice(&passes), D3D_OK);
        EXPECT_EQ(passes, 1u);
        device_->SetTexture(sampler, nullptr);
      }
  texture->Release();
}

// A read-only lock (D3DLOCK_READONLY) reads what is there. Direct3D 9 under Wine accepts it on
// vertex and index buffers of every pool, D3DUSAGE_WRITEONLY ones too, alone or with
// D3DLOCK_DISCARD, and gives the bytes written before.
TEST_F(D3d9Test, ReadOnlyBufferLocksReadWhatWasWritten) {
  for (DWORD usage : {DWORD(0), DWORD(D3DUSAGE_WRITEONLY)}) {
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, usage, kScreenFvf, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(64, usage, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    const struct {
      const char* name;
      std::function<HRESULT(void**, DWORD)> lock;
      std::function<HRESULT()> unlock;
    } buffers[] = {
        {"vertex buffer", [&](void** p, DWORD f) { return vertices->Lock(0, 0, p, f); },
         [&] { return vertices->Unlock(); }},
        {"index buffer", [&](void** p, DWORD f) { return indices->Lock(0, 0, p, f); },
         [&] { return indices->Unlock(); }},
    };
    for (const auto& b : buffers) {
      SCOPED_TRACE(std::string(b.name) + (usage ? " (write-only)" : ""));
      void* data = nullptr;
      ASSERT_EQ(b.lock(&data, 0), D3D_OK);
      for (int i = 0; i < 64; ++i) static_cast<BYTE*>(data)[i] = BYTE(i * 3 + 1);
      ASSERT_EQ(b.unlock(), D3D_OK);
      for (DWORD flags : {DWORD(D3DLOCK_READONLY), DWORD(D3DLOCK_READONLY | D3DLOCK_DISCARD)}) {
        data = nullptr;
        ASSERT_EQ(b.lock(&data, flags), D3D_OK) << "flags " << flags;
        ASSERT_NE(data, nullptr);
        if (flags == D3DLOCK_READONLY) {  // a discarding lock's bytes are undefined
          for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<BYTE*>(data)[i], BYTE(i * 3 + 1)) << "byte " << i;
        }
        EXPECT_EQ(b.unlock(), D3D_OK);
      }
    }
    vertices->Release();
    indices->Release();
  }
  EXPECT_EQ(uint32_t(D3DLOCK_READONLY), 0x10u);  // as the platform's header has it
}

// A read-only lock of a texture level reads its texels and changes nothing: its unlock neither
// ends the batch of merged draws nor sends the texels to GL again, as a lock that may write
// does. Direct3D 9 under Wine refuses a second lock of a locked level with D3DERR_INVALIDCALL
// (whatever the flags), takes a lock of another level, and answers D3D_OK to an unlock of a
// level that is not locked.
TEST_F(D3d9Test, ReadOnlyTextureLocksReadTheTexelsAndChangeNothing) {
  constexpr uint32_t kTexel = 0xFF20C040;
  struct TexturedVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
  };
  auto quad = [](float x0, float x1) {
    std::vector<TexturedVertex> v = {{x0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {x1, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                     {x0, 10, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {x1, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                     {x1, 10, 0.5f, 1, 0xFFFFFFFF, 1, 1}, {x0, 10, 0.5f, 1, 0xFFFFFFFF, 0, 1}};
    return v;
  };
  const struct {
    DWORD flags;
    uint64_t glDraws;  // for two textured draws with the lock between them
  } cases[] = {{D3DLOCK_READONLY, 1}, {0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(texture->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (int i = 0; i < 4; ++i) static_cast<uint32_t*>(r.pBits)[(i / 2) * (r.Pitch / 4) + i % 2] = kTexel;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    fullViewport();
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetTexture(0, texture);
    device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    const uint64_t before = kestra::drawCounts(device_).gl;
    auto left = quad(0, 10), right = quad(20, 30);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, left.data(), sizeof(TexturedVertex)), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &r, nullptr, c.flags), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(r.pBits)[r.Pitch / 4 + 1], kTexel);
    EXPECT_EQ(texture->LockRect(0, &r, nullptr, c.flags), D3DERR_INVALIDCALL);  // already locked
    D3DLOCKED_RECT other{};
    EXPECT_EQ(texture->LockRect(1, &other, nullptr, c.flags), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(1), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(1), D3D_OK);  // not locked
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, right.data(), sizeof(TexturedVertex)), D3D_OK);
    device_->EndScene();
    readBack();
    EXPECT_EQ(kestra::drawCounts(device_).gl - before, c.glDraws);
    EXPECT_EQ(rgb(5, 5), kTexel & 0x00FFFFFF);
    EXPECT_EQ(rgb(25, 5), kTexel & 0x00FFFFFF);
    device_->SetTexture(0, nullptr);
    texture->Release();
  }
}

// A texture made from a file shows the file's texels, shared with every texture made from it;
// a read-only lock reads them, before the texture was drawn and after.
TEST_F(D3d9Test, ReadOnlyLocksOfATextureFromAFileReadTheFilesTexels) {
  const char* folder = std::getenv("KESTRA_FIXTURES");
  ASSERT_NE(folder, nullptr);
  const std::string file = std::string(folder) + "/image/small.png";
  IDirect3DTexture9 *shown = nullptr, *copied = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, file.c_str(), &shown), D3D_OK);
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, file.c_str(), &copied), D3D_OK);
  auto texels = [](IDirect3DTexture9* t, DWORD flags) {
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT r{};
    std::vector<uint32_t> out;
    if (FAILED(t->LockRect(0, &r, nullptr, flags))) return out;
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x) out.push_back(static_cast<uint32_t*>(r.pBits)[y * (r.Pitch / 4) + x]);
    t->UnlockRect(0);
    return out;
  };
  const std::vector<uint32_t> beforeDrawn = texels(shown, D3DLOCK_READONLY);
  ASSERT_FALSE(beforeDrawn.empty());
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  device_->SetTexture(0, shown);
  drawRect(0, 0, 10, 10, 0.5f, 0xFFFFFFFF);
  device_->EndScene();
  readBack();
  EXPECT_EQ(texels(shown, D3DLOCK_READONLY), beforeDrawn);
  EXPECT_EQ(texels(copied, 0), beforeDrawn);  // a lock that may write takes a copy of its own
  device_->SetTexture(0, nullptr);
  shown->Release();
  copied->Release();
}

}  // namespace
