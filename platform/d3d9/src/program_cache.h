// The pipeline variants a program drew with, kept in the user's cache folder so that the next
// start makes them when the device is created rather than in its first frames. A translation
// layer's state cache: the shader texts are made again from the keys, and the GL driver's own
// shader cache keeps the compiled code.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <kestra/hooks.h>

#include "ffp_program.h"
#include "gl_profile.h"

namespace kestra {

// The GL state around a draw that the software rasteriser compiles its own code for: blending,
// depth, culling, the colour mask and the sampler of the texture units. Every field is a plain
// number, so the whole record is compared and stored as bytes.
struct PipelineState {
  uint32_t blend = 0, blendSrc = 0, blendDst = 0, blendEquation = 0;
  uint32_t depthTest = 0, depthFunc = 0, depthWrite = 0;
  uint32_t cull = 0, cullFace = 0, colourMask = 0, polygonMode = 0;
  uint32_t minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
  uint32_t alphaSwizzle[kTextureUnits] = {};  // of the texture bound on each unit, 0 for none
  uint32_t mipmapped[kTextureUnits] = {};
};

// One cached variant: the program's key (opaque bytes to the cache) and the state it drew with.
struct CachedVariant {
  ProgramKey program;
  PipelineState pipeline;
};

// The variants kept between runs, records of the kind "variants" ("KESTRA-VARIANTS\n", with
// kFormatVersion as the kind's version; the cache's file adds the count and a CRC-32): kept
// records of another version or size, a cut or damaged file, or more than kMaxEntries records
// are not used (and are written anew when the program has variants to add).
class ProgramCache {
 public:
  static constexpr uint32_t kFormatVersion = 1;
  static constexpr size_t kMaxEntries = 256;
  static const hooks::CacheKind kKind;

  // The entries of records as kept; false when they are refused.
  static bool fromRecords(const std::vector<uint8_t>& records, std::vector<CachedVariant>& out);

  // Reads the variants kept by earlier runs (none when none are, or what is kept is refused),
  // each once and only those a draw could make; true when what was kept held others, so that
  // it is written again.
  bool load();

  // A record read from a file may hold anything: false for a key the device itself could never
  // make (a batch gives a draw at most kTextureUnits units), which is not used.
  static bool usable(const CachedVariant& entry);

  // Remembers a variant; true when it is new (and so the file needs writing).
  bool add(const CachedVariant& entry);
  // Forgets a variant that the driver refused.
  void drop(const CachedVariant& entry);
  // Keeps the entries for the next runs in place of the earlier ones; false when it cannot.
  bool save() const;

  const std::vector<CachedVariant>& entries() const { return entries_; }

 private:
  std::vector<CachedVariant> entries_;
};

// The pipeline state GL holds now, for the texture units 0..units-1, as the profile has it (a
// profile without fill modes or swizzles records GL_FILL and GL_ALPHA).
PipelineState currentPipelineState(int units, const GlProfile& profile);
// Sets GL to that state (the sampler on every unit is sampler).
void applyPipelineState(const PipelineState& state, GLuint sampler, const GlProfile& profile);

}  // namespace kestra
