// The variant cache file: reading it with every limit checked, writing it atomically, and the
// GL pipeline state of its records.
#include "program_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kestra {
namespace {

constexpr char kMagic[16] = {'K', 'E', 'S', 'T', 'R', 'A', '-', 'V', 'A', 'R', 'I', 'A', 'N', 'T', 'S', '\n'};
constexpr size_t kHeaderBytes = sizeof kMagic + 3 * sizeof(uint32_t);
constexpr size_t kMaxFileBytes = kHeaderBytes + ProgramCache::kMaxEntries * sizeof(CachedVariant) + sizeof(uint64_t);

uint64_t checksum(const uint8_t* data, size_t size) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
  return h;
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
}

uint32_t getU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Records are compared and stored as bytes: a copy into zeroed storage leaves no stray padding.
CachedVariant canonical(const CachedVariant& entry) {
  CachedVariant out;
  std::memset(static_cast<void*>(&out), 0, sizeof out);
  std::memcpy(static_cast<void*>(&out.program), &entry.program, sizeof entry.program);
  std::memcpy(static_cast<void*>(&out.pipeline), &entry.pipeline, sizeof entry.pipeline);
  return out;
}

bool sameBytes(const CachedVariant& a, const CachedVariant& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool makeFolders(const std::string& file) {
  for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
    std::string folder = file.substr(0, at);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

std::string ProgramCache::defaultPath() {
  // One file per program: a test program's odd states are not the game's to warm up.
  std::string name = program_invocation_short_name ? program_invocation_short_name : "";
  for (char& c : name)
    if (c == '/' || c == '.' || c == ' ') c = '_';
  if (name.empty()) name = "program";
  const std::string file = "/kestra/variants-" + name;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return std::string(cache) + file;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache" + file;
  return "";
}

bool ProgramCache::parse(const std::vector<uint8_t>& bytes, std::vector<CachedVariant>& out) {
  out.clear();
  if (bytes.size() < kHeaderBytes + sizeof(uint64_t) || bytes.size() > kMaxFileBytes) return false;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  const uint8_t* p = bytes.data() + sizeof kMagic;
  const uint32_t version = getU32(p), recordBytes = getU32(p + 4), count = getU32(p + 8);
  if (version != kFormatVersion || recordBytes != sizeof(CachedVariant) || count > kMaxEntries) return false;
  const size_t body = size_t(count) * sizeof(CachedVariant);
  if (bytes.size() != kHeaderBytes + body + sizeof(uint64_t)) return false;
  const uint8_t* records = bytes.data() + kHeaderBytes;
  uint64_t stored = 0;
  for (int b = 0; b < 8; ++b) stored |= uint64_t(records[body + size_t(b)]) << (8 * b);
  if (stored != checksum(records, body)) return false;
  out.resize(count);
  if (body > 0) std::memcpy(static_cast<void*>(out.data()), records, body);  // an empty vector's data may be null
  return true;
}

std::vector<uint8_t> ProgramCache::serialise(const std::vector<CachedVariant>& entries) {
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  const size_t count = std::min(entries.size(), kMaxEntries);
  putU32(out, kFormatVersion);
  putU32(out, uint32_t(sizeof(CachedVariant)));
  putU32(out, uint32_t(count));
  const size_t start = out.size(), body = count * sizeof(CachedVariant);
  out.resize(start + body);
  if (body > 0) std::memcpy(out.data() + start, entries.data(), body);  // an empty vector's data may be null
  const uint64_t sum = checksum(out.data() + start, body);
  for (int b = 0; b < 8; ++b) out.push_back(uint8_t(sum >> (8 * b)));
  return out;
}

bool ProgramCache::load(const std::string& path) {
  path_ = path;
  entries_.clear();
  if (path.empty()) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  // Never more than a whole cache's worth is read, whatever lies at the path.
  std::vector<uint8_t> bytes(kMaxFileBytes + 1);
  file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  bytes.resize(size_t(file.gcount()));
  return parse(bytes, entries_);
}

bool ProgramCache::add(const CachedVariant& entry) {
  const CachedVariant record = canonical(entry);
  for (const CachedVariant& e : entries_)
    if (sameBytes(e, record)) return false;
  if (entries_.size() >= kMaxEntries) return false;
  entries_.push_back(record);
  return true;
}

void ProgramCache::drop(const CachedVariant& entry) {
  const CachedVariant record = canonical(entry);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (sameBytes(entries_[i], record)) entries_.erase(entries_.begin() + ptrdiff_t(i--));
}

bool ProgramCache::save() const {
  if (path_.empty() || !makeFolders(path_)) return false;
  const std::vector<uint8_t> bytes = serialise(entries_);
  const std::string temporary = path_ + ".tmp" + std::to_string(getpid());
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fclose(file) == 0 && ok;
  // A reader sees the old file or the new one, never half of one.
  if (!ok || std::rename(temporary.c_str(), path_.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

PipelineState currentPipelineState(int units) {
  PipelineState s;
  auto integer = [](GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return uint32_t(v);
  };
  s.blend = glIsEnabled(GL_BLEND);
  if (s.blend) {
    s.blendSrc = integer(GL_BLEND_SRC_RGB);
    s.blendDst = integer(GL_BLEND_DST_RGB);
    s.blendEquation = integer(GL_BLEND_EQUATION_RGB);
  }
  s.depthTest = glIsEnabled(GL_DEPTH_TEST);
  if (s.depthTest) {
    s.depthFunc = integer(GL_DEPTH_FUNC);
    s.depthWrite = integer(GL_DEPTH_WRITEMASK);
  }
  s.cull = glIsEnabled(GL_CULL_FACE);
  if (s.cull) s.cullFace = integer(GL_CULL_FACE_MODE);
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  s.colourMask = uint32_t(mask[0]) | uint32_t(mask[1]) << 1 | uint32_t(mask[2]) << 2 | uint32_t(mask[3]) << 3;
  GLint modes[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  s.polygonMode = uint32_t(modes[0]);
  if (units <= 0) return s;
  const GLint active = GLint(integer(GL_ACTIVE_TEXTURE));
  for (int u = 0; u < units && u < kTextureUnits; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    if (integer(GL_TEXTURE_BINDING_2D) == 0) continue;
    GLint swizzle = 0, maxLevel = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, &swizzle);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    s.alphaSwizzle[u] = uint32_t(swizzle);
    s.mipmapped[u] = maxLevel > 0;
    if (u == 0) {
      const GLuint sampler = integer(GL_SAMPLER_BINDING);
      GLint v[4] = {};
      if (sampler) {
        glGetSamplerParameteriv(sampler, GL_TEXTURE_MIN_FILTER, &v[0]);
        glGetSamplerParameteriv(sampler, GL_TEXTURE_MAG_FILTER, &v[1]);
        glGetSamplerParameteriv(sampler, GL_TEXTURE_WRAP_S, &v[2]);
        glGetSamplerParameteriv(sampler, GL_TEXTURE_WRAP_T, &v[3]);
      }
      s.minFilter = uint32_t(v[0]), s.magFilter = uint32_t(v[1]), s.wrapS = uint32_t(v[2]), s.wrapT = uint32_t(v[3]);
    }
  }
  glActiveTexture(GLenum(active));
  return s;
}

void applyPipelineState(const PipelineState& s, GLuint sampler) {
  // The values came from a file: GL refuses a wrong enum with an error and keeps its state.
  if (s.blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GLenum(s.blendSrc), GLenum(s.blendDst));
    glBlendEquation(GLenum(s.blendEquation));
  } else {
    glDisable(GL_BLEND);
  }
  if (s.depthTest) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GLenum(s.depthFunc));
    glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  if (s.cull) {
    glEnable(GL_CULL_FACE);
    glCullFace(GLenum(s.cullFace));
  } else {
    glDisable(GL_CULL_FACE);
  }
  glColorMask(s.colourMask & 1 ? GL_TRUE : GL_FALSE, s.colourMask & 2 ? GL_TRUE : GL_FALSE,
              s.colourMask & 4 ? GL_TRUE : GL_FALSE, s.colourMask & 8 ? GL_TRUE : GL_FALSE);
  glPolygonMode(GL_FRONT_AND_BACK, GLenum(s.polygonMode));
  if (sampler && s.minFilter) {
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(s.minFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(s.magFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(s.wrapS));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(s.wrapT));
  }
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

}  // namespace kestra
