// Glyph outlines from FreeType, flattened and extruded once per font, glyph, deviation and
// extrusion: the game rebuilds its score text every frame, and tessellation is the costly part.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <kestra/cache_file.h>
#include <kestra/font_lookup.h>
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

// No curve is cut into more pieces than this, whatever deviation is asked for.
constexpr int kMaxCurvePieces = 256;
// A text of more vertices than this (about 100 MB of them) is refused rather than built.
constexpr size_t kMaxTextVertices = size_t(1) << 22;
// The cache is emptied when it holds this many glyphs or this many bytes of them, so odd
// arguments (tiny deviations, thousands of Chinese glyphs) cannot grow it forever. Glyphs are
// shared: a text being built keeps its own glyphs alive when the cache lets go of them.
constexpr size_t kMaxCachedGlyphs = 8192;
constexpr size_t kMaxCachedBytes = size_t(32) << 20;

struct Face {
  FT_Face face = nullptr;
  double scale = 1.0;       // mesh units per font unit: about 1 / (Windows ascent + descent)
  FT_Pos embolden = 0;      // font units added to each side when bold must be synthesised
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

// A program that asks for more glyphs than this is no game's HUD; the rest are not kept.
constexpr size_t kMaxRequests = 256;
constexpr RecordFileFormat kRequestFile = {
    {'K', 'E', 'S', 'T', 'R', 'A', '-', 'G', 'L', 'Y', 'P', 'H', 'S', 'E', 'T', '\n'}, 1, sizeof(GlyphRequest),
    kMaxRequests};
// The warm-up stops building glyphs after this long, whatever the file asks for.
constexpr auto kWarmUpBudget = std::chrono::milliseconds(100);

struct Cache {
  std::mutex guard;
  FT_Library library = nullptr;
  std::map<std::string, std::unique_ptr<Face>> filesOpened;  // by path and face index
  std::map<std::pair<std::string, LONG>, Face*> byName;       // by lower-case face name and weight
  std::map<GlyphKey, std::shared_ptr<const GlyphMesh>> glyphs;
  size_t glyphBytes = 0;   // vertices and indices of the cached glyphs
  size_t glyphsBuilt = 0;  // tessellations done, for tests
  bool requestsRead = false;
  std::string requestsPath;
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
    // GDI makes the font at a whole number of pixels per em: a cell height of one em square
    // gives em * em / cell, rounded. One mesh unit is then an em square of those pixels.
    const double em = face->face->units_per_EM > 0 ? double(face->face->units_per_EM) : 2048.0;
    face->scale = std::max(1.0, std::round(em * em / cellHeight(face->face))) / (em * em);
    if (file->syntheticBold) face->embolden = std::max<FT_Pos>(1, face->face->units_per_EM / 48);
    opened = std::move(face);
  }
  if (c.byName.size() > 256) c.byName.clear();
  c.byName[key] = opened.get();
  return opened.get();
}

// Collects an outline's contours in mesh units, cutting curves into chords that stray at most
// `deviation` from the curve.
struct Flattener {
  double scale, deviation;
  std::vector<Contour> contours;
  Point last{0, 0};

  Point at(const FT_Vector* v) const { return {v->x * scale, v->y * scale}; }
  // A uniform cut into n pieces keeps the chord within h^2/8 * max|B''| of the curve (h = 1/n).
  int pieces(double secondDerivativeBound) const {
    double n = std::ceil(std::sqrt(secondDerivativeBound / (8.0 * deviation)));
    return int(std::clamp(n, 1.0, double(kMaxCurvePieces)));
  }
  void add(Point p) {
    Contour& c = contours.back();
    if (c.empty() || c.back().x != p.x || c.back().y != p.y) c.push_back(p);
    last = p;
  }

