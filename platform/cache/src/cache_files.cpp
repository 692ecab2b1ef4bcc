// Record files in the user's cache folder, and the cache that hands them to the other rooms.
#include <kestra/files.h>
#include <kestra/cache_files.h>
#include <kestra/settings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestra {
namespace {

constexpr size_t kMagicBytes = sizeof CacheKind::magic;
constexpr size_t kHeaderBytes = kMagicBytes + 3 * sizeof(uint32_t);
constexpr size_t kChecksumBytes = sizeof(uint32_t);

// The layout every kind's file shares, in the high half of the version word (the kind's own
// version is the low half). 1: a CRC-32 after the records; the files before it held 0 there
// and a 64-bit FNV-1a, and are refused as files of another version are, then written again.
constexpr uint32_t kLayout = 1;

uint32_t versionWord(const CacheKind& format) { return kLayout << 16 | format.version; }

size_t maxFileBytes(const CacheKind& format) {
  return kHeaderBytes + format.maxRecords * format.recordBytes + kChecksumBytes;
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
}

uint32_t getU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

uint32_t recordChecksum(const uint8_t* data, size_t size) {
  return uint32_t(crc32_z(0, data, size));
}

std::string cacheFilePath(const CacheKind& kind) {
  const std::string folder = settings::cacheFolder();
  if (folder.empty()) return "";
  std::string name = program_invocation_short_name ? program_invocation_short_name : "";
  for (char& c : name)
    if (c == '/' || c == '.' || c == ' ') c = '_';
  if (name.empty()) name = "program";
  return folder + "/" + kind.name + "-" + name;
}

bool parseRecordFile(const CacheKind& format, const std::vector<uint8_t>& bytes, std::vector<uint8_t>& records) {
  records.clear();
  if (bytes.size() < kHeaderBytes + kChecksumBytes || bytes.size() > maxFileBytes(format)) return false;
  if (std::memcmp(bytes.data(), format.magic, kMagicBytes) != 0) return false;
  const uint8_t* p = bytes.data() + kMagicBytes;
  const uint32_t version = getU32(p), recordBytes = getU32(p + 4), count = getU32(p + 8);
  if (version != versionWord(format) || recordBytes != format.recordBytes || count > format.maxRecords) return false;
  const size_t body = size_t(count) * format.recordBytes;
  if (bytes.size() != kHeaderBytes + body + kChecksumBytes) return false;
  const uint8_t* start = bytes.data() + kHeaderBytes;
  if (getU32(start + body) != recordChecksum(start, body)) return false;
  records.assign(start, start + body);
  return true;
}

std::vector<uint8_t> serialiseRecordFile(const CacheKind& format, const void* records, size_t count) {
  std::vector<uint8_t> out(format.magic, format.magic + kMagicBytes);
  count = std::min(count, format.maxRecords);
  putU32(out, versionWord(format));
  putU32(out, uint32_t(format.recordBytes));
  putU32(out, uint32_t(count));
  const size_t start = out.size(), body = count * format.recordBytes;
  out.resize(start + body);
  if (body > 0) std::memcpy(out.data() + start, records, body);  // no records may come as a null pointer
  putU32(out, recordChecksum(out.data() + start, body));
  return out;
}

bool readRecordFile(const CacheKind& format, const std::string& path, std::vector<uint8_t>& records) {
  records.clear();
  // Only a regular file of at most a whole file's size is read: a pipe, a device or a folder
  // put in the cache folder is passed over without waiting on it.
  FILE* file = path.empty() ? nullptr : openRegularFile(path, static_cast<long long>(maxFileBytes(format)));
  if (!file) return false;
  std::vector<uint8_t> bytes(maxFileBytes(format) + 1);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return parseRecordFile(format, bytes, records);
}

bool writeRecordFile(const CacheKind& format, const std::string& path, const void* records, size_t count) {
  if (path.empty()) return false;
  // Only a regular file of ours is replaced: a pipe, a device, a folder or a link found at the
  // name stays as it is (a link is not followed, and never replaced by a file).
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  const std::vector<uint8_t> bytes = serialiseRecordFile(format, records, count);
  std::string why;
  return replaceWhole(path, bytes.data(), bytes.size(), why);
}

namespace {

// The files of the cache folder, one for each kind of record of the program.
class CacheFiles final : public hooks::Cache {
 public:
  bool keeps() override { return settings::cachesOn() && !settings::cacheFolder().empty(); }
  hooks::Cached read(const CacheKind& kind, std::vector<uint8_t>& records) override {
    const std::string path = cacheFilePath(kind);
    if (readRecordFile(kind, path, records)) return hooks::Cached::Read;
    struct stat st;
    // Only a regular file there was damaged: it is ours to write again.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? hooks::Cached::Damaged : hooks::Cached::None;
  }
  bool write(const CacheKind& kind, const void* records, size_t count) override {
    return writeRecordFile(kind, cacheFilePath(kind), records, count);
  }
};

}  // namespace

void useCacheFiles() {
  static CacheFiles files;
  hooks::cacheWith(&files);
}

}  // namespace kestra
