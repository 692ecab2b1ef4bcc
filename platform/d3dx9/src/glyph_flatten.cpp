// Glyph outlines cut into polygons the way D3DXCreateText cuts them: each quadratic arc is
// halved until it strays at most the deviation from its chord's middle, and the polygon then
// runs through the control points of the pieces (the points between two pieces lie on the line
// that joins those control points). Outline points where the contour runs on almost straight
// are dropped.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "text_glyphs.h"

namespace kestra::text {
namespace {

// A quadratic arc is halved at most this often (256 pieces), whatever deviation is asked for.
constexpr int kMaxHalvings = 8;
// A cubic arc (fonts with PostScript outlines) is cut into at most this many equal pieces.
constexpr int kMaxCubicPieces = 256;
// An outline point where the contour turns by less than half a degree is dropped.
const double kStraightSine = std::sin(0.5 * 3.14159265358979323846 / 180.0);

struct FlatPoint {
  double x, y;
  bool onOutline;       // a point of the outline (may be dropped), not a control point
  bool straightBefore;  // see Point
};

struct Flattener {
  double deviation;  // in the outline's units
  std::vector<std::vector<FlatPoint>> contours;
  double lastX = 0, lastY = 0;

  void add(double x, double y, bool onOutline, bool straight) {
    contours.back().push_back({x, y, onOutline, straight});
    if (onOutline) lastX = x, lastY = y;
  }
  // The arc p0 p1 p2: its middle lies |p0 - 2 p1 + p2| / 4 from its chord's middle; each
  // halving quarters that.
  void conic(double x0, double y0, double x1, double y1, double x2, double y2, int halvings) {
    if (halvings >= kMaxHalvings || std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2) / 4 <= deviation) {
      add(x1, y1, false, false);
      add(x2, y2, true, false);
      return;
    }
    double ax = (x0 + x1) / 2, ay = (y0 + y1) / 2, bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
    double mx = (ax + bx) / 2, my = (ay + by) / 2;
    conic(x0, y0, ax, ay, mx, my, halvings + 1);
    conic(mx, my, bx, by, x2, y2, halvings + 1);
  }

  static int moveTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->contours.emplace_back();
    f->add(double(to->x), double(to->y), true, false);
    return 0;
  }
  static int lineTo(const FT_Vector* to, void* user) {
    static_cast<Flattener*>(user)->add(double(to->x), double(to->y), true, true);
    return 0;
  }
  static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->conic(f->lastX, f->lastY, double(control->x), double(control->y), double(to->x), double(to->y), 0);
    return 0;
  }
  // Equal pieces, enough that each chord stays within the deviation: h^2/8 * max|B''| (h = 1/n).
  static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    double x0 = f->lastX, y0 = f->lastY, x1 = double(c1->x), y1 = double(c1->y), x2 = double(c2->x),
           y2 = double(c2->y), x3 = double(to->x), y3 = double(to->y);
    double bound = 6.0 * std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    int n = int(std::clamp(std::ceil(std::sqrt(bound / (8.0 * f->deviation))), 1.0, double(kMaxCubicPieces)));
    for (int i = 1; i <= n; ++i) {
      double t = double(i) / n, u = 1 - t;
      double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      f->add(a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3, i == n, false);
    }
    return 0;
  }
};

// Drops repeated points and the outline points where the contour runs on straight. When the
// start is dropped, the contour starts at the point before it.
void simplify(std::vector<FlatPoint>& points) {
  // The decomposition ends where it started: the closing edge belongs to the first point.
  auto same = [](const FlatPoint& a, const FlatPoint& b) { return a.x == b.x && a.y == b.y; };
  std::vector<FlatPoint> kept;
  for (const FlatPoint& p : points) {
    if (!kept.empty() && same(kept.back(), p)) {
      kept.back().straightBefore |= p.straightBefore;
      continue;
    }
    kept.push_back(p);
  }
  if (kept.size() > 1 && same(kept.front(), kept.back())) {
    kept.front().straightBefore |= kept.back().straightBefore;
    kept.front().onOutline = kept.front().onOutline && kept.back().onOutline;
    kept.pop_back();
  }
  for (bool dropped = true; dropped && kept.size() > 3;) {
    dropped = false;
    const size_t n = kept.size();
    std::vector<bool> drop(n, false);
    for (size_t i = 0; i < n; ++i) {
      const FlatPoint &a = kept[(i + n - 1) % n], &b = kept[i], &c = kept[(i + 1) % n];
      if (!b.onOutline || drop[(i + n - 1) % n] || (i + 1 == n && drop[0])) continue;  // never two neighbours at once
      double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
      double lengths = std::hypot(ux, uy) * std::hypot(vx, vy);
      drop[i] = ux * vx + uy * vy > 0 && std::fabs(ux * vy - uy * vx) <= kStraightSine * lengths;
      dropped = dropped || drop[i];
    }
    if (!dropped) break;
    std::vector<FlatPoint> next;
    for (size_t i = 0; i < n; ++i) {
      if (!drop[i]) {
        next.push_back(kept[i]);
        continue;
      }
      kept[(i + 1) % n].straightBefore |= kept[i].straightBefore;  // the edges merge
      if ((i + 1) % n == 0 && !next.empty()) next.front().straightBefore |= kept[i].straightBefore;
    }
    if (drop[0] && !next.empty()) std::rotate(next.begin(), next.end() - 1, next.end());
    kept = std::move(next);
  }
  points = std::move(kept);
}

}  // namespace

bool flattenOutline(FT_Outline_& outline, double unit, double deviation, std::vector<Contour>& contours) {
  Flattener f{deviation, {}};
  FT_Outline_Funcs funcs{};
  funcs.move_to = &Flattener::moveTo;
  funcs.line_to = &Flattener::lineTo;
  funcs.conic_to = &Flattener::conicTo;
  funcs.cubic_to = &Flattener::cubicTo;
  if (FT_Outline_Decompose(&outline, &funcs, &f) != 0) return false;
  for (auto& points : f.contours) {
    simplify(points);
    if (points.size() < 3) continue;
    Contour& c = contours.emplace_back();
    for (const FlatPoint& p : points) c.push_back({p.x * unit, p.y * unit, p.straightBefore});
  }
  return true;
}

}  // namespace kestra::text
