// The variants kept between runs and the GL pipeline state of their records.
#include "program_cache.h"

#include <cstring>

namespace kestra {
namespace {

// Records are compared and stored as bytes: a copy into zeroed storage leaves no stray padding.
CachedVariant canonical(const CachedVariant& entry) {
  CachedVariant out;
  std::memset(static_cast<void*>(&out), 0, sizeof out);
  std::memcpy(static_cast<void*>(&out.program), &entry.program, sizeof entry.program);
  std::memcpy(static_cast<void*>(&out.pipeline), &entry.pipeline, sizeof entry.pipeline);
  return out;
}

bool sameBytes(const CachedVariant& a, const CachedVariant& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

const hooks::CacheKind ProgramCache::kKind = {
    "variants",
    {'K', 'E', 'S', 'T', 'R', 'A', '-', 'V', 'A', 'R', 'I', 'A', 'N', 'T', 'S', '\n'},
    kFormatVersion,
    sizeof(CachedVariant),
    kMaxEntries};

bool ProgramCache::fromRecords(const std::vector<uint8_t>& records, std::vector<CachedVariant>& out) {
  out.clear();
  if (records.size() % sizeof(CachedVariant) != 0 || records.size() / sizeof(CachedVariant) > kMaxEntries) return false;
  out.resize(records.size() / sizeof(CachedVariant));
  if (!out.empty()) std::memcpy(static_cast<void*>(out.data()), records.data(), records.size());
  return true;
}

bool ProgramCache::load() {
  entries_.clear();
  std::vector<uint8_t> records;
  std::vector<CachedVariant> read;
  if (hooks::readCache(kKind, records) != hooks::Cached::Read || !fromRecords(records, read)) return false;
  // A file whose checksum holds may still repeat a record or hold one no draw could make: those
  // would take the places of the variants the program really draws with, for good.
  size_t kept = 0;
  for (const CachedVariant& entry : read) kept += usable(entry) && add(entry);
  return kept != read.size();
}

bool ProgramCache::usable(const CachedVariant& entry) {
  return entry.program.fragment.textureUnits <= DWORD(kTextureUnits);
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

bool ProgramCache::save() const { return hooks::writeCache(kKind, entries_.data(), entries_.size()); }

PipelineState currentPipelineState(int units, const GlProfile& profile) {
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
  s.polygonMode = uint32_t(profile.fillMode());
  if (units <= 0) return s;
  const GLint active = GLint(integer(GL_ACTIVE_TEXTURE));
  for (int u = 0; u < units && u < kTextureUnits; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    if (integer(GL_TEXTURE_BINDING_2D) == 0) continue;
    const GLint swizzle = profile.alphaSwizzle();
    GLint maxLevel = 0;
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

void applyPipelineState(const PipelineState& s, GLuint sampler, const GlProfile& profile) {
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
  profile.setFillMode(GLenum(s.polygonMode));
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