  static int moveTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->contours.emplace_back();
    f->add(f->at(to));
    return 0;
  }
  static int lineTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->add(f->at(to));
    return 0;
  }
  static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    Point p0 = f->last, p1 = f->at(control), p2 = f->at(to);
    double ax = p0.x - 2 * p1.x + p2.x, ay = p0.y - 2 * p1.y + p2.y;
    int n = f->pieces(2.0 * std::hypot(ax, ay));
    for (int i = 1; i <= n; ++i) {
      double t = double(i) / n, u = 1 - t;
      f->add({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    return 0;
  }
  static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    Point p0 = f->last, p1 = f->at(c1), p2 = f->at(c2), p3 = f->at(to);
    double bound = 6.0 * std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                                  std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    int n = f->pieces(bound);
    for (int i = 1; i <= n; ++i) {
      double t = double(i) / n, u = 1 - t;
      double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      f->add({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
    return 0;
  }
};

bool flatten(FT_Outline& outline, double scale, double deviation, std::vector<Contour>& contours) {
  Flattener f{scale, deviation, {}, {0, 0}};
  FT_Outline_Funcs funcs{};
  funcs.move_to = &Flattener::moveTo;
  funcs.line_to = &Flattener::lineTo;
  funcs.conic_to = &Flattener::conicTo;
  funcs.cubic_to = &Flattener::cubicTo;
  if (FT_Outline_Decompose(&outline, &funcs, &f) != 0) return false;
  for (Contour& c : f.contours) {
    if (c.size() > 1 && c.front().x == c.back().x && c.front().y == c.back().y) c.pop_back();
    if (c.size() >= 3) contours.push_back(std::move(c));
  }
  return true;
}

// The glyph's mesh; null when FreeType cannot load it or the tessellator fails. wasBuilt:
// set when it was not in the cache.
std::shared_ptr<const GlyphMesh> glyphMesh(Cache& c, const Face& face, FT_UInt glyph, float deviation,
                                           float extrusion, bool* wasBuilt = nullptr) {
  GlyphKey key{&face, glyph, deviation, extrusion};
  if (auto it = c.glyphs.find(key); it != c.glyphs.end()) return it->second;
  if (wasBuilt) *wasBuilt = true;
  ++c.glyphsBuilt;
  if (FT_Load_Glyph(face.face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return nullptr;
  FT_GlyphSlot slot = face.face->glyph;
  auto built = std::make_shared<GlyphMesh>();
  GlyphMesh& mesh = *built;
  // GDI makes the font at its em-square size and measures in whole pixels of that size: the
  // advance is rounded to a pixel, and the black box and origin snap outward to the grid.
  const double em = face.face->units_per_EM > 0 ? double(face.face->units_per_EM) : 2048.0;
  mesh.advance = float(std::round(double(slot->metrics.horiAdvance + face.embolden) * face.scale * em) / em);
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && glyph != 0) {
    if (face.embolden) FT_Outline_Embolden(&slot->outline, face.embolden);
    // Deviation 0 asks for the outline as exactly as the font's own units allow; a smaller one
    // than that unit adds nothing but pieces, so none is finer.
    double limit = std::max(double(deviation), face.scale);
    std::vector<Contour> contours;
    if (!flatten(slot->outline, face.scale, limit, contours) || !extrudeContours(contours, extrusion, mesh))
      return nullptr;
    if (!mesh.vertices.empty()) {
      mesh.minX = mesh.maxX = mesh.vertices[0].x;
      mesh.minY = mesh.maxY = mesh.vertices[0].y;
      for (const Vertex& v : mesh.vertices) {
        mesh.minX = std::min(mesh.minX, v.x), mesh.maxX = std::max(mesh.maxX, v.x);
        mesh.minY = std::min(mesh.minY, v.y), mesh.maxY = std::max(mesh.maxY, v.y);
      }
      // A bound already on a pixel line (within float rounding) stays on it.
      auto down = [em](float v) { return float(std::floor(double(v) * em + 1e-3) / em); };
      auto up = [em](float v) { return float(std::ceil(double(v) * em - 1e-3) / em); };
      mesh.minX = down(mesh.minX), mesh.minY = down(mesh.minY);
      mesh.maxX = up(mesh.maxX), mesh.maxY = up(mesh.maxY);
    }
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

void readRequests(Cache& c) {
  if (c.requestsRead) return;
  c.requestsRead = true;
  c.requestsPath = cacheFilePath("glyphs");
  std::vector<uint8_t> records;
  if (!readRecordFile(kRequestFile, c.requestsPath, records)) return;
  c.requests.resize(records.size() / sizeof(GlyphRequest));
  if (!c.requests.empty()) std::memcpy(static_cast<void*>(c.requests.data()), records.data(), records.size());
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

// Keeps the glyphs of a text that had to be built; the file is written when one is new (a few
// times in a program's life: its texts repeat their characters).
void noteRequests(Cache& c, const LOGFONTA& font, const std::vector<uint32_t>& codes, float deviation,
                  float extrusion) {
  readRequests(c);
  if (c.requestsPath.empty()) return;
  bool added = false;
  for (uint32_t code : codes) {
    const GlyphRequest r = requestOf(font, code, deviation, extrusion);
    auto same = [&r](const GlyphRequest& e) { return std::memcmp(&e, &r, sizeof r) == 0; };
    if (c.requests.size() >= kMaxRequests || std::any_of(c.requests.begin(), c.requests.end(), same)) continue;
    c.requests.push_back(r);
    added = true;
  }
  // A file that cannot be written costs the next start its warm-up only.
  if (added) writeRecordFile(kRequestFile, c.requestsPath, c.requests.data(), c.requests.size());
}

// The file came from disk and may hold anything: only what a text could have asked for is built.
bool usable(const GlyphRequest& r) {
  return std::memchr(r.face, 0, sizeof r.face) && r.weight >= 0 && r.weight <= 1000 && std::isfinite(r.deviation) &&
         r.deviation >= 0 && std::isfinite(r.extrusion) && r.extrusion >= 0 && r.codePoint <= 0x10FFFF;
}

// The glyphs of earlier runs, built in the program's first pause.
void warmGlyphs() {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.guard);
  readRequests(c);
  const auto deadline = std::chrono::steady_clock::now() + kWarmUpBudget;
  for (const GlyphRequest& r : c.requests) {
    if (std::chrono::steady_clock::now() > deadline) break;
    if (!usable(r)) continue;
    LOGFONTA font{};
    std::memcpy(font.lfFaceName, r.face, sizeof r.face);
    font.lfWeight = r.weight;
    Face* face = openFace(c, font);
    if (face) glyphMesh(c, *face, FT_Get_Char_Index(face->face, r.codePoint), r.deviation, r.extrusion);
  }
}

[[maybe_unused]] const bool warmUpAdded = (addWarmUp(&warmGlyphs), true);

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
