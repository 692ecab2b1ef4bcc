// Any bytes as the variant cache file: the reader refuses them or takes records within the
// limit, and the records it took, written again, are the same bytes. The checksum after the
// records is made right first (a fuzzer cannot guess a CRC-32), so that the records reach
// what guards the device against them: a record the device could not have made is not usable,
// and the shader text of a usable one stays small whatever its other fields hold.
#include <kestra/cache_files.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ffp_shaders.h"
#include "program_cache.h"

namespace {

// 16 bytes of magic, then the version word, the record size and the count (4 bytes each); the
// checksum is the file's last 4 bytes.
constexpr size_t kHeaderBytes = 28, kChecksumBytes = 4;

void makeChecksumRight(std::vector<uint8_t>& bytes) {
  if (bytes.size() < kHeaderBytes + kChecksumBytes) return;
  const size_t body = bytes.size() - kHeaderBytes - kChecksumBytes;
  const uint32_t sum = kestra::recordChecksum(bytes.data() + kHeaderBytes, body);
  for (size_t b = 0; b < kChecksumBytes; ++b) bytes[kHeaderBytes + body + b] = uint8_t(sum >> (8 * b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  makeChecksumRight(bytes);
  std::vector<uint8_t> records;
  std::vector<kestra::CachedVariant> entries;
  const kestra::CacheKind& kind = kestra::ProgramCache::kKind;
  if (!kestra::parseRecordFile(kind, bytes, records)) {
    if (!records.empty()) std::abort();
    return 0;
  }
  if (!kestra::ProgramCache::fromRecords(records, entries)) std::abort();
  if (entries.size() > kestra::ProgramCache::kMaxEntries) std::abort();
  if (kestra::serialiseRecordFile(kind, entries.data(), entries.size()) != bytes) std::abort();
  for (const kestra::CachedVariant& entry : entries) {
    if (!kestra::ProgramCache::usable(entry)) continue;
    // A usable key's two texts come to about 1.3 kB at the most.
    if (kestra::vertexShaderBody().size() + kestra::fragmentShaderBody(entry.program.fragment).size() >
        16384)
      std::abort();
  }
  return 0;
}
