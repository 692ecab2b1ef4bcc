// Extrusion of a flattened glyph: caps by the GLU tessellator, side walls along its boundary.
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <utility>

#include "text_glyphs.h"

namespace kestra::text {
namespace {

struct TessVertex {
  GLdouble xyz[3];
  // Where the vertex came from: the contour point before it, whether the edge from there is
  // straight, and whether it starts its contour. Points the tessellator makes have none.
  const TessVertex* previous = nullptr;
  bool straightBefore = false;
  bool start = false;
};

// What the tessellator's callbacks collect during one run.
struct TessRun {
  std::deque<TessVertex> vertices;  // stable addresses: the tessellator keeps pointers to them
  std::vector<const TessVertex*> triangles;   // three per triangle
  std::vector<std::vector<const TessVertex*>> loops;  // boundary loops
  bool failed = false;
};

void GLAPIENTRY onBegin(GLenum type, void* data) {
  auto* run = static_cast<TessRun*>(data);
  if (type == GL_LINE_LOOP) run->loops.emplace_back();
}

void GLAPIENTRY onVertex(void* vertex, void* data) {
  auto* run = static_cast<TessRun*>(data);
  auto* v = static_cast<const TessVertex*>(vertex);
  if (!run->loops.empty()) {
    run->loops.back().push_back(v);
  } else {
    run->triangles.push_back(v);
  }
}

void GLAPIENTRY onEnd(void*) {}

// Registering an edge-flag callback makes the tessellator give separate triangles only, never
// fans or strips.
void GLAPIENTRY onEdgeFlag(GLboolean, void*) {}

void GLAPIENTRY onCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
  auto* run = static_cast<TessRun*>(data);
  run->vertices.push_back({{coords[0], coords[1], 0.0}});
  *out = &run->vertices.back();
}

void GLAPIENTRY onError(GLenum, void* data) { static_cast<TessRun*>(data)->failed = true; }

bool tessellate(const std::vector<Contour>& contours, bool boundaryOnly, TessRun& run) {
  GLUtesselator* tess = gluNewTess();
  if (!tess) return false;
  using Callback = void(GLAPIENTRY*)();
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(onBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(onVertex));
  gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(onEnd));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(onCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(onError));
  if (!boundaryOnly) gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(onEdgeFlag));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, boundaryOnly ? GL_TRUE : GL_FALSE);
  gluTessNormal(tess, 0.0, 0.0, 1.0);
  gluTessBeginPolygon(tess, &run);
  for (const Contour& contour : contours) {
    gluTessBeginContour(tess);
    const size_t first = run.vertices.size();
    for (const Point& p : contour) {
      run.vertices.push_back({{p.x, p.y, 0.0}});
      TessVertex& v = run.vertices.back();
      v.straightBefore = p.straightBefore;
      v.start = run.vertices.size() - 1 == first;
      if (!v.start) v.previous = &run.vertices[run.vertices.size() - 2];
      gluTessVertex(tess, v.xyz, &v);
    }
    if (run.vertices.size() > first) run.vertices[first].previous = &run.vertices.back();
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  return !run.failed;
}

uint32_t addVertex(GlyphMesh& out, const GLdouble* p, float z, float nx, float ny, float nz) {
  out.vertices.push_back({float(p[0]), float(p[1]), z, nx, ny, nz});
  return uint32_t(out.vertices.size() - 1);
}

// The tessellator gives the triangles counter-clockwise about its normal +z in right-handed
// terms: (b - a) x (c - a) points along +z. In Direct3D's left-handed space that is clockwise
// seen from +z, so the back cap takes them as they come and the front cap reversed. The order is kept as given, not worked out
// from each triangle, because the tessellator also gives zero-area triangles along straight
// edges that carry extra vertices, and they must turn the same way as their neighbours.
void addCap(GlyphMesh& out, const TessRun& run, float z, float nz) {
  std::unordered_map<const TessVertex*, uint32_t> index;
  auto at = [&](const TessVertex* v) {
    auto [it, added] = index.try_emplace(v, 0);
    if (added) it->second = addVertex(out, v->xyz, z, 0.0f, 0.0f, nz);
    return it->second;
  };
  for (size_t i = 0; i + 2 < run.triangles.size(); i += 3) {
    uint32_t a = at(run.triangles[i]), b = at(run.triangles[i + 1]), c = at(run.triangles[i + 2]);
    if (nz < 0) std::swap(b, c);
    out.indices.insert(out.indices.end(), {a, b, c});
  }
}

