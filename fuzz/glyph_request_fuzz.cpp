// Any records as the text meshes' file of the glyphs of earlier runs: the warm-up builds the
// glyphs a text could have asked for and passes over the rest, without a crash, a hang or
// memory that grows. The input is cut into whole records and written as a well-formed file (its
// checksum right), so the records themselves reach the warm-up; the file's own checks are
// variant_cache_fuzz's, which shares them.
#include <kestra/cache_files.h>
#include <kestra/warm_up.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "text_glyphs.h"

namespace {

// The glyph file: face name (32 bytes), weight, deviation, extrusion and character, 48 bytes.
const kestra::CacheKind kFormat = {
    "glyphs", {'K', 'E', 'S', 'T', 'R', 'A', '-', 'G', 'L', 'Y', 'P', 'H', 'S', 'E', 'T', '\n'}, 1, 48, 256};
std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char folder[] = "/tmp/kestra-glyph-fuzz-XXXXXX";
  if (!mkdtemp(folder)) abort();
  setenv("XDG_CACHE_HOME", folder, 1);
  unsetenv("KESTRA_VARIANT_CACHE");
  unsetenv("KESTRA_CACHES");
  kestra::useCacheFiles();
  path = kestra::cacheFilePath(kFormat);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!kestra::writeRecordFile(kFormat, path, data, size / 48)) abort();
  kestra::text::forgetGlyphs();  // as a new start finds it
  kestra::warmup::run();
  return 0;
}
