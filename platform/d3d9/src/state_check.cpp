#include "state_check.h"

#include <iterator>

namespace kestra {
namespace {

// The name of value among names (whose first is the value first), or "kind value" when it is
// outside Direct3D's enumeration.
std::string nameOf(DWORD value, DWORD first, const char* const* names, size_t count, const char* kind) {
  if (value >= first && value - first < count) return names[value - first];
  return std::string(kind) + " " + std::to_string(value);
}

template <size_t N>
std::string nameOf(DWORD value, DWORD first, const char* const (&names)[N], const char* kind) {
  return nameOf(value, first, names, N, kind);
}

const char* const kBlends[] = {"D3DBLEND_ZERO", "D3DBLEND_ONE", "D3DBLEND_SRCCOLOR", "D3DBLEND_INVSRCCOLOR",
                               "D3DBLEND_SRCALPHA", "D3DBLEND_INVSRCALPHA", "D3DBLEND_DESTALPHA",
                               "D3DBLEND_INVDESTALPHA", "D3DBLEND_DESTCOLOR", "D3DBLEND_INVDESTCOLOR",
                               "D3DBLEND_SRCALPHASAT", "D3DBLEND_BOTHSRCALPHA", "D3DBLEND_BOTHINVSRCALPHA",
                               "D3DBLEND_BLENDFACTOR", "D3DBLEND_INVBLENDFACTOR", "D3DBLEND_SRCCOLOR2",
                               "D3DBLEND_INVSRCCOLOR2"};
const char* const kOps[] = {"D3DTOP_DISABLE", "D3DTOP_SELECTARG1", "D3DTOP_SELECTARG2", "D3DTOP_MODULATE",
                            "D3DTOP_MODULATE2X", "D3DTOP_MODULATE4X", "D3DTOP_ADD", "D3DTOP_ADDSIGNED",
                            "D3DTOP_ADDSIGNED2X", "D3DTOP_SUBTRACT", "D3DTOP_ADDSMOOTH",
                            "D3DTOP_BLENDDIFFUSEALPHA", "D3DTOP_BLENDTEXTUREALPHA", "D3DTOP_BLENDFACTORALPHA",
                            "D3DTOP_BLENDTEXTUREALPHAPM", "D3DTOP_BLENDCURRENTALPHA", "D3DTOP_PREMODULATE",
                            "D3DTOP_MODULATEALPHA_ADDCOLOR", "D3DTOP_MODULATECOLOR_ADDALPHA",
                            "D3DTOP_MODULATEINVALPHA_ADDCOLOR", "D3DTOP_MODULATEINVCOLOR_ADDALPHA",
                            "D3DTOP_BUMPENVMAP", "D3DTOP_BUMPENVMAPLUMINANCE", "D3DTOP_DOTPRODUCT3",
                            "D3DTOP_MULTIPLYADD", "D3DTOP_LERP"};
const char* const kArgs[] = {"D3DTA_DIFFUSE", "D3DTA_CURRENT", "D3DTA_TEXTURE", "D3DTA_TFACTOR",
                             "D3DTA_SPECULAR", "D3DTA_TEMP", "D3DTA_CONSTANT"};
const char* const kFilters[] = {"D3DTEXF_NONE", "D3DTEXF_POINT", "D3DTEXF_LINEAR", "D3DTEXF_ANISOTROPIC",
                                "filter 4", "filter 5", "D3DTEXF_PYRAMIDALQUAD", "D3DTEXF_GAUSSIANQUAD",
                                "D3DTEXF_CONVOLUTIONMONO"};
const char* const kAddresses[] = {"D3DTADDRESS_WRAP", "D3DTADDRESS_MIRROR", "D3DTADDRESS_CLAMP",
                                  "D3DTADDRESS_BORDER", "D3DTADDRESS_MIRRORONCE"};

class Findings {
 public:
  void add(HRESULT code, const std::string& what, const char* instead) {
    list_.push_back({code, "kestra: " + what + " is not implemented; " + instead});
  }
  std::vector<UnsupportedValue> take() { return std::move(list_); }

