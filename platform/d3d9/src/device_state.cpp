#include "device_state.h"

#include <kestra/d3d_math.h>

#include <cstring>

namespace kestra {
namespace {

DWORD floatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

}  // namespace

void DeviceState::reset(UINT width, UINT height, bool autoDepthStencil) {
  renderStates.fill(0);
  auto rs = [&](D3DRENDERSTATETYPE s, DWORD v) { renderStates[s] = v; };
  rs(D3DRS_ZENABLE, autoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE);
  rs(D3DRS_FILLMODE, D3DFILL_SOLID);
  rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  rs(D3DRS_ZWRITEENABLE, TRUE);
  rs(D3DRS_ALPHATESTENABLE, FALSE);
  rs(D3DRS_LASTPIXEL, TRUE);
  rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
  rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  rs(D3DRS_CULLMODE, D3DCULL_CCW);
  rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  rs(D3DRS_ALPHAREF, 0);
  rs(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
  rs(D3DRS_DITHERENABLE, FALSE);
  rs(D3DRS_ALPHABLENDENABLE, FALSE);
  rs(D3DRS_FOGENABLE, FALSE);
  rs(D3DRS_SPECULARENABLE, FALSE);
  rs(D3DRS_FOGCOLOR, 0);
  rs(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
  rs(D3DRS_CLIPPING, TRUE);
  rs(D3DRS_LIGHTING, TRUE);
  rs(D3DRS_AMBIENT, 0);
  rs(D3DRS_COLORVERTEX, TRUE);
  rs(D3DRS_LOCALVIEWER, TRUE);
  rs(D3DRS_NORMALIZENORMALS, FALSE);
  rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  rs(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
  rs(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  rs(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
  rs(D3DRS_POINTSIZE, floatBits(1.0f));
  rs(D3DRS_COLORWRITEENABLE, 0x0000000F);
  rs(D3DRS_BLENDOP, D3DBLENDOP_ADD);

  for (int stage = 0; stage < kStages; ++stage) {
    auto& s = stageStates[stage];
    s.fill(0);
    // Stage 0 modulates the texture with the diffuse colour; later stages start disabled.
    s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    s[D3DTSS_TEXCOORDINDEX] = DWORD(stage);
    s[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    s[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    s[D3DTSS_RESULTARG] = D3DTA_CURRENT;

    auto& p = samplerStates[stage];
    p.fill(0);
    p[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    p[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    p[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    p[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    p[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    p[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    p[D3DSAMP_MAXANISOTROPY] = 1;
  }
  world = view = projection = identityMatrix();
  lights.clear();
  activeLights.fill(std::nullopt);
  material = D3DMATERIAL9{};
  viewport = D3DVIEWPORT9{0, 0, width, height, 0.0f, 1.0f};
  textures.fill(nullptr);
  fvf = 0;
  streamBuffer = nullptr;
  indexBuffer = nullptr;
  streamOffset = streamStride = 0;
  dirty = kDirtyAll;
}

}  // namespace kestra
