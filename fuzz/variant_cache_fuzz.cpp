// Any bytes as the variant cache file: the reader refuses them or takes records within the
// limit, and the records it took, written again, are the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "program_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  std::vector<kestra::CachedVariant> entries;
  if (!kestra::ProgramCache::parse(bytes, entries)) {
    if (!entries.empty()) std::abort();
    return 0;
  }
  if (entries.size() > kestra::ProgramCache::kMaxEntries) std::abort();
  if (kestra::ProgramCache::serialise(entries) != bytes) std::abort();
  return 0;
}
