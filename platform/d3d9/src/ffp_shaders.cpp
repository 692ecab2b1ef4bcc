// Direct3D 9's fixed-function lighting and texture stage 0 in GLSL.
//
// Vertex lighting follows Direct3D 9's documented equations, in camera space:
//   colour   = Emissive + Ambient * (GlobalAmbient + sum(Atten * Spot * LightAmbient))
//            + sum(Atten * Spot * Diffuse * LightDiffuse * max(N.L, 0))
//   specular = sum(Atten * Spot * Specular * LightSpecular * (N.H)^Power)   (only when enabled)
// with H = normalize(normalize(-V) + L) for a local viewer, else normalize((0,0,1) + L);
// the lit alpha is the diffuse source's alpha. Each material colour comes from the material or,
// with D3DRS_COLORVERTEX, from the vertex colour that its source state names when the vertex
// has that colour. The specular colour is added after texturing.
//
// The software rasteriser runs every branch of a shader for every vertex and pixel, so the
// switches of the state (lighting, each light's type, the colour sources, stage 0's operations,
// the alpha test) are written into the text of each variant rather than tested in it.
#include "ffp_shaders.h"

#include "gl_translate.h"

namespace kestra {
namespace {

// The uniforms are declared from KESTRA_FFP_UNIFORMS; the Direct3D constants come from the
// translation file. Each vertex carries its draw slot: merged draws differ in material, vertex
// format and texture, and those come from the slot.
const char* kVertexHead = R"(
layout(location = 0) in vec4 inPosition;  // world space, or screen x, y, z and rhw
layout(location = 1) in vec3 inNormal;    // world space
layout(location = 2) in vec4 inDiffuse;
layout(location = 3) in vec4 inSpecular;
layout(location = 4) in vec2 inTexCoord;
layout(location = 5) in float inSlot;

out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTexCoord;
flat out int vTextureUnit;

// Where Direct3D's pixel centres fall in GL's pixels: half a pixel on. Edges through a pixel
// centre are left to the rasteriser's own rule, which includes left edges and, with y flipped
// as below, top edges: Direct3D's top-left rule. A nudge of the vertices cannot give that rule
// in both axes, since GL snaps them to its 1/256 subpixel grid.
const vec2 kPixelCentre = vec2(0.5, 0.5);

void main() {
  int slot = int(inSlot) * kDrawSlotVectors;
  vec4 info = drawSlots[slot + 4];  // power, flags, texture unit
  int flags = int(info.y);
  bool hasDiffuse = (flags & kSlotDiffuse) != 0;
  bool hasSpecular = (flags & kSlotSpecular) != 0;
  vTextureUnit = int(info.z);
  vTexCoord = inTexCoord;
  gl_PointSize = pointSize;
  if ((flags & kSlotPretransformed) != 0) {
    // Screen pixels to clip space: pixel (0, 0) is the centre of the top-left pixel.
    float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;
    vec2 ndc = vec2((inPosition.x + kPixelCentre.x - viewportRect.x) / viewportRect.z * 2.0 - 1.0,
                    1.0 - (inPosition.y + kPixelCentre.y - viewportRect.y) / viewportRect.w * 2.0);
    float range = viewportDepth.y - viewportDepth.x;
    float z = range != 0.0 ? (inPosition.z - viewportDepth.x) / range : 0.0;
    // y is flipped here and back by the clip origin (see chooseTarget).
    gl_Position = vec4(ndc.x * w, -ndc.y * w, z * w, w);
    vDiffuse = hasDiffuse ? inDiffuse : vec4(1.0);
    vSpecular = hasSpecular ? inSpecular : vec4(0.0);
    return;
  }
  vec4 eye = inPosition * view;
  gl_Position = eye * projection;
  // Direct3D samples pixels at integer viewport coordinates, GL half a pixel further on: a
  // vertex on viewport coordinate (x, y) must land on the centre of pixel (x, y).
  gl_Position.xy += vec2(2.0 * kPixelCentre.x / viewportRect.z, -2.0 * kPixelCentre.y / viewportRect.w) * gl_Position.w;
  gl_Position.y = -gl_Position.y;  // flipped back by the clip origin
)";

const char* kUnlit = R"(
  vDiffuse = hasDiffuse ? inDiffuse : vec4(1.0);
  vSpecular = hasSpecular ? inSpecular : vec4(0.0);
}
)";

