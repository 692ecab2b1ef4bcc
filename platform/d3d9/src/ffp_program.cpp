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

#include <cstdio>

namespace kestra {
namespace {

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inDiffuse;
layout(location = 3) in vec4 inSpecular;
layout(location = 4) in vec2 inTexCoord;

uniform bool pretransformed;
uniform vec4 viewportRect;   // x, y, width, height in pixels
uniform vec2 viewportDepth;  // MinZ, MaxZ
uniform mat4 worldView;      // row-vector matrices: p * M
uniform mat4 projection;
uniform mat3 normalMatrix;
uniform bool lighting, normalizeNormals, localViewer, specularEnable;
uniform bool hasNormal, hasDiffuse, hasSpecular, colorVertex;
uniform int diffuseSource, ambientSource, specularSource, emissiveSource;
uniform vec4 matDiffuse, matAmbient, matSpecular, matEmissive;
uniform float matPower;
uniform vec4 globalAmbient;
uniform float pointSize;

const int kMaxLights = 8;
uniform int lightCount;
uniform int lightType[kMaxLights];
uniform vec4 lightDiffuse[kMaxLights], lightSpecular[kMaxLights], lightAmbient[kMaxLights];
uniform vec3 lightPosition[kMaxLights];   // camera space
uniform vec3 lightDirection[kMaxLights];  // camera space, unit length
uniform float lightRange[kMaxLights];
uniform vec3 lightAttenuation[kMaxLights];
uniform vec3 lightSpot[kMaxLights];       // falloff, cos(theta/2), cos(phi/2)

out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTexCoord;

vec4 source(int which, vec4 material) {
  if (colorVertex) {
    if (which == 1 && hasDiffuse) return inDiffuse;
    if (which == 2 && hasSpecular) return inSpecular;
  }
  return material;
}

void main() {
  vTexCoord = inTexCoord;
  gl_PointSize = pointSize;
  if (pretransformed) {
    // Screen pixels to clip space: pixel (0, 0) is the centre of the top-left pixel.
    float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;
    vec2 ndc = vec2((inPosition.x + 0.5 - viewportRect.x) / viewportRect.z * 2.0 - 1.0,
                    1.0 - (inPosition.y + 0.5 - viewportRect.y) / viewportRect.w * 2.0);
    float range = viewportDepth.y - viewportDepth.x;
    float z = range != 0.0 ? (inPosition.z - viewportDepth.x) / range : 0.0;
    gl_Position = vec4(ndc * w, z * w, w);
    vDiffuse = hasDiffuse ? inDiffuse : vec4(1.0);
    vSpecular = hasSpecular ? inSpecular : vec4(0.0);
    return;
  }
  vec4 eye = vec4(inPosition.xyz, 1.0) * worldView;
  gl_Position = eye * projection;
  if (!lighting) {
    vDiffuse = hasDiffuse ? inDiffuse : vec4(1.0);
    vSpecular = hasSpecular ? inSpecular : vec4(0.0);
    return;
  }
  vec4 cd = source(diffuseSource, matDiffuse);
  vec4 ca = source(ambientSource, matAmbient);
  vec4 cs = source(specularSource, matSpecular);
  vec4 ce = source(emissiveSource, matEmissive);
  vec3 n = hasNormal ? inNormal * normalMatrix : vec3(0.0);
  if (normalizeNormals && dot(n, n) > 0.0) n = normalize(n);
  vec3 ambient = globalAmbient.rgb;
  vec3 diffuse = vec3(0.0);
  vec3 specular = vec3(0.0);
  vec3 toEye = localViewer ? normalize(-eye.xyz) : vec3(0.0, 0.0, -1.0);
  for (int i = 0; i < lightCount; ++i) {
    vec3 l;
    float atten = 1.0;
    if (lightType[i] == 3) {
      l = -lightDirection[i];
    } else {
      vec3 d = lightPosition[i] - eye.xyz;
      float dist = length(d);
      if (dist > lightRange[i]) continue;
      l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
      vec3 a = lightAttenuation[i];
      float denom = a.x + a.y * dist + a.z * dist * dist;
      atten = denom > 0.0 ? 1.0 / denom : 1.0;
      if (lightType[i] == 2) {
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
      if (specularEnable) {
        vec3 h = normalize(toEye + l);
        float nh = dot(n, h);
        if (nh > 0.0) specular += atten * pow(nh, matPower) * lightSpecular[i].rgb;
      }
    }
  }
  vec3 colour = ce.rgb + ca.rgb * ambient + cd.rgb * diffuse;
  vDiffuse = vec4(clamp(colour, 0.0, 1.0), clamp(cd.a, 0.0, 1.0));
  vSpecular = vec4(clamp(cs.rgb * specular, 0.0, 1.0), clamp(cs.a, 0.0, 1.0));
}
)";

const char* kFragmentShader = R"(#version 330 core
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTexCoord;
out vec4 fragColour;

uniform bool hasTexture;
uniform sampler2D texture0;
uniform int colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
uniform vec4 textureFactor;
uniform bool specularEnable;
uniform bool alphaTest;
uniform int alphaFunc;
uniform float alphaRef;

vec4 argument(int arg, vec4 tex) {
  int which = arg & 15;
  vec4 v;
  if (which == 0 || which == 1) v = vDiffuse;  // diffuse, or the current colour at stage 0
  else if (which == 2) v = tex;
  else if (which == 3) v = textureFactor;
  else if (which == 4) v = vSpecular;
  else v = vec4(0.0);
  if ((arg & 16) != 0) v = vec4(1.0) - v;
  if ((arg & 32) != 0) v = vec4(v.a);
  return v;
}

vec4 operation(int op, vec4 a, vec4 b) {
  if (op == 2) return a;
  if (op == 3) return b;
  if (op == 4) return a * b;
  if (op == 5) return a * b * 2.0;
  if (op == 6) return a * b * 4.0;
  if (op == 7) return a + b;
  if (op == 8) return a + b - 0.5;
  if (op == 9) return (a + b - 0.5) * 2.0;
  if (op == 10) return a - b;
  if (op == 11) return a + b - a * b;
  return vDiffuse;
}

bool passes(int func, float value, float reference) {
  if (func == 1) return false;
  if (func == 2) return value < reference;
  if (func == 3) return value == reference;
  if (func == 4) return value <= reference;
  if (func == 5) return value > reference;
  if (func == 6) return value != reference;
  if (func == 7) return value >= reference;
  return true;
}

void main() {
  // A stage whose texture is not set reads the texture argument as opaque white, so an
  // untextured material shows its lit colour.
  vec4 tex = hasTexture ? texture(texture0, vTexCoord) : vec4(1.0);
  vec4 result;
  if (colorOp == 1) {
    result = vDiffuse;
  } else {
    result.rgb = clamp(operation(colorOp, argument(colorArg1, tex), argument(colorArg2, tex)).rgb, 0.0, 1.0);
    result.a = alphaOp == 1 ? vDiffuse.a
                            : clamp(operation(alphaOp, argument(alphaArg1, tex), argument(alphaArg2, tex)).a, 0.0, 1.0);
  }
  if (specularEnable) result.rgb = clamp(result.rgb + vSpecular.rgb, 0.0, 1.0);
  if (alphaTest && !passes(alphaFunc, floor(result.a * 255.0 + 0.5), alphaRef)) discard;
  fragColour = result;
}
)";

GLuint compile(GLenum type, const char* source) {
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
  GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
  GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
  if (!vs || !fs) return false;
  program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    std::fprintf(stderr, "kestra: shader link failed: %s\n", log);
    return false;
  }
  auto at = [&](const char* name) { return glGetUniformLocation(program, name); };
  pretransformed = at("pretransformed");
  viewportRect = at("viewportRect");
  viewportDepth = at("viewportDepth");
  worldView = at("worldView");
  projection = at("projection");
  normalMatrix = at("normalMatrix");
  lighting = at("lighting");
  normalizeNormals = at("normalizeNormals");
  localViewer = at("localViewer");
  specularEnable = at("specularEnable");
  hasNormal = at("hasNormal");
  hasDiffuse = at("hasDiffuse");
  hasSpecular = at("hasSpecular");
  colorVertex = at("colorVertex");
  diffuseSource = at("diffuseSource");
  ambientSource = at("ambientSource");
  specularSource = at("specularSource");
  emissiveSource = at("emissiveSource");
  matDiffuse = at("matDiffuse");
  matAmbient = at("matAmbient");
  matSpecular = at("matSpecular");
  matEmissive = at("matEmissive");
  matPower = at("matPower");
  globalAmbient = at("globalAmbient");
  lightCount = at("lightCount");
  lightType = at("lightType");
  lightDiffuse = at("lightDiffuse");
  lightSpecular = at("lightSpecular");
  lightAmbient = at("lightAmbient");
  lightPosition = at("lightPosition");
  lightDirection = at("lightDirection");
  lightRange = at("lightRange");
  lightAttenuation = at("lightAttenuation");
  lightSpot = at("lightSpot");
  pointSize = at("pointSize");
  hasTexture = at("hasTexture");
  texture0 = at("texture0");
  colorOp = at("colorOp");
  colorArg1 = at("colorArg1");
  colorArg2 = at("colorArg2");
  alphaOp = at("alphaOp");
  alphaArg1 = at("alphaArg1");
  alphaArg2 = at("alphaArg2");
  textureFactor = at("textureFactor");
  alphaTest = at("alphaTest");
  alphaFunc = at("alphaFunc");
  alphaRef = at("alphaRef");
  return true;
}

void FfpProgram::destroy() {
  if (program) glDeleteProgram(program);
  program = 0;
}

}  // namespace kestra
