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

#include "ffp_program.h"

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

// The file (a record file, kestra/cache_file.h): "KESTRA-VARIANTS\n", the version word (with
// kFormatVersion in its low half), sizeof(CachedVariant), the count, the records, and the CRC-32
// of the records. A file of another version or record size, a cut one, one whose checksum
// differs or one of more than kMaxEntries records is ignored (and written anew when the program
// has variants to add).
class ProgramCache {
 public:
  static constexpr uint32_t kFormatVersion = 1;
  static constexpr size_t kMaxEntries = 256;

  // $XDG_CACHE_HOME/kestra/variants-PROGRAM (~/.cache/kestra/...); empty without a home folder
  // or with KESTRA_VARIANT_CACHE=0.
  static std::string defaultPath();

  // Reads path; false (and no entries) when it is missing or refused.
  bool load(const std::string& path);
  // The records of bytes as a file holds them; false when they are refused.
  static bool parse(const std::vector<uint8_t>& bytes, std::vector<CachedVariant>& out);
  static std::vector<uint8_t> serialise(const std::vector<CachedVariant>& entries);

  // A record read from a file may hold anything: false for a key the device itself could never
  // make (a batch gives a draw at most kTextureUnits units), which is not used.
  static bool usable(const CachedVariant& entry);

  // Remembers a variant; true when it is new (and so the file needs writing).
  bool add(const CachedVariant& entry);
  // Forgets a variant that the driver refused.
  void drop(const CachedVariant& entry);
  // Writes the entries to the path loaded (temporary file, then rename); false when it cannot.
  bool save() const;

  const std::vector<CachedVariant>& entries() const { return entries_; }
  const std::string& path() const { return path_; }
  void setPath(const std::string& path) { path_ = path; }

 private:
  std::string path_;
  std::vector<CachedVariant> entries_;
};

// The pipeline state GL holds now, for the texture units 0..units-1.
PipelineState currentPipelineState(int units);
// Sets GL to that state (the sampler on every unit is sampler).
void applyPipelineState(const PipelineState& state, GLuint sampler);

}  // namespace kestra