// One light's share, with l (towards the light) and atten set; I is the light's index.
const char* kLightShare = R"(
    ambient += atten * lightAmbient[I].rgb;
    float nl = dot(n, l);
    if (nl > 0.0) {
      diffuse += atten * nl * lightDiffuse[I].rgb;
SPECULAR    }
)";

const char* kLightSpecular = R"(
      vec3 h = normalize(toEye + l);
      float nh = dot(n, h);
      if (nh > 0.0) specular += atten * pow(nh, power) * lightSpecular[I].rgb;
)";

// A point or spot light: l and atten from its position, range and attenuation.
const char* kLocalLight = R"(
    vec3 d = lightPosition[I] - eye.xyz;
    float dist = length(d);
    if (!(dist > lightRange[I])) {
    vec3 l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
    vec3 a = lightAttenuation[I];
    float denom = a.x + a.y * dist + a.z * dist * dist;
    float atten = denom > 0.0 ? 1.0 / denom : 1.0;
)";

const char* kSpotCone = R"(
    float rho = dot(-l, lightDirection[I]);
    if (rho <= lightSpot[I].z) atten = 0.0;
    else if (rho <= lightSpot[I].y)
      atten *= pow((rho - lightSpot[I].z) / (lightSpot[I].y - lightSpot[I].z), lightSpot[I].x);
)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A material colour (slot vector index) or the vertex colour its source state names.
std::string materialSource(const VertexKey& key, DWORD source, int index) {
  const std::string material = "drawSlots[slot + " + std::to_string(index) + "]";
  if (!key.colorVertex) return material;
  if (source == D3DMCS_COLOR1) return "(hasDiffuse ? inDiffuse : " + material + ")";
  if (source == D3DMCS_COLOR2) return "(hasSpecular ? inSpecular : " + material + ")";
  return material;
}

std::string lightText(const VertexKey& key, int i, DWORD type) {
  std::string share = replaced(kLightShare, "SPECULAR", key.specular ? kLightSpecular : "");
  std::string text;
  if (type == D3DLIGHT_DIRECTIONAL) {
    text = "    vec3 l = -lightDirection[I];\n    float atten = 1.0;\n" + share;
  } else {
    text = std::string(kLocalLight) + (type == D3DLIGHT_SPOT ? kSpotCone : "") + share + "    }\n";
  }
  return "  {\n" + replaced(text, "[I]", "[" + std::to_string(i) + "]") + "  }\n";
}

std::string lit(const VertexKey& key) {
  std::string text;
  text += "  vec4 cd = " + materialSource(key, key.diffuseSource, 0) + ";\n";
  text += "  vec4 ca = " + materialSource(key, key.ambientSource, 1) + ";\n";
  text += "  vec4 cs = " + materialSource(key, key.specularSource, 2) + ";\n";
  text += "  vec4 ce = " + materialSource(key, key.emissiveSource, 3) + ";\n";
  text += "  float power = info.x;\n";
  text += "  vec3 n = (flags & kSlotNormal) != 0 ? inNormal * viewNormal : vec3(0.0);\n";
  if (key.normalizeNormals) text += "  if (dot(n, n) > 0.0) n = normalize(n);\n";
  text += "  vec3 ambient = globalAmbient.rgb;\n  vec3 diffuse = vec3(0.0);\n  vec3 specular = vec3(0.0);\n";
  if (key.specular)
    text += key.localViewer ? "  vec3 toEye = normalize(-eye.xyz);\n" : "  vec3 toEye = vec3(0.0, 0.0, -1.0);\n";
  for (int i = 0; i < kMaxLights && key.lightTypes[size_t(i)] != 0; ++i) text += lightText(key, i, key.lightTypes[size_t(i)]);
  text += R"(  vec3 colour = ce.rgb + ca.rgb * ambient + cd.rgb * diffuse;
  vDiffuse = vec4(clamp(colour, 0.0, 1.0), clamp(cd.a, 0.0, 1.0));
  vSpecular = vec4(clamp(cs.rgb * specular, 0.0, 1.0), clamp(cs.a, 0.0, 1.0));
}
)";
  return text;
}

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

std::string vertexShaderBody(const VertexKey& key) {
  return std::string(kVertexHead) + (key.lighting ? lit(key) : std::string(kUnlit));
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
