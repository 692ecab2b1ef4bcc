// The fixed-function pixel stage as GLSL programs, and their uniforms. The vertex stage runs on
// the CPU (vertex_stage.h): the vertex shader only passes its results on.
#pragma once

#include <d3d9.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "gl_profile.h"

namespace kestra {

constexpr int kMaxLights = 8;
// Texture units one merged draw can sample from. The software rasteriser runs every case of
// the fragment shader's unit switch for every pixel, so each unit costs all pixels a texture
// fetch: two units measured best on the game's frames (fewer splits more GL draws, more
// slow every pixel).
constexpr int kTextureUnits = 2;

// Attribute slots of the one vertex layout the program reads (see BatchVertex).
enum VertexAttribute : GLuint {
  kAttrPosition = 0,
  kAttrDiffuse = 1,
  kAttrSpecular = 2,
  kAttrTexCoord = 3,
  kAttrUnit = 4,
};

// Every uniform of the program, named once: X(name, type, array length). The GLSL
// declarations, the locations and the uploads all come from this list.
#define KESTRA_FFP_UNIFORMS(X)            \
  X(pointSize, Float, 1)                  \
  X(textureUnits, Sampler, kTextureUnits) \
  X(textureFactor, Vec4, 1)               \
  X(alphaRef, Float, 1)

enum class Uniform : int {
#define KESTRA_UNIFORM_ENUM(name, type, count) name,
  KESTRA_FFP_UNIFORMS(KESTRA_UNIFORM_ENUM)
#undef KESTRA_UNIFORM_ENUM
  Count
};

enum class UniformType { Float, Vec4, Sampler };

// What a variant's fragment shader is made for: texture stage 0's operations, the alpha test,
// the specular sum, and the texture units its batch samples.
struct FragmentKey {
  DWORD colorOp = D3DTOP_MODULATE, colorArg1 = D3DTA_TEXTURE, colorArg2 = D3DTA_CURRENT;
  DWORD alphaOp = D3DTOP_SELECTARG1, alphaArg1 = D3DTA_TEXTURE, alphaArg2 = D3DTA_CURRENT;
  DWORD alphaFunc = D3DCMP_ALWAYS;  // the alpha test's comparison, ALWAYS when it is off
  DWORD specular = 0;               // 1 when the specular colour is added after texturing
  DWORD textureUnits = 0;
  bool operator==(const FragmentKey&) const = default;
};

struct ProgramKey {
  // Always 0: every variant has the one pass-through vertex shader. The field stays so that the
  // variant cache's records (a key's bytes) keep their layout.
  DWORD vertexForm = 0;
  FragmentKey fragment;
  bool operator==(const ProgramKey&) const = default;
};

// The fixed-function pixel stage as GLSL programs: a variant per state key, made the first time
// the key is used (the software rasteriser runs every branch of a shader, so the state's
// switches are written into each variant's text instead of tested in it). Uniform values are
// kept here and sent to each variant when it is used.
class FfpProgram {
 public:
  // Compiles the variant of Direct3D's initial state for the profile's shading language; false
  // (with the GL log on stderr) when the driver refuses it.
  bool build(const GlProfile& profile);
  void destroy();

  // Keeps count elements of the uniform for the variants; GL receives them when a variant that lacks them is used.
  void set(Uniform uniform, const void* values, int count = 1);
  void setFloat(Uniform uniform, float value) { set(uniform, &value); }
  // Makes the variant for key GL's current program, with every uniform value set so far;
  // false (with the GL log on stderr) when the driver refuses it.
  bool use(const ProgramKey& key);
  // Told of every use, with whether the driver took the variant: the device's variant cache
  // listens.
  std::function<void(const ProgramKey& key, bool made)> onUse;
  // Variants made so far (the driver took them).
  size_t variantCount() const { return variants_.size(); }

 private:
  struct Variant {
    ProgramKey key;
    GLuint program = 0;
    std::array<GLint, size_t(Uniform::Count)> locations{};
    std::array<uint32_t, size_t(Uniform::Count)> sent{};  // the version of each value GL holds
  };
  Variant* variantFor(const ProgramKey& key);
  void send(Variant& variant, size_t uniform);

  const char* preamble_ = "";
  const char* positionOut_ = "";
  GLuint vertexShader_ = 0;  // the one pass-through shader, made with the first variant
  std::deque<Variant> variants_;  // grows without moving the ones made
  Variant* current_ = nullptr;
  std::array<std::vector<uint8_t>, size_t(Uniform::Count)> values_;
  std::array<int, size_t(Uniform::Count)> valueCount_{};
  std::array<uint32_t, size_t(Uniform::Count)> version_{};  // 0: never set
};

}  // namespace kestra
