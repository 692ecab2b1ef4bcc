// The fixed-function programs: variants, their uniforms, compiling and linking.
#include "ffp_program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ffp_shaders.h"
#include "gl_translate.h"

namespace kestra {
namespace {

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
    case UniformType::Float:
    case UniformType::Sampler: return 4;
    case UniformType::Vec4: return 16;
  }
  return 4;
}

const char* glslType(UniformType type) {
  switch (type) {
    case UniformType::Float: return "float";
    case UniformType::Vec4: return "vec4";
    case UniformType::Sampler: return "sampler2D";
  }
  return "float";
}

// The text both shaders start with: the profile's version line and every uniform.
std::string declarations(const char* version) {
  std::string text = version;
  for (const UniformInfo& u : kUniforms) {
    text += "uniform " + std::string(glslType(u.type)) + " " + u.name;
    if (u.count > 1 || u.type == UniformType::Sampler) text += "[" + std::to_string(u.count) + "]";
    text += ";\n";
  }
  return text;
}

GLuint compile(GLenum type, const char* version, const std::string& body) {
  std::string text = declarations(version) + body;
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

bool FfpProgram::build(const GlProfile& profile) {
  preamble_ = profile.shaderPreamble;
  positionOut_ = profile.positionOut;
  for (size_t i = 0; i < size_t(Uniform::Count); ++i)
    values_[i].assign(elementBytes(kUniforms[i].type) * size_t(kUniforms[i].count), 0);
  return variantFor(ProgramKey{}) != nullptr;
}

FfpProgram::Variant* FfpProgram::variantFor(const ProgramKey& key) {
  for (Variant& v : variants_)
    if (v.key == key) return &v;
  if (!vertexShader_) vertexShader_ = compile(GL_VERTEX_SHADER, preamble_, vertexShaderBody(positionOut_));
  const GLuint vs = vertexShader_;
  if (!vs) return nullptr;
  GLuint fs = compile(GL_FRAGMENT_SHADER, preamble_, fragmentShaderBody(key.fragment));
  if (!fs) return nullptr;
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDetachShader(program, vs);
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

bool FfpProgram::use(const ProgramKey& key) {
  Variant* variant = current_ && current_->key == key ? current_ : variantFor(key);
  if (onUse) onUse(key, variant != nullptr);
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
    case UniformType::Sampler: glUniform1iv(at, count, static_cast<const GLint*>(values)); break;
    case UniformType::Float: glUniform1fv(at, count, f); break;
    case UniformType::Vec4: glUniform4fv(at, count, f); break;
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
