// Direct3D 9 values to OpenGL values, in one place.
#pragma once

#include <d3d9.h>
#include <epoxy/gl.h>

#include <string>

namespace kestra {

GLenum decodeBlend(DWORD blend);
GLenum decodeBlendOp(DWORD op);
GLenum decodeCompare(DWORD func);
// border is the profile's wrap mode for D3DTADDRESS_BORDER (gl_profile.h).
GLenum decodeAddress(DWORD mode, GLenum border);
GLenum decodeFillMode(DWORD fill);
GLenum decodeMagFilter(DWORD filter);
// The minification filter combines the min and mip filters. A texture of one level samples
// that level alone under a mip filter too (its GL maximum level is 0).
GLenum decodeMinFilter(DWORD minFilter, DWORD mipFilter);
GLenum decodePrimitive(D3DPRIMITIVETYPE type);
// Vertices used by primitiveCount primitives of the type; 0 for an unknown type.
UINT vertexCount(D3DPRIMITIVETYPE type, UINT primitiveCount);

// GL's mode for a primitive type, and whether consecutive draws of it may share one GL draw
// (lists can; strips and fans would join their neighbours).
bool isListPrimitive(D3DPRIMITIVETYPE type);

// The group of device state that a render state belongs to: a change marks only that group.
unsigned decodeRenderStateGroup(D3DRENDERSTATETYPE state);

// Texture stage 0 as GLSL expressions, from which the fragment shader variants are written: an
// argument's value (the shader's vDiffuse, tex, textureFactor and vSpecular), an operation on
// two argument values, and whether the alpha test passes.
std::string glslStageArgument(DWORD arg);
std::string glslStageOperation(DWORD op, const std::string& a, const std::string& b);
std::string glslAlphaPasses(DWORD func, const std::string& value, const std::string& reference);

// Byte layout of a flexible vertex format.
struct FvfLayout {
  bool valid = false;
  bool pretransformed = false;
  UINT stride = 0;
  int normal = -1, diffuse = -1, specular = -1, texCoord = -1;  // byte offsets, -1 when absent
};
FvfLayout decodeFvf(DWORD fvf);

}  // namespace kestra
