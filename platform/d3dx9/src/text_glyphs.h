// The pieces of D3DXCreateText: glyph outlines flattened to polygons, extruded into closed
// meshes, and kept per font, glyph, deviation and extrusion.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "mesh_object.h"

struct FT_Outline_;

namespace kestra::text {

struct Point {
  double x, y;
  // The edge from the contour's previous point to this one lies on a straight piece of the
  // outline (its wall is shaded flat); otherwise it is a chord of a curve (shaded smooth).
  bool straightBefore = false;
};
// A closed polygon: the last point joins the first. The first point is where the contour
// starts: a smooth wall is cut there.
using Contour = std::vector<Point>;

// Vertices of position and normal, as D3DFVF_XYZ | D3DFVF_NORMAL lays them out.
struct Vertex {
  float x, y, z, nx, ny, nz;
};

struct GlyphMesh {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // three per triangle, clockwise seen from outside
  float advance = 0.0f;           // pen step to the next glyph, in mesh units
  float minX = 0, minY = 0, maxX = 0, maxY = 0;  // black box; one pixel square at the pen without geometry
};

// The outline's contours as polygons, in its units times unit: each quadratic arc halved until
// its middle lies within deviation (in the outline's units) of its chord's, and outline points
// where the contour runs on straight dropped. False when FreeType cannot walk the outline.
bool flattenOutline(FT_Outline_& outline, double unit, double deviation, std::vector<Contour>& contours);

// Caps from the GLU tessellator (non-zero winding, so holes stay open) at z 0 (normal +z) and
// z -extrusion (normal -z), and one wall quad per boundary edge: a straight edge with its own
// vertices and outward normal, the chords of a curve sharing theirs with a mean normal.
// False when the tessellator reports an error.
bool extrudeContours(const std::vector<Contour>& contours, float extrusion, GlyphMesh& out);

// A character's place in a built text, for its glyph metrics.
struct GlyphBox {
  float minX, minY, maxX, maxY;  // black box relative to the pen
  float advance;
};

// The geometry of the text in the face that GDI would pick for font. E_FAIL when no face can
// be opened or a glyph cannot be tessellated, E_OUTOFMEMORY for a text of millions of vertices.
HRESULT buildText(const LOGFONTA& font, const std::vector<uint32_t>& codePoints, float deviation,
                  float extrusion, MeshGeometry& geometry, std::vector<GlyphBox>* boxes);

// Glyphs tessellated so far in this process; and the glyph cache emptied (with the glyphs of
// earlier runs read again at the next warm-up), as a new start finds it. For tests.
size_t glyphsBuilt();
void forgetGlyphs();

}  // namespace kestra::text
