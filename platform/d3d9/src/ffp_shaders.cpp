// The fixed-function shaders: a vertex shader that passes the processed vertices through, and
// texture stage 0 in GLSL.
//
// The vertex stage (transforms and lighting) runs on the CPU (vertex_stage.cpp): the software
// rasteriser's shaders would do it again for every vertex of every frame, with every branch.
// For the same reason, the switches of stage 0 (its operations, the alpha test, the specular
// sum) are written into the text of each fragment shader variant rather than tested in it.
#include "ffp_shaders.h"

#include "gl_translate.h"

namespace kestra {
namespace {

// The uniforms are declared from KESTRA_FFP_UNIFORMS; the Direct3D constants come from the
// translation file. Vertices arrive in clip space with their final colours (BatchVertex); the
// profile writes gl_Position from them (gl_profile.h).
const char* kVertexShader = R"(
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inDiffuse;
layout(location = 2) in vec4 inSpecular;
layout(location = 3) in vec2 inTexCoord;
layout(location = 4) in float inUnit;

out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTexCoord;
flat out int vTextureUnit;

void main() {
  POSITION_OUT
  gl_PointSize = pointSize;
  vDiffuse = inDiffuse;
  vSpecular = inSpecular;
  vTexCoord = inTexCoord;
  vTextureUnit = int(inUnit);
}
)";

// The fragment shader's fixed part; main() is written per variant.
const char* kFragmentHead = R"(
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTexCoord;
flat in int vTextureUnit;
out vec4 fragColour;
)";

// The texture value of a pixel: opaque white for a draw without a texture (unit -1), so an
// untextured material shows its lit colour. GLSL 3.30 indexes sampler arrays only with
// constants, so each unit the batch uses is fetched and the draw's own is selected.
std::string sampleTexture(DWORD units) {
  std::string text = "  vec4 tex = vec4(1.0);\n";
  for (DWORD u = 0; u < units; ++u) {
    const std::string n = std::to_string(u);
    text += "  vec4 tex" + n + " = texture(textureUnits[" + n + "], vTexCoord);\n";
    text += "  if (vTextureUnit == " + n + ") tex = tex" + n + ";\n";
  }
  return text;
}

}  // namespace

std::string vertexShaderBody(const std::string& positionOut) {
  std::string text = kVertexShader;
  const std::string slot = "POSITION_OUT";
  return text.replace(text.find(slot), slot.size(), positionOut);
}

// Stage 0 blended as the key's operations, the specular colour added, the alpha test.
std::string fragmentShaderBody(const FragmentKey& key) {
  std::string text = std::string(kFragmentHead) + "void main() {\n" + sampleTexture(key.textureUnits) + "  vec4 result;\n";
  if (key.colorOp == D3DTOP_DISABLE) {
    text += "  result = vDiffuse;\n";
  } else {
    auto blended = [](DWORD op, DWORD arg1, DWORD arg2, const char* part) {
      return "clamp(" + glslStageOperation(op, glslStageArgument(arg1), glslStageArgument(arg2)) + "." + part +
             ", 0.0, 1.0)";
    };
    text += "  result.rgb = " + blended(key.colorOp, key.colorArg1, key.colorArg2, "rgb") + ";\n";
    text += "  result.a = " +
            (key.alphaOp == D3DTOP_DISABLE ? std::string("vDiffuse.a")
                                           : blended(key.alphaOp, key.alphaArg1, key.alphaArg2, "a")) +
            ";\n";
  }
  if (key.specular) text += "  result.rgb = clamp(result.rgb + vSpecular.rgb, 0.0, 1.0);\n";
  if (key.alphaFunc != D3DCMP_ALWAYS)
    text += "  if (!(" + glslAlphaPasses(key.alphaFunc, "floor(result.a * 255.0 + 0.5)", "alphaRef") + ")) discard;\n";
  return text + "  fragColour = result;\n}\n";
}

}  // namespace kestra