// Whether the boundary edge from a to b lies on a straight piece of the outline, which ever way
// the loop runs it. An edge the tessellator made (where contours cross) is taken as straight.
bool straightEdge(const TessVertex* a, const TessVertex* b) {
  if (b->previous == a) return b->straightBefore;
  if (a->previous == b) return a->straightBefore;
  return true;
}

// Boundary loops come with the filled side on their left (outer loops counter-clockwise about
// +z, holes clockwise), so the outward normal of an edge points to its right. A straight edge
// has vertices of its own with its normal; the chords of a curve share theirs, with the mean
// of the two edges' normals weighted by their lengths. A loop starts where its contour started
// (if it holds that point), and a curve running through its start is cut there.
void addWalls(GlyphMesh& out, const TessRun& boundary, float extrusion) {
  for (const auto& loop : boundary.loops) {
    std::vector<const TessVertex*> points;
    for (const TessVertex* v : loop)
      if (points.empty() || v->xyz[0] != points.back()->xyz[0] || v->xyz[1] != points.back()->xyz[1])
        points.push_back(v);
    while (points.size() > 1 && points.back()->xyz[0] == points[0]->xyz[0] && points.back()->xyz[1] == points[0]->xyz[1])
      points.pop_back();
    size_t n = points.size();
    if (n < 2) continue;
    auto start = std::find_if(points.begin(), points.end(), [](const TessVertex* v) { return v->start; });
    if (start != points.end()) std::rotate(points.begin(), start, points.end());
    // Edge i runs from point i to point i + 1: its unit normal, its normal scaled by its length.
    std::vector<float> nx(n), ny(n);
    std::vector<double> px(n), py(n);
    std::vector<bool> straight(n);
    for (size_t i = 0; i < n; ++i) {
      const GLdouble *a = points[i]->xyz, *b = points[(i + 1) % n]->xyz;
      px[i] = b[1] - a[1], py[i] = -(b[0] - a[0]);
      double length = std::hypot(px[i], py[i]);
      nx[i] = float(px[i] / length), ny[i] = float(py[i] / length);
      straight[i] = straightEdge(points[i], points[(i + 1) % n]);
    }
    // Vertices (z 0, then z -extrusion) where each edge starts and where it ends.
    std::vector<uint32_t> starts(n), ends(n);
    auto pair = [&](size_t i, float mx, float my) {
      uint32_t at = addVertex(out, points[i]->xyz, 0.0f, mx, my, 0.0f);
      addVertex(out, points[i]->xyz, -extrusion, mx, my, 0.0f);
      return at;
    };
    for (size_t i = 0; i < n; ++i) {
      size_t before = (i + n - 1) % n;
      // A curve that doubles back (a cusp) keeps the corner: a mean normal would face away
      // from both walls.
      if (!straight[before] && !straight[i] && nx[before] * nx[i] + ny[before] * ny[i] > 0.0f) {
        double mx = px[before] + px[i], my = py[before] + py[i], m = std::hypot(mx, my);
        float sx = m > 0 ? float(mx / m) : nx[i], sy = m > 0 ? float(my / m) : ny[i];
        starts[i] = pair(i, sx, sy);
        ends[before] = i == 0 ? pair(i, sx, sy) : starts[i];
      } else {
        ends[before] = pair(i, nx[before], ny[before]);
        starts[i] = pair(i, nx[i], ny[i]);
      }
    }
    for (size_t i = 0; i < n; ++i) {
      uint32_t a0 = starts[i], a1 = starts[i] + 1, b0 = ends[i], b1 = ends[i] + 1;
      // Clockwise seen from outside, the side the normal points to.
      out.indices.insert(out.indices.end(), {a0, a1, b1, a0, b1, b0});
    }
  }
}

}  // namespace

bool extrudeContours(const std::vector<Contour>& contours, float extrusion, GlyphMesh& out) {
  if (contours.empty()) return true;
  TessRun caps, boundary;
  if (!tessellate(contours, false, caps) || !tessellate(contours, true, boundary)) return false;
  addCap(out, caps, 0.0f, 1.0f);
  addCap(out, caps, -extrusion, -1.0f);
  addWalls(out, boundary, extrusion);
  return true;
}

}  // namespace kestra::text