 private:
  std::vector<UnsupportedValue> list_;
};

void checkRenderStates(const DeviceState& s, const GlProfile& profile, Findings& out) {
  const auto& rs = s.renderStates;
  auto outside = [](DWORD v, DWORD first, DWORD last) { return v < first || v > last; };
  if (rs[D3DRS_ALPHABLENDENABLE]) {
    for (D3DRENDERSTATETYPE factor : {D3DRS_SRCBLEND, D3DRS_DESTBLEND})
      if (outside(rs[factor], D3DBLEND_ZERO, D3DBLEND_SRCALPHASAT))
        out.add(D3DERR_UNSUPPORTEDFACTORVALUE, nameOf(rs[factor], 1, kBlends, "blend factor"), "drawing with ONE");
    if (outside(rs[D3DRS_BLENDOP], D3DBLENDOP_ADD, D3DBLENDOP_MAX))
      out.add(D3DERR_CONFLICTINGRENDERSTATE, "blend operation " + std::to_string(rs[D3DRS_BLENDOP]),
              "drawing with ADD");
  }
  if (rs[D3DRS_ZENABLE] && outside(rs[D3DRS_ZFUNC], D3DCMP_NEVER, D3DCMP_ALWAYS))
    out.add(D3DERR_CONFLICTINGRENDERSTATE, "depth function " + std::to_string(rs[D3DRS_ZFUNC]),
            "drawing with ALWAYS");
  if (rs[D3DRS_ALPHATESTENABLE] && outside(rs[D3DRS_ALPHAFUNC], D3DCMP_NEVER, D3DCMP_ALWAYS))
    out.add(D3DERR_CONFLICTINGRENDERSTATE, "alpha function " + std::to_string(rs[D3DRS_ALPHAFUNC]),
            "drawing with ALWAYS");
  if (outside(rs[D3DRS_CULLMODE], D3DCULL_NONE, D3DCULL_CCW))
    out.add(D3DERR_CONFLICTINGRENDERSTATE, "cull mode " + std::to_string(rs[D3DRS_CULLMODE]), "drawing with CCW");
  if (outside(rs[D3DRS_FILLMODE], D3DFILL_POINT, D3DFILL_SOLID))
    out.add(D3DERR_CONFLICTINGRENDERSTATE, "fill mode " + std::to_string(rs[D3DRS_FILLMODE]), "drawing with SOLID");
  else if (rs[D3DRS_FILLMODE] != D3DFILL_SOLID && !profile.fillModes)
    out.add(D3DERR_CONFLICTINGRENDERSTATE,
            std::string(rs[D3DRS_FILLMODE] == D3DFILL_POINT ? "D3DFILL_POINT" : "D3DFILL_WIREFRAME") + " in " +
                profile.name,
            "drawing with SOLID");
  if (rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT)
    out.add(D3DERR_CONFLICTINGRENDERSTATE, "D3DSHADE_FLAT", "drawing with GOURAUD");
  if (rs[D3DRS_FOGENABLE]) out.add(D3DERR_CONFLICTINGRENDERSTATE, "D3DRS_FOGENABLE", "drawing without fog");
  if (rs[D3DRS_STENCILENABLE])
    out.add(D3DERR_CONFLICTINGRENDERSTATE, "D3DRS_STENCILENABLE", "drawing without a stencil test");
}

// The arguments an operation reads: 1 for the first, 2 for the second.
bool reads(DWORD op, int arg) {
  if (op == D3DTOP_DISABLE) return false;
  if (op == D3DTOP_SELECTARG1) return arg == 1;
  if (op == D3DTOP_SELECTARG2) return arg == 2;
  return true;
}

void checkStage(const std::array<DWORD, kStageStateCount>& st, bool alpha, Findings& out) {
  const DWORD op = st[alpha ? D3DTSS_ALPHAOP : D3DTSS_COLOROP];
  if (op < D3DTOP_DISABLE || op > D3DTOP_ADDSMOOTH) {
    out.add(alpha ? D3DERR_UNSUPPORTEDALPHAOPERATION : D3DERR_UNSUPPORTEDCOLOROPERATION,
            nameOf(op, 1, kOps, "texture operation"), "drawing the diffuse colour");
    return;
  }
  for (int arg = 1; arg <= 2; ++arg) {
    const DWORD value = st[alpha ? (arg == 1 ? D3DTSS_ALPHAARG1 : D3DTSS_ALPHAARG2)
                                 : (arg == 1 ? D3DTSS_COLORARG1 : D3DTSS_COLORARG2)];
    const DWORD select = value & D3DTA_SELECTMASK;
    if (reads(op, arg) && select > D3DTA_SPECULAR)
      out.add(alpha ? D3DERR_UNSUPPORTEDALPHAARG : D3DERR_UNSUPPORTEDCOLORARG,
              nameOf(select, 0, kArgs, "texture argument"), "drawing with 0");
  }
}

// NONE turns mipmapping off, but Direct3D's validation fails it as a magnification or
// minification filter on any sampler, whether a texture is set there or not.
void checkNoneFilters(const std::array<DWORD, kSamplerStateCount>& p, size_t sampler, Findings& out) {
  for (D3DSAMPLERSTATETYPE filter : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER})
    if (p[filter] == D3DTEXF_NONE)
      out.add(D3DERR_UNSUPPORTEDTEXTUREFILTER,
              std::string(filter == D3DSAMP_MINFILTER ? "D3DSAMP_MINFILTER" : "D3DSAMP_MAGFILTER") +
                  " D3DTEXF_NONE of sampler " + std::to_string(sampler),
              "drawing with POINT");
}

// The addressing and filters of a sampler that has a texture to sample.
void checkSampler(const std::array<DWORD, kSamplerStateCount>& p, const GlProfile& profile, Findings& out) {
  for (D3DSAMPLERSTATETYPE address : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV}) {
    if (p[address] < D3DTADDRESS_WRAP || p[address] > D3DTADDRESS_BORDER)
      out.add(D3DERR_UNSUPPORTEDTEXTUREFILTER, nameOf(p[address], 1, kAddresses, "address mode"),
              "drawing with WRAP");
    else if (p[address] == D3DTADDRESS_BORDER && !profile.borderAddressing)
      out.add(D3DERR_UNSUPPORTEDTEXTUREFILTER, std::string("D3DTADDRESS_BORDER in ") + profile.name,
              "drawing with CLAMP");
  }
  for (D3DSAMPLERSTATETYPE filter : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
    if (p[filter] > D3DTEXF_LINEAR)
      out.add(D3DERR_UNSUPPORTEDTEXTUREFILTER, nameOf(p[filter], 0, kFilters, "filter"), "drawing with LINEAR");
}

}  // namespace

std::vector<UnsupportedValue> findUnsupported(const DeviceState& state, const GlProfile& profile) {
  Findings out;
  checkRenderStates(state, profile, out);
  const auto& stage0 = state.stageStates[0];
  checkStage(stage0, false, out);
  if (stage0[D3DTSS_COLOROP] != D3DTOP_DISABLE) {
    checkStage(stage0, true, out);
    // Direct3D blends the stages up to the first disabled one; the device blends stage 0 alone.
    if (state.stageStates[1][D3DTSS_COLOROP] != D3DTOP_DISABLE)
      out.add(D3DERR_UNSUPPORTEDCOLOROPERATION, "texture stage 1", "drawing stage 0 alone");
  }
  for (size_t sampler = 0; sampler < state.samplerStates.size(); ++sampler)
    checkNoneFilters(state.samplerStates[sampler], sampler, out);
  if (state.textures[0]) checkSampler(state.samplerStates[0], profile, out);
  return out.take();
}

}  // namespace kestra
