// Glyph outlines from FreeType, flattened and extruded once per font, glyph, deviation and
// extrusion: the game rebuilds its score text every frame, and tessellation is the costly part.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <kestra/hooks.h>
#include <kestra/font_lookup.h>
#include <kestra/warm_up.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "text_glyphs.h"

namespace kestra::text {
namespace {

// A text of more vertices than this (about 100 MB of them) is refused rather than built.
constexpr size_t kMaxTextVertices = size_t(1) << 22;
// The cache is emptied when it holds this many glyphs or this many bytes of them, so odd
// arguments (tiny deviations, thousands of Chinese glyphs) cannot grow it forever. Glyphs are
// shared: a text being built keeps its own glyphs alive when the cache lets go of them.
constexpr size_t kMaxCachedGlyphs = 8192;
constexpr size_t kMaxCachedBytes = size_t(32) << 20;

// The face is used as GDI makes it for a text mesh: a cell height of one em square, which
// gives em * em / cell pixels per em, rounded (1697 for Tahoma: em 2048, cell 2472), hinted at
// that size. One mesh unit is em pixels of it.
struct Face {
  FT_Face face = nullptr;
  double em = 2048.0;   // the face's em square in font units
  FT_Pos embolden = 0;  // 26.6 pixels added to each side when bold must be synthesised
};

using GlyphKey = std::tuple<const Face*, FT_UInt, float, float>;

// A glyph a text of this program was built with, kept in the user's cache folder: the next
// start builds it in its first pause rather than in its first frame (opening the face and
// tessellating the HUD's first texts cost a millisecond or two there).
struct GlyphRequest {
  char face[LF_FACESIZE];  // the lower-case face name, padded with NULs
  int32_t weight;          // 0..1000
  float deviation, extrusion;
  uint32_t codePoint;
};
static_assert(sizeof(GlyphRequest) == 48, "a record has no padding");

// A program that asks for more glyphs than this is no game's HUD; the least recently used go.
constexpr size_t kMaxRequests = 256;
constexpr hooks::CacheKind kRequestFile = {
    "glyphs",
    {'K', 'E', 'S', 'T', 'R', 'A', '-', 'G', 'L', 'Y', 'P', 'H', 'S', 'E', 'T', '\n'},
    1,
    sizeof(GlyphRequest),
    kMaxRequests};

struct Cache {
  std::mutex guard;
  FT_Library library = nullptr;
  std::map<std::string, std::unique_ptr<Face>> filesOpened;  // by path and face index
  std::map<std::pair<std::string, LONG>, Face*> byName;       // by lower-case face name and weight
  std::map<GlyphKey, std::shared_ptr<const GlyphMesh>> glyphs;
  size_t glyphBytes = 0;   // vertices and indices of the cached glyphs
  size_t glyphsBuilt = 0;  // tessellations done, for tests
  bool requestsRead = false;
  bool keeping = false;  // the requests are kept between runs
  std::vector<GlyphRequest> requests;  // the file's, then those added since
};

Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

// GDI's cell height: the OS/2 table's Windows ascent plus descent, else hhea's.
double cellHeight(FT_Face face) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
    return double(os2->usWinAscent) + os2->usWinDescent;
  if (face->ascender - face->descender > 0) return double(face->ascender - face->descender);
  return face->units_per_EM > 0 ? face->units_per_EM : 2048.0;
}

std::string lowerFaceName(const LOGFONTA& font) {
  std::string name(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
  for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return name;
}

Face* openFace(Cache& c, const LOGFONTA& font) {
  std::string name = lowerFaceName(font);
  LONG weight = std::clamp<LONG>(font.lfWeight, 0, 1000);
  auto key = std::make_pair(name, weight);
  if (auto it = c.byName.find(key); it != c.byName.end()) return it->second;
  if (!c.library && FT_Init_FreeType(&c.library) != 0) return nullptr;
  auto file = findFont(name, weight);
  // A text mesh needs outlines: a bitmap face (the system font a new context holds is one)
  // gives way to the sans face of that weight, as GDI maps an outline-only request.
  if (file && !file->scalable) file = findFont("", weight);
  if (!file) return nullptr;
  std::string fileKey = file->path + "#" + std::to_string(file->index) + (file->syntheticBold ? "b" : "");
  auto& opened = c.filesOpened[fileKey];
  if (!opened) {
    auto face = std::make_unique<Face>();
    if (FT_New_Face(c.library, file->path.c_str(), file->index, &face->face) != 0) {
      c.filesOpened.erase(fileKey);
      return nullptr;
    }
    face->em = face->face->units_per_EM > 0 ? double(face->face->units_per_EM) : 2048.0;
    const double ppem = std::clamp(std::round(face->em * face->em / cellHeight(face->face)), 1.0, 16384.0);
    if (FT_Set_Pixel_Sizes(face->face, 0, FT_UInt(ppem)) != 0) {
      FT_Done_Face(face->face);
      c.filesOpened.erase(fileKey);
      return nullptr;
    }
    // A 48th of the em on each side.
    if (file->syntheticBold) face->embolden = std::max<FT_Pos>(1, FT_Pos(std::lround(ppem * 64 / 48)));
    opened = std::move(face);
  }
  if (c.byName.size() > 256) c.byName.clear();
  c.byName[key] = opened.get();
  return opened.get();
}

// The glyph's mesh; null when FreeType cannot load it or the tessellator fails. wasBuilt:
// set when it was not in the cache.
std::shared_ptr<const GlyphMesh> glyphMesh(Cache& c, const Face& face, FT_UInt glyph, float deviation,
                                           float extrusion, bool* wasBuilt = nullptr) {
  GlyphKey key{&face, glyph, deviation, extrusion};
  if (auto it = c.glyphs.find(key); it != c.glyphs.end()) return it->second;
  if (wasBuilt) *wasBuilt = true;
  ++c.glyphsBuilt;
  // Hinted at the em-square size, as GDI gives the outline: its points and advances then lie on
  // the same pixels as D3DX's. A face whose hinting program fails gives its outline unhinted.
  if (FT_Load_Glyph(face.face, glyph, FT_LOAD_NO_BITMAP) != 0 &&
      FT_Load_Glyph(face.face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
    return nullptr;
  FT_GlyphSlot slot = face.face->glyph;
  auto built = std::make_shared<GlyphMesh>();
  GlyphMesh& mesh = *built;
  const double unit = 1.0 / (64.0 * face.em);  // mesh units per 26.6 pixel unit
  const FT_Pos embolden = slot->format == FT_GLYPH_FORMAT_OUTLINE ? face.embolden : 0;
  mesh.advance = float(std::round(double(slot->metrics.horiAdvance + embolden) / 64.0) / face.em);
  // A glyph without an outline has a black box of one pixel at the pen, as GDI reports it.
  mesh.maxX = float(1.0 / face.em);
  mesh.minY = -mesh.maxX;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && glyph != 0 && slot->outline.n_points > 0) {
    if (embolden) FT_Outline_Embolden(&slot->outline, embolden);
    // Deviation 0 asks for one pixel of the em-square font, a design unit of the face.
    const double limit = deviation > 0 ? double(deviation) * face.em * 64.0 : 64.0;
    std::vector<Contour> contours;
    if (!flattenOutline(slot->outline, unit, limit, contours) || !extrudeContours(contours, extrusion, mesh))
      return nullptr;
    // The black box: the outline's control box (control points too) out to whole pixels.
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    auto pixels = [&face](FT_Pos v) { return float(double(v / 64) / face.em); };
    mesh.minX = pixels(box.xMin & -64), mesh.minY = pixels(box.yMin & -64);
    mesh.maxX = pixels((box.xMax + 63) & -64), mesh.maxY = pixels((box.yMax + 63) & -64);
  }
  size_t bytes = mesh.vertices.size() * sizeof(Vertex) + mesh.indices.size() * sizeof(uint32_t);
  if (c.glyphs.size() >= kMaxCachedGlyphs || c.glyphBytes + bytes > kMaxCachedBytes) {
    c.glyphs.clear();
    c.glyphBytes = 0;
  }
  c.glyphs.emplace(key, built);
  c.glyphBytes += bytes;
  return built;
}

// The file came from disk and may hold anything: only what a text could have asked for is built.
bool usable(const GlyphRequest& r) {
  return std::memchr(r.face, 0, sizeof r.face) && r.weight >= 0 && r.weight <= 1000 && std::isfinite(r.deviation) &&
         r.deviation >= 0 && std::isfinite(r.extrusion) && r.extrusion >= 0 && r.codePoint <= 0x10FFFF;
}

// A file that cannot be written costs the next start its warm-up only.
void saveRequests(const Cache& c) {
  hooks::writeCache(kRequestFile, c.requests.data(), c.requests.size());
}

// The file's records that a text could have asked for, each once, oldest use first. A file that
// held anything else (a damaged file, a record no text could have made, one twice) is written
// again without it, so that it does not stay for good.
void readRequests(Cache& c) {
  if (c.requestsRead) return;
  c.requestsRead = true;
  c.keeping = hooks::caching();
  std::vector<uint8_t> records;
  const hooks::Cached kept = hooks::readCache(kRequestFile, records);
  if (kept != hooks::Cached::Read) {
    if (kept == hooks::Cached::Damaged) saveRequests(c);
    return;
  }
  const size_t count = records.size() / sizeof(GlyphRequest);
  for (size_t i = 0; i < count; ++i) {
    GlyphRequest r;
    std::memcpy(static_cast<void*>(&r), records.data() + i * sizeof r, sizeof r);
    auto same = [&r](const GlyphRequest& e) { return std::memcmp(&e, &r, sizeof r) == 0; };
    if (usable(r) && std::none_of(c.requests.begin(), c.requests.end(), same)) c.requests.push_back(r);
  }
  if (c.requests.size() != count) saveRequests(c);
}

GlyphRequest requestOf(const LOGFONTA& font, uint32_t code, float deviation, float extrusion) {
  GlyphRequest r;
  std::memset(static_cast<void*>(&r), 0, sizeof r);  // no stray bytes in the file
  const std::string name = lowerFaceName(font);
  std::memcpy(r.face, name.data(), std::min(name.size(), sizeof r.face - 1));
  r.weight = std::clamp<int32_t>(font.lfWeight, 0, 1000);
  r.deviation = deviation;
  r.extrusion = extrusion;
  r.codePoint = code;
  return r;
}

// Keeps the glyphs of a text that had to be built, as the most recently used; at the limit the
// least recently used give way. The file is written when one is new (a few times in a program's
// life: its texts repeat their characters).
void noteRequests(Cache& c, const LOGFONTA& font, const std::vector<uint32_t>& codes, float deviation,
                  float extrusion) {
  readRequests(c);
  if (!c.keeping) return;
  std::vector<uint32_t> distinct = codes;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  bool added = false;
  for (uint32_t code : distinct) {
    const GlyphRequest r = requestOf(font, code, deviation, extrusion);
    auto same = [&r](const GlyphRequest& e) { return std::memcmp(&e, &r, sizeof r) == 0; };
    auto it = std::find_if(c.requests.begin(), c.requests.end(), same);
    if (it != c.requests.end()) {
      c.requests.erase(it);
    } else {
      added = true;
    }
    c.requests.push_back(r);
  }
  if (c.requests.size() > kMaxRequests)
    c.requests.erase(c.requests.begin(), c.requests.end() - std::ptrdiff_t(kMaxRequests));
  // A new order alone waits for the next new glyph: texts rebuilt after the cache emptied
  // itself do not rewrite the file.
  if (added) saveRequests(c);
}

// The glyphs of earlier runs, built in the program's first pause.
void warmGlyphs(warmup::Clock::time_point deadline) {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.guard);
  readRequests(c);
  // The most recently used first, should the time run out.
  for (auto it = c.requests.rbegin(); it != c.requests.rend(); ++it) {
    if (warmup::Clock::now() > deadline) break;
    const GlyphRequest& r = *it;
    LOGFONTA font{};
    std::memcpy(font.lfFaceName, r.face, sizeof r.face);
    font.lfWeight = r.weight;
    Face* face = openFace(c, font);
    if (face) glyphMesh(c, *face, FT_Get_Char_Index(face->face, r.codePoint), r.deviation, r.extrusion);
  }
}

// Its own address names the work (forgetGlyphs adds it again).
const bool warmUpAdded = (warmup::add(&warmUpAdded, &warmGlyphs), true);

}  // namespace

size_t glyphsBuilt() {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.guard);
  return c.glyphsBuilt;
}

