#include "gl_translate.h"

#include "device_state.h"

namespace kestra {

GLenum decodeBlend(DWORD blend) {
  switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;  // reported by the state check, as are the defaults below
  }
}

GLenum decodeBlendOp(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum decodeCompare(DWORD func) {
  switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLenum decodeAddress(DWORD mode, GLenum border) {
  switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return border;
    default: return GL_REPEAT;
  }
}

GLenum decodeFillMode(DWORD fill) {
  switch (fill) {
    case D3DFILL_POINT: return GL_POINT;
    case D3DFILL_WIREFRAME: return GL_LINE;
    default: return GL_FILL;
  }
}

GLenum decodeMagFilter(DWORD filter) {
  return filter == D3DTEXF_POINT || filter == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR;
}

GLenum decodeMinFilter(DWORD minFilter, DWORD mipFilter) {
  bool linear = !(minFilter == D3DTEXF_POINT || minFilter == D3DTEXF_NONE);
  if (mipFilter == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
  if (mipFilter == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

GLenum decodePrimitive(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
  }
  return GL_POINTS;
}

bool isListPrimitive(D3DPRIMITIVETYPE type) {
  return type == D3DPT_POINTLIST || type == D3DPT_LINELIST || type == D3DPT_TRIANGLELIST;
}

unsigned decodeRenderStateGroup(D3DRENDERSTATETYPE state) {
  switch (state) {
    case D3DRS_CULLMODE:
    case D3DRS_FILLMODE:
    case D3DRS_COLORWRITEENABLE: return kDirtyRaster;
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC: return kDirtyDepth;
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP: return kDirtyBlend;
    case D3DRS_LIGHTING:
    case D3DRS_AMBIENT:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_SPECULARENABLE:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE: return kDirtyLighting;
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_ALPHAREF:
    case D3DRS_POINTSIZE: return kDirtyStage;
    default: return 0;  // states the pipeline does not read (dither, fog, shading, clipping)
  }
}

std::string glslStageArgument(DWORD arg) {
  std::string v;
  switch (arg & D3DTA_SELECTMASK) {
    // At stage 0 the current colour is the diffuse colour.
    case D3DTA_DIFFUSE:
    case D3DTA_CURRENT: v = "vDiffuse"; break;
    case D3DTA_TEXTURE: v = "tex"; break;
    case D3DTA_TFACTOR: v = "textureFactor"; break;
    case D3DTA_SPECULAR: v = "vSpecular"; break;
    default: v = "vec4(0.0)"; break;
  }
  if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
  if (arg & D3DTA_ALPHAREPLICATE) v = "vec4(" + v + ".a)";
  return v;
}

std::string glslStageOperation(DWORD op, const std::string& a, const std::string& b) {
  switch (op) {
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: return "(" + a + " * " + b + ")";
    case D3DTOP_MODULATE2X: return "(" + a + " * " + b + " * 2.0)";
    case D3DTOP_MODULATE4X: return "(" + a + " * " + b + " * 4.0)";
    case D3DTOP_ADD: return "(" + a + " + " + b + ")";
    case D3DTOP_ADDSIGNED: return "(" + a + " + " + b + " - 0.5)";
    case D3DTOP_ADDSIGNED2X: return "((" + a + " + " + b + " - 0.5) * 2.0)";
    case D3DTOP_SUBTRACT: return "(" + a + " - " + b + ")";
    case D3DTOP_ADDSMOOTH: return "(" + a + " + " + b + " - " + a + " * " + b + ")";
    // DISABLE passes the diffuse colour on; operations the layer does not blend do the same, and
    // the state check reports them.
    default: return "vDiffuse";
  }
}

std::string glslAlphaPasses(DWORD func, const std::string& value, const std::string& reference) {
  switch (func) {
    case D3DCMP_NEVER: return "false";
    case D3DCMP_LESS: return value + " < " + reference;
    case D3DCMP_EQUAL: return value + " == " + reference;
    case D3DCMP_LESSEQUAL: return value + " <= " + reference;
    case D3DCMP_GREATER: return value + " > " + reference;
    case D3DCMP_NOTEQUAL: return value + " != " + reference;
    case D3DCMP_GREATEREQUAL: return value + " >= " + reference;
    default: return "true";
  }
}

UINT vertexCount(D3DPRIMITIVETYPE type, UINT count) {
  switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
  }
  return 0;
}

FvfLayout decodeFvf(DWORD fvf) {
  FvfLayout layout;
  DWORD position = fvf & D3DFVF_POSITION_MASK;
  if (position == D3DFVF_XYZ) {
    layout.stride = 12;
  } else if (position == D3DFVF_XYZRHW) {
    layout.stride = 16;
    layout.pretransformed = true;
  } else {
    return layout;  // blend weights and other position forms are not used by the programs
  }
  if (fvf & D3DFVF_NORMAL) {
    layout.normal = int(layout.stride);
    layout.stride += 12;
  }
  if (fvf & D3DFVF_PSIZE) layout.stride += 4;
  if (fvf & D3DFVF_DIFFUSE) {
    layout.diffuse = int(layout.stride);
    layout.stride += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    layout.specular = int(layout.stride);
    layout.stride += 4;
  }
  UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (texCount > 8) return layout;
  if (texCount > 0) layout.texCoord = int(layout.stride);
  layout.stride += texCount * 8;  // two floats per set, the default coordinate size
  layout.valid = true;
  return layout;
}

}  // namespace kestra
