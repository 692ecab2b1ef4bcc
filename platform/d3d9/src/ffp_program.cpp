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
#include "ffp_program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "gl_translate.h"

namespace kestra {
namespace {

// The uniforms are declared from KESTRA_FFP_UNIFORMS; the Direct3D constants come from the
// translation file. Each vertex carries its draw slot: merged draws differ in material, vertex
// format and texture, and those come from the slot.
const char* kVertexShader = R"(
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

// Where Direct3D's pixel centres fall in GL's pixels: half a pixel on. Rows go one step of
// the rasteriser's subpixel grid (1/256) less, so that no edge through a pixel centre lies
// exactly on a GL sample: a top edge keeps its row and a bottom edge leaves its row to the next,
// Direct3D's top-left rule, whichever way GL's own rule would decide the tie.
const vec2 kPixelCentre = vec2(0.5, 0.5 - 1.0 / 256.0);

vec4 source(int which, vec4 material, int flags) {
  if (colorVertex != 0) {
    if (which == D3DMCS_COLOR1 && (flags & kSlotDiffuse) != 0) return inDiffuse;
    if (which == D3DMCS_COLOR2 && (flags & kSlotSpecular) != 0) return inSpecular;
  }
  return material;
}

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
    gl_Position = vec4(ndc * w, z * w, w);
    vDiffuse = hasDiffuse ? inDiffuse : vec4(1.0);
    vSpecular = hasSpecular ? inSpecular : vec4(0.0);
    return;
  }
  vec4 eye = inPosition * view;
  gl_Position = eye * projection;
  // Direct3D samples pixels at integer viewport coordinates, GL half a pixel further on: a
  // vertex on viewport coordinate (x, y) must land on the centre of pixel (x, y).
  gl_Position.xy += vec2(2.0 * kPixelCentre.x / viewportRect.z, -2.0 * kPixelCentre.y / viewportRect.w) * gl_Position.w;
  if (lighting == 0) {
    vDiffuse = hasDiffuse ? inDiffuse : vec4(1.0);
    vSpecular = hasSpecular ? inSpecular : vec4(0.0);
    return;
  }
  vec4 cd = source(diffuseSource, drawSlots[slot], flags);
  vec4 ca = source(ambientSource, drawSlots[slot + 1], flags);
  vec4 cs = source(specularSource, drawSlots[slot + 2], flags);
  vec4 ce = source(emissiveSource, drawSlots[slot + 3], flags);
  float power = info.x;
  vec3 n = (flags & kSlotNormal) != 0 ? inNormal * viewNormal : vec3(0.0);
  if (normalizeNormals != 0 && dot(n, n) > 0.0) n = normalize(n);
  vec3 ambient = globalAmbient.rgb;
  vec3 diffuse = vec3(0.0);
  vec3 specular = vec3(0.0);
  vec3 toEye = localViewer != 0 ? normalize(-eye.xyz) : vec3(0.0, 0.0, -1.0);
  for (int i = 0; i < lightCount; ++i) {
    vec3 l;
    float atten = 1.0;
    if (lightType[i] == D3DLIGHT_DIRECTIONAL) {
      l = -lightDirection[i];
    } else {
      vec3 d = lightPosition[i] - eye.xyz;
      float dist = length(d);
      if (dist > lightRange[i]) continue;
      l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
      vec3 a = lightAttenuation[i];
      float denom = a.x + a.y * dist + a.z * dist * dist;
      atten = denom > 0.0 ? 1.0 / denom : 1.0;
      if (lightType[i] == D3DLIGHT_SPOT) {
        float rho = dot(-l, lightDirection[i]);
        if (rho <= lightSpot[i].z) atten = 0.0;
        else if (rho <= lightSpot[i].y)
          atten *= pow((rho - lightSpot[i].z) / (lightSpot[i].y - lightSpot[i].z), lightSpot[i].x);
      }
    }
    ambient += atten * lightAmbient[i].rgb;
    float nl = dot(n, l);
    if (nl > 0.0) {
      diffuse += atten * nl * lightDiffuse[i].rgb;
      if (specularEnable != 0) {
        vec3 h = normalize(toEye + l);
        float nh = dot(n, h);
        if (nh > 0.0) specular += atten * pow(nh, power) * lightSpecular[i].rgb;
      }
    }
  }
  vec3 colour = ce.rgb + ca.rgb * ambient + cd.rgb * diffuse;
  vDiffuse = vec4(clamp(colour, 0.0, 1.0), clamp(cd.a, 0.0, 1.0));
  vSpecular = vec4(clamp(cs.rgb * specular, 0.0, 1.0), clamp(cs.a, 0.0, 1.0));
}
)";

// The fragment shader's fixed part; main() is written per variant (fragmentMain).
const char* kFragmentShader = R"(
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTexCoord;
flat in int vTextureUnit;
out vec4 fragColour;
)";

struct UniformInfo {
  const char* name;
  UniformType type;
  int count;
};

const UniformInfo kUniforms[] = {
#define KESTRA_UNIFORM_INFO(name, type, count) {#name, UniformType::type, count},
    KESTRA_FFP_UNIFORMS(KESTRA_UNIFORM_INFO)
#undef KESTRA_UNIFORM_INFO
};

size_t elementBytes(UniformType type) {
  switch (type) {
    case UniformType::Int:
    case UniformType::Float:
    case UniformType::Sampler: return 4;
    case UniformType::Vec2: return 8;
    case UniformType::Vec3: return 12;
    case UniformType::Vec4: return 16;
    case UniformType::Mat3: return 36;
    case UniformType::Mat4: return 64;
  }
  return 4;
}

