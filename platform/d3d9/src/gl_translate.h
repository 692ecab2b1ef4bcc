// Direct3D 9 values to OpenGL values, in one place.
#pragma once

#include <d3d9.h>
#include <epoxy/gl.h>

namespace kestra {

GLenum decodeBlend(DWORD blend);
GLenum decodeBlendOp(DWORD op);
GLenum decodeCompare(DWORD func);
GLenum decodeAddress(DWORD mode);
GLenum decodeMagFilter(DWORD filter);
// The minification filter combines the min and mip filters; only levels > 1 use mip filtering.
GLenum decodeMinFilter(DWORD minFilter, DWORD mipFilter, bool hasMipmaps);
GLenum decodePrimitive(D3DPRIMITIVETYPE type);
// Vertices used by primitiveCount primitives of the type; 0 for an unknown type.
UINT vertexCount(D3DPRIMITIVETYPE type, UINT primitiveCount);

// Byte layout of a flexible vertex format.
struct FvfLayout {
  bool valid = false;
  bool pretransformed = false;
  UINT stride = 0;
  int normal = -1, diffuse = -1, specular = -1, texCoord = -1;  // byte offsets, -1 when absent
};
FvfLayout decodeFvf(DWORD fvf);

}  // namespace kestra
