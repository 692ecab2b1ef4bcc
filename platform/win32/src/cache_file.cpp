// Record files in the user's cache folder, and the warm-up list.
#include <kestra/cache_file.h>
#include <kestra/win32_layer.h>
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

constexpr size_t kMagicBytes = sizeof RecordFileFormat::magic;
constexpr size_t kHeaderBytes = kMagicBytes + 3 * sizeof(uint32_t);
constexpr size_t kChecksumBytes = sizeof(uint32_t);

// The layout every kind's file shares, in the high half of the version word (the kind's own
// version is the low half). 1: a CRC-32 after the records; the files before it held 0 there
// and a 64-bit FNV-1a, and are refused as files of another version are, then written again.
constexpr uint32_t kLayout = 1;

uint32_t versionWord(const RecordFileFormat& format) { return kLayout << 16 | format.version; }

size_t maxFileBytes(const RecordFileFormat& format) {
  return kHeaderBytes + format.maxRecords * format.recordBytes + kChecksumBytes;
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
}

uint32_t getU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool makeFolders(const std::string& file) {
  for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
    std::string folder = file.substr(0, at);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::vector<void (*)()>& warmUps() {
  static std::vector<void (*)()> list;
  return list;
}

}  // namespace

uint32_t recordChecksum(const uint8_t* data, size_t size) {
  return uint32_t(crc32_z(0, data, size));
}

std::string cacheFilePath(const char* kind) {
  const char* setting = std::getenv("KESTRA_VARIANT_CACHE");
  if (setting && std::strcmp(setting, "0") == 0) return "";
  std::string name = program_invocation_short_name ? program_invocation_short_name : "";
  for (char& c : name)
    if (c == '/' || c == '.' || c == ' ') c = '_';
  if (name.empty()) name = "program";
  const std::string file = std::string("/kestra/") + kind + "-" + name;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return std::string(cache) + file;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache" + file;
  return "";
}

bool parseRecordFile(const RecordFileFormat& format, const std::vector<uint8_t>& bytes, std::vector<uint8_t>& records) {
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

std::vector<uint8_t> serialiseRecordFile(const RecordFileFormat& format, const void* records, size_t count) {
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

bool readRecordFile(const RecordFileFormat& format, const std::string& path, std::vector<uint8_t>& records) {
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

bool writeRecordFile(const RecordFileFormat& format, const std::string& path, const void* records, size_t count) {
  if (path.empty() || !makeFolders(path)) return false;
  // Only a regular file of ours is replaced: a pipe, a device, a folder or a link found at the
  // name stays as it is (a link is not followed, and never replaced by a file).
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  const std::vector<uint8_t> bytes = serialiseRecordFile(format, records, count);
  // A new file of a name no one else has (mkstemp creates it, never opening what is there), in
  // the same folder, whole before it takes the cache file's name. It is not synced: the saves
  // come between frames, and a file a power cut leaves torn fails its checksum, which costs the
  // next start its warm-up only.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

void addWarmUp(void (*work)()) {
  auto& list = warmUps();
  if (std::find(list.begin(), list.end(), work) == list.end()) list.push_back(work);
}

void runWarmUps() {
  for (void (*work)() : warmUps()) work();
}

}  // namespace kestra
