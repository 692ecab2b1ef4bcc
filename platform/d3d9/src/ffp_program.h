// The fixed-function vertex and pixel pipeline as one GLSL program with uniforms.
#pragma once

#include <epoxy/gl.h>

namespace kestra {

constexpr int kMaxLights = 8;

// Attribute slots of the vertex formats.
enum VertexAttribute : GLuint {
  kAttrPosition = 0,
  kAttrNormal = 1,
  kAttrDiffuse = 2,
  kAttrSpecular = 3,
  kAttrTexCoord = 4,
};

struct FfpProgram {
  GLuint program = 0;
  // Uniform locations, by name in the GLSL source.
  GLint pretransformed, viewportRect, viewportDepth, worldView, projection, normalMatrix;
  GLint lighting, normalizeNormals, localViewer, specularEnable, hasNormal, hasDiffuse, hasSpecular;
  GLint colorVertex, diffuseSource, ambientSource, specularSource, emissiveSource;
  GLint matDiffuse, matAmbient, matSpecular, matEmissive, matPower, globalAmbient;
  GLint lightCount, lightType, lightDiffuse, lightSpecular, lightAmbient, lightPosition,
      lightDirection, lightRange, lightAttenuation, lightSpot;
  GLint pointSize, hasTexture, texture0, colorOp, colorArg1, colorArg2, alphaOp, alphaArg1,
      alphaArg2, textureFactor, alphaTest, alphaFunc, alphaRef;

  // Compiles and links; false (with the GL log on stderr) when the driver refuses it.
  bool build();
  void destroy();
};

}  // namespace kestra
