// The Direct3D 9 device's state: the documented defaults, errors of scenes and arguments, and
// the values it accepts but draws as something else.
#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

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
      {sampler0, D3DSAMP_MINFILTER, D3DTEXF_NONE, D3DERR_UNSUPPORTEDTEXTUREFILTER,
       "kestra: D3DSAMP_MINFILTER D3DTEXF_NONE is not implemented; drawing with POINT"},
      {sampler0, D3DSAMP_MAGFILTER, D3DTEXF_NONE, D3DERR_UNSUPPORTEDTEXTUREFILTER,
       "kestra: D3DSAMP_MAGFILTER D3DTEXF_NONE is not implemented; drawing with POINT"},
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

}  // namespace