const char* glslType(UniformType type) {
  switch (type) {
    case UniformType::Int: return "int";
    case UniformType::Float: return "float";
    case UniformType::Vec2: return "vec2";
    case UniformType::Vec3: return "vec3";
    case UniformType::Vec4: return "vec4";
    case UniformType::Mat3: return "mat3";
    case UniformType::Mat4: return "mat4";
    case UniformType::Sampler: return "sampler2D";
  }
  return "int";
}

// The text both shaders start with: version, Direct3D's values, the layer's limits, and every
// uniform.
std::string preamble() {
  std::string text = "#version 330 core\n" + glslDirect3DConstants();
  auto constant = [&](const char* name, int value) {
    text += "const int " + std::string(name) + " = " + std::to_string(value) + ";\n";
  };
  constant("kMaxLights", kMaxLights);
  constant("kDrawSlotVectors", kDrawSlotVectors);
  constant("kTextureUnits", kTextureUnits);
  constant("kSlotPretransformed", kSlotPretransformed);
  constant("kSlotNormal", kSlotNormal);
  constant("kSlotDiffuse", kSlotDiffuse);
  constant("kSlotSpecular", kSlotSpecular);
  for (const UniformInfo& u : kUniforms) {
    text += "uniform " + std::string(glslType(u.type)) + " " + u.name;
    if (u.count > 1 || u.type == UniformType::Sampler) text += "[" + std::to_string(u.count) + "]";
    text += ";\n";
  }
  return text;
}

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

// Stage 0 blended as the key's operations, the specular colour added, the alpha test.
std::string fragmentMain(const FragmentKey& key) {
  std::string text = "void main() {\n" + sampleTexture(key.textureUnits) + "  vec4 result;\n";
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

GLuint compile(GLenum type, const std::string& body) {
  std::string text = preamble() + body;
  const char* source = text.c_str();
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "kestra: shader compile failed: %s\n", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

bool FfpProgram::build() {
  vertexShader_ = compile(GL_VERTEX_SHADER, kVertexShader);
  for (size_t i = 0; i < size_t(Uniform::Count); ++i)
    values_[i].assign(elementBytes(kUniforms[i].type) * size_t(kUniforms[i].count), 0);
  return vertexShader_ != 0;
}

FfpProgram::Variant* FfpProgram::variantFor(const FragmentKey& key) {
  for (Variant& v : variants_)
    if (v.key == key) return &v;
  GLuint fs = compile(GL_FRAGMENT_SHADER, std::string(kFragmentShader) + fragmentMain(key));
  if (!fs) return nullptr;
  GLuint program = glCreateProgram();
  glAttachShader(program, vertexShader_);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDetachShader(program, vertexShader_);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    std::fprintf(stderr, "kestra: shader link failed: %s\n", log);
    glDeleteProgram(program);
    return nullptr;
  }
  Variant variant;
  variant.key = key;
  variant.program = program;
  for (size_t i = 0; i < size_t(Uniform::Count); ++i) {
    const UniformInfo& u = kUniforms[i];
    std::string name = u.name;
    if (u.count > 1 || u.type == UniformType::Sampler) name += "[0]";
    variant.locations[i] = glGetUniformLocation(program, name.c_str());
  }
  variants_.push_back(variant);
  return &variants_.back();
}

bool FfpProgram::use(const FragmentKey& key) {
  Variant* variant = current_ && current_->key == key ? current_ : variantFor(key);
  if (!variant) return false;
  if (variant != current_) {
    glUseProgram(variant->program);
    current_ = variant;
  }
  for (size_t i = 0; i < size_t(Uniform::Count); ++i)
    if (variant->sent[i] != version_[i]) send(*variant, i);
  return true;
}

void FfpProgram::set(Uniform uniform, const void* values, int count) {
  const size_t i = size_t(uniform);
  const UniformInfo& u = kUniforms[i];
  if (count <= 0 || count > u.count) return;
  const size_t bytes = elementBytes(u.type) * size_t(count);
  if (count == valueCount_[i] && std::memcmp(values_[i].data(), values, bytes) == 0) return;
  std::memcpy(values_[i].data(), values, bytes);
  valueCount_[i] = count;
  ++version_[i];
}

void FfpProgram::send(Variant& variant, size_t i) {
  variant.sent[i] = version_[i];
  const GLint at = variant.locations[i];
  const int count = valueCount_[i];
  if (at < 0 || count == 0) return;  // a variant's compiler may drop a uniform it does not read
  const void* values = values_[i].data();
  const auto* f = static_cast<const GLfloat*>(values);
  switch (kUniforms[i].type) {
    case UniformType::Int:
    case UniformType::Sampler: glUniform1iv(at, count, static_cast<const GLint*>(values)); break;
    case UniformType::Float: glUniform1fv(at, count, f); break;
    case UniformType::Vec2: glUniform2fv(at, count, f); break;
    case UniformType::Vec3: glUniform3fv(at, count, f); break;
    case UniformType::Vec4: glUniform4fv(at, count, f); break;
    // Direct3D's matrices are row-major with row vectors; uploaded transposed, the shader's
    // v * M is Direct3D's p * M.
    case UniformType::Mat3: glUniformMatrix3fv(at, count, GL_TRUE, f); break;
    case UniformType::Mat4: glUniformMatrix4fv(at, count, GL_TRUE, f); break;
  }
}

void FfpProgram::destroy() {
  for (Variant& v : variants_) glDeleteProgram(v.program);
  variants_.clear();
  current_ = nullptr;
  if (vertexShader_) glDeleteShader(vertexShader_);
  vertexShader_ = 0;
}

}  // namespace kestra