void forgetGlyphs() {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.guard);
  c.glyphs.clear();
  c.glyphBytes = 0;
  c.requestsRead = false;
  c.requests.clear();
  warmup::remove(&warmUpAdded);
  warmup::add(&warmUpAdded, &warmGlyphs);  // as at a new start
}

HRESULT buildText(const LOGFONTA& font, const std::vector<uint32_t>& codePoints, float deviation,
                  float extrusion, MeshGeometry& geometry, std::vector<GlyphBox>* boxes) {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.guard);
  Face* face = openFace(c, font);
  if (!face) return E_FAIL;
  std::vector<std::shared_ptr<const GlyphMesh>> glyphs;
  glyphs.reserve(codePoints.size());
  size_t vertexCount = 0, indexCount = 0;
  bool built = false;
  for (uint32_t code : codePoints) {
    // A character the face lacks is its glyph 0, which advances without geometry.
    auto g = glyphMesh(c, *face, FT_Get_Char_Index(face->face, code), deviation, extrusion, &built);
    if (!g) return E_FAIL;
    vertexCount += g->vertices.size();
    indexCount += g->indices.size();
    if (vertexCount > kMaxTextVertices) return E_OUTOFMEMORY;
    glyphs.push_back(std::move(g));
  }
  if (built) noteRequests(c, font, codePoints, deviation, extrusion);
  geometry.fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
  geometry.stride = sizeof(Vertex);
  geometry.vertices.resize(vertexCount * sizeof(Vertex));
  geometry.indices.resize(indexCount);
  geometry.attributes.assign(indexCount / 3, 0);
  auto* vertexOut = reinterpret_cast<Vertex*>(geometry.vertices.data());
  uint32_t* indexOut = geometry.indices.data();
  float pen = 0.0f;
  uint32_t base = 0;
  for (const auto& g : glyphs) {
    for (const Vertex& v : g->vertices) {
      *vertexOut = v;
      vertexOut->x += pen;
      ++vertexOut;
    }
    for (uint32_t i : g->indices) *indexOut++ = base + i;
    base += uint32_t(g->vertices.size());
    if (boxes) boxes->push_back({g->minX, g->minY, g->maxX, g->maxY, g->advance});
    pen += g->advance;
  }
  return D3D_OK;
}

}  // namespace kestra::text
