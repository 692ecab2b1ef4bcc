// D3DXCreateText on real fonts: sizes in cell units, closed meshes turned the right way, caps
// as large as the outlines, the argument checks, and the glyphs of an earlier run built in the
// next run's warm-up.
#include <d3dx9.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>
#include <kestra/cache_files.h>
#include <kestra/warm_up.h>
#include <kestra/font_lookup.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/temp_folder.h"
#include "support/test_device.h"
#include "text_glyphs.h"

namespace {

struct Vertex {
  float x, y, z, nx, ny, nz;
};

struct Box {
  float minX, maxX, minY, maxY, minZ, maxZ;
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
};

class TextMeshTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    test::DeviceTest::SetUp();
    dc_ = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc_, nullptr);
    selectFont("Tahoma", 1000);
  }
  void TearDown() override {
    if (previous_) SelectObject(dc_, previous_);
    if (font_) DeleteObject(font_);
    DeleteDC(dc_);
    test::DeviceTest::TearDown();
  }

  // The game's font: height 25, width 12, the face and weight given.
  void selectFont(const char* face, LONG weight) {
    LOGFONTA lf{};
    lf.lfHeight = 25;
    lf.lfWidth = 12;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ before = SelectObject(dc_, font);
    if (!previous_) previous_ = before;
    if (font_) DeleteObject(font_);
    font_ = font;
  }

  MeshData build(const char* text, float deviation = 0.001f, float extrusion = 0.08f) {
    MeshData data;
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(D3DXCreateText(device_, dc_, text, deviation, extrusion, &mesh, nullptr, nullptr), D3D_OK) << text;
    if (!mesh) return data;
    EXPECT_EQ(mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), sizeof(Vertex));
    void* v = nullptr;
    void* i = nullptr;
    DWORD* attributes = nullptr;
    mesh->LockVertexBuffer(0, &v);
    mesh->LockIndexBuffer(0, &i);
    mesh->LockAttributeBuffer(0, &attributes);
    data.vertices.assign(static_cast<Vertex*>(v), static_cast<Vertex*>(v) + mesh->GetNumVertices());
    for (DWORD k = 0; k < mesh->GetNumFaces() * 3; ++k)
      data.indices.push_back(mesh->GetOptions() & D3DXMESH_32BIT ? static_cast<uint32_t*>(i)[k]
                                                                 : static_cast<uint16_t*>(i)[k]);
    for (DWORD k = 0; k < mesh->GetNumFaces(); ++k) EXPECT_EQ(attributes[k], 0u);
    mesh->UnlockAttributeBuffer();
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    mesh->Release();
    return data;
  }

  static Box bounds(const MeshData& m) {
    Box b{1e9f, -1e9f, 1e9f, -1e9f, 1e9f, -1e9f};
    for (const Vertex& v : m.vertices) {
      b.minX = std::min(b.minX, v.x), b.maxX = std::max(b.maxX, v.x);
      b.minY = std::min(b.minY, v.y), b.maxY = std::max(b.maxY, v.y);
      b.minZ = std::min(b.minZ, v.z), b.maxZ = std::max(b.maxZ, v.z);
    }
    return b;
  }

  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// (b - a) x (c - a): in Direct3D's left-handed space it points out of the side from which the
// triangle is seen clockwise.
void cross(const Vertex& a, const Vertex& b, const Vertex& c, double out[3]) {
  double ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z, fx = c.x - a.x, fy = c.y - a.y, fz = c.z - a.z;
  out[0] = ey * fz - ez * fy;
  out[1] = ez * fx - ex * fz;
  out[2] = ex * fy - ey * fx;
}

// The exact area of a TrueType outline (lines and quadratic arcs) in font units.
double outlineArea(FT_Outline& outline) {
  struct State {
    double area = 0, x = 0, y = 0;
  } s;
  FT_Outline_Funcs f{};
  f.move_to = [](const FT_Vector* to, void* u) {
    auto* st = static_cast<State*>(u);
    st->x = double(to->x), st->y = double(to->y);
    return 0;
  };
  f.line_to = [](const FT_Vector* to, void* u) {
    auto* st = static_cast<State*>(u);
    st->area += (st->x * double(to->y) - double(to->x) * st->y) / 2;
    st->x = double(to->x), st->y = double(to->y);
    return 0;
  };
  f.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* st = static_cast<State*>(u);
    double x0 = st->x, y0 = st->y, x1 = double(c->x), y1 = double(c->y), x2 = double(to->x), y2 = double(to->y);
    // The chord, plus two thirds of the triangle the control point spans over it.
    st->area += (x0 * y2 - x2 * y0) / 2 + (2.0 / 3.0) * ((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)) / 2;
    st->x = x2, st->y = y2;
    return 0;
  };
  f.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 1; };
  EXPECT_EQ(FT_Outline_Decompose(&outline, &f, &s), 0);
  return std::fabs(s.area);
}

// The area of the outlines of text's glyphs in Tahoma Bold, in cell units squared.
double tahomaBoldArea(const std::string& text) {
  auto file = kestra::findFont("Tahoma", 1000);
  EXPECT_TRUE(file);
  FT_Library library;
  FT_Face face;
  FT_Init_FreeType(&library);
  EXPECT_EQ(FT_New_Face(library, file->path.c_str(), file->index, &face), 0);
  double cell = 2472.0, area = 0;
  for (char ch : text) {
    FT_Load_Char(face, FT_ULong(ch), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
    area += outlineArea(face->glyph->outline) / (cell * cell);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return area;
}

TEST_F(TextMeshTest, BoundingBoxesAreInCellUnitsOfTheFont) {
  // D3DX's bounds for the game's font (measured under Wine), in pixels of the em-square font.
  struct Case {
    const char* text;
    Box expected;
  };
  const Case cases[] = {
      {"LEVEL 1", {126.0f, 6492.0f, 0.0f, 1237.0f, -0.08f, 0.0f}},
      {"1234567890", {186.0f, 10587.0f, -28.5f, 1266.0f, -0.08f, 0.0f}},
      {"GAME OVER", {56.25f, 9987.03f, -28.0f, 1257.9f, -0.08f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Box b = bounds(build(c.text));
    const Box& e = c.expected;
    // Within a tenth of a pixel (the hinted points are in 64ths of one).
    EXPECT_NEAR(b.minX * 2048, e.minX, 0.1f);
    EXPECT_NEAR(b.maxX * 2048, e.maxX, 0.1f);
    EXPECT_NEAR(b.minY * 2048, e.minY, 0.1f);
    EXPECT_NEAR(b.maxY * 2048, e.maxY, 0.1f);
    EXPECT_FLOAT_EQ(b.minZ, e.minZ);
    EXPECT_FLOAT_EQ(b.maxZ, e.maxZ);
  }
}

// Counts D3DX gives for the game's font (Tahoma at weight 1000, the face fonts-wine installs),
// measured with D3DXCreateText of d3dx9_43 under Wine: the curves are cut as finely as D3DX
// cuts them, at the game's deviation and at others.
TEST_F(TextMeshTest, CurvesAreCutAsFinelyAsD3dxCutsThem) {
  struct Case {
    const char* text;
    float deviation;
    DWORD vertices, faces;
  };
  const Case cases[] = {
      {"GAME OVER", 0.001f, 1654, 1484}, {"LEVEL 1", 0.001f, 324, 192}, {"1234567890", 0.001f, 3196, 3032},
      {"0", 0.001f, 420, 416},           {"1", 0.001f, 66, 40},         {"2", 0.001f, 244, 220},
      {"3", 0.001f, 402, 380},           {"4", 0.001f, 84, 56},         {"5", 0.001f, 328, 308},
      {"6", 0.001f, 476, 468},           {"7", 0.001f, 42, 24},         {"8", 0.001f, 594, 588},
      {"9", 0.001f, 540, 532},           {"O", 0.0f, 648, 644},         {"O", 0.0002f, 936, 932},
      {"O", 0.01f, 180, 176},            {"O", 0.1f, 176, 172},         {"8", 0.01f, 258, 252},
  };
  for (const Case& c : cases) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateText(device_, dc_, c.text, c.deviation, 0.08f, &mesh, nullptr, nullptr), D3D_OK);
    EXPECT_NEAR(double(mesh->GetNumVertices()), double(c.vertices), c.vertices * 0.01)
        << c.text << " at deviation " << c.deviation;
    EXPECT_NEAR(double(mesh->GetNumFaces()), double(c.faces), c.faces * 0.01) << c.text << " at deviation " << c.deviation;
    mesh->Release();
  }
}

TEST_F(TextMeshTest, EveryEdgeJoinsTwoTrianglesThatRunItBothWays) {
  for (const char* text : {"LEVEL 1", "GAME OVER", "1234567890", "A", "O", "-40"}) {
    SCOPED_TRACE(text);
    MeshData m = build(text);
    ASSERT_FALSE(m.indices.empty());
    // Directed edges by position: in a closed mesh turned one way, each appears once and its
    // reverse once.
    using Key = std::tuple<float, float, float, float, float, float>;
    std::map<Key, int> edges;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      for (int k = 0; k < 3; ++k) {
        const Vertex& a = m.vertices[m.indices[t + k]];
        const Vertex& b = m.vertices[m.indices[t + (k + 1) % 3]];
        edges[{a.x, a.y, a.z, b.x, b.y, b.z}] += 1;
      }
    }
    int bad = 0;
    for (const auto& [e, count] : edges) {
      auto [ax, ay, az, bx, by, bz] = e;
      auto reverse = edges.find({bx, by, bz, ax, ay, az});
      if (count != 1 || reverse == edges.end() || reverse->second != 1) ++bad;
    }
    EXPECT_EQ(bad, 0) << "of " << edges.size() << " edges";
  }
}

TEST_F(TextMeshTest, TrianglesAreClockwiseSeenFromTheSideTheirNormalsFace) {
  MeshData m = build("GAME OVER 1234567890");
  int front = 0, back = 0, wall = 0, wrong = 0;
  for (size_t t = 0; t < m.indices.size(); t += 3) {
    const Vertex &a = m.vertices[m.indices[t]], &b = m.vertices[m.indices[t + 1]], &c = m.vertices[m.indices[t + 2]];
    double n[3];
    cross(a, b, c, n);
    if (n[0] * a.nx + n[1] * a.ny + n[2] * a.nz < 0) ++wrong;
    if (a.nz == 1.0f) {
      ++back;
      EXPECT_EQ(a.z, 0.0f);
    } else if (a.nz == -1.0f) {
      ++front;
      EXPECT_FLOAT_EQ(a.z, -0.08f);
    } else {
      ++wall;
      EXPECT_NEAR(std::hypot(a.nx, a.ny), 1.0, 1e-5);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(front, back);
  EXPECT_GT(wall, 0);
}

TEST_F(TextMeshTest, WallNormalsPointAwayFromTheGlyph) {
  // The hyphen is one rectangle: its walls face left, right, up and down.
  MeshData m = build("-");
  Box b = bounds(m);
  float midX = (b.minX + b.maxX) / 2, midY = (b.minY + b.maxY) / 2;
  for (const Vertex& v : m.vertices) {
    if (v.nz != 0.0f) continue;
    EXPECT_GT((v.x - midX) * v.nx + (v.y - midY) * v.ny, 0.0f) << v.x << "," << v.y;
  }
}

TEST_F(TextMeshTest, TheFrontCapIsAsLargeAsTheOutlinesWithTheirHolesOpen) {
  for (const char* text : {"O", "A", "0", "4", "6", "8", "9", "LEVEL 1"}) {
    SCOPED_TRACE(text);
    MeshData m = build(text);
    double area = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      const Vertex &a = m.vertices[m.indices[t]], &b = m.vertices[m.indices[t + 1]], &c = m.vertices[m.indices[t + 2]];
      if (a.nz != -1.0f) continue;
      double n[3];
      cross(a, b, c, n);
      area += std::fabs(n[2]) / 2;
    }
    // The chords cut a little off each curve: within half a percent at deviation 0.001.
    EXPECT_NEAR(area, tahomaBoldArea(text), tahomaBoldArea(text) * 0.005);
  }
}

TEST_F(TextMeshTest, ASpaceAdvancesWithoutGeometry) {
  MeshData one = build("1"), spaced = build(" 1"), twoSpaces = build("  1");
  EXPECT_EQ(spaced.vertices.size(), one.vertices.size());
  float step = bounds(spaced).minX - bounds(one).minX;
  EXPECT_GT(step, 0.15f);
  EXPECT_LT(step, 0.45f);
  EXPECT_NEAR(bounds(twoSpaces).minX - bounds(one).minX, 2 * step, 1e-5f);
}

TEST_F(TextMeshTest, DigitsAdvanceByTheirWidth) {
  GLYPHMETRICSFLOAT metrics[3];
  ID3DXMesh* mesh = nullptr;
  ASSERT_EQ(D3DXCreateText(device_, dc_, "123", 0.001f, 0.08f, &mesh, nullptr, metrics), D3D_OK);
  mesh->Release();
  for (const GLYPHMETRICSFLOAT& m : metrics) {
    EXPECT_NEAR(m.gmfCellIncX, 0.53f, 0.02f);
    EXPECT_EQ(m.gmfCellIncY, 0.0f);
  }
  EXPECT_NEAR(metrics[0].gmfptGlyphOrigin.y, 0.6f, 0.03f);
}

// The font made with a cell of one em square (2048 for Tahoma, whose cell is 2472 font units)
// has 1697 pixels per em, and measures in whole pixels: the digits' 1304 font units advance
// 1080.5 pixels, rounded to 1081; black boxes and origins lie on the pixel grid.
TEST_F(TextMeshTest, MetricsAreWholePixelsOfTheEmSquare) {
  const char* text = "0123456789LEVEL";
  GLYPHMETRICSFLOAT metrics[15];
  ID3DXMesh* mesh = nullptr;
  ASSERT_EQ(D3DXCreateText(device_, dc_, text, 0.001f, 0.08f, &mesh, nullptr, metrics), D3D_OK);
  mesh->Release();
  auto whole = [](float units) { return std::fabs(units * 2048.0f - std::round(units * 2048.0f)) < 1e-3f; };
  for (int i = 0; i < 15; ++i) {
    const GLYPHMETRICSFLOAT& m = metrics[i];
    EXPECT_TRUE(whole(m.gmfCellIncX)) << text[i] << " advance " << m.gmfCellIncX * 2048.0f;
    EXPECT_TRUE(whole(m.gmfBlackBoxX) && whole(m.gmfBlackBoxY)) << text[i];
    EXPECT_TRUE(whole(m.gmfptGlyphOrigin.x) && whole(m.gmfptGlyphOrigin.y)) << text[i];
  }
  EXPECT_EQ(metrics[0].gmfCellIncX * 2048.0f, 1081.0f);
}

// GLYPHMETRICSFLOAT as D3DX gives them for the game's font (measured under Wine), in pixels of
// the em-square font: the outline is hinted at that size, so advances and boxes are GDI's.
TEST_F(TextMeshTest, MetricsAndEdgesAreD3dxs) {
  struct Case {
    char ch;
    float boxX, boxY, originX, originY, advance;
  };
  const Case cases[] = {
      {'M', 1057, 1233, 126, 1233, 1515}, {'i', 152, 1289, 105, 1289, 511}, {'j', 343, 1643, -75, 1302, 615},
      {'l', 152, 1289, 115, 1289, 511},   {'L', 715, 1237, 126, 1237, 971}, {'G', 1015, 1299, 37, 1271, 1264},
      {'O', 1094, 1291, 55, 1259, 1307},  {' ', 1, 1, 0, 0, 497},
  };
  for (const Case& c : cases) {
    const char text[] = {c.ch, 0};
    // A space alone has no geometry, so it is measured before a digit: one entry per character.
    GLYPHMETRICSFLOAT metrics[2];
    const GLYPHMETRICSFLOAT& m = metrics[0];
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateText(device_, dc_, c.ch == ' ' ? " 1" : text, 0.001f, 0.08f, &mesh, nullptr, metrics), D3D_OK);
    mesh->Release();
    EXPECT_EQ(m.gmfBlackBoxX * 2048, c.boxX) << c.ch;
    EXPECT_EQ(m.gmfBlackBoxY * 2048, c.boxY) << c.ch;
    EXPECT_EQ(m.gmfptGlyphOrigin.x * 2048, c.originX) << c.ch;
    EXPECT_EQ(m.gmfptGlyphOrigin.y * 2048, c.originY) << c.ch;
    EXPECT_EQ(m.gmfCellIncX * 2048, c.advance) << c.ch;
  }
  // The left edge of the level banner: L's stem on pixel 126.
  EXPECT_EQ(bounds(build("LEVEL 1")).minX * 2048, 126.0f);
}

TEST_F(TextMeshTest, EachCallMakesANewMeshAndTheHeightAskedForChangesNothing) {
  ID3DXMesh* first = nullptr;
  ID3DXMesh* second = nullptr;
  ASSERT_EQ(D3DXCreateText(device_, dc_, "0", 0.001f, 0.08f, &first, nullptr, nullptr), D3D_OK);
  LOGFONTA lf{};
  lf.lfHeight = 90;
  lf.lfWeight = 1000;
  std::strcpy(lf.lfFaceName, "Tahoma");
  HFONT big = CreateFontIndirectA(&lf);
  HGDIOBJ before = SelectObject(dc_, big);
  ASSERT_EQ(D3DXCreateText(device_, dc_, "0", 0.001f, 0.08f, &second, nullptr, nullptr), D3D_OK);
  SelectObject(dc_, before);
  DeleteObject(big);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->GetNumVertices(), second->GetNumVertices());
  EXPECT_EQ(first->GetNumFaces(), second->GetNumFaces());
  first->Release();
  second->Release();
}

TEST_F(TextMeshTest, AFaceThatIsNotInstalledStillGivesText) {
  selectFont("No Such Face Anywhere", 700);
  Box b = bounds(build("LEVEL 1"));
  EXPECT_GT(b.maxX, 2.0f);
  EXPECT_GT(b.maxY, 0.4f);
  EXPECT_LT(b.maxY, 1.0f);
}

TEST_F(TextMeshTest, AContextsDefaultFontGivesText) {
  // As when the font could not be made: the context keeps the font it started with.
  HDC fresh = CreateCompatibleDC(nullptr);
  ID3DXMesh* mesh = nullptr;
  ASSERT_EQ(D3DXCreateText(device_, fresh, "GAME OVER", 0.001f, 0.08f, &mesh, nullptr, nullptr), D3D_OK);
  EXPECT_GT(mesh->GetNumFaces(), 100u);
  mesh->Release();
  DeleteDC(fresh);
}

TEST_F(TextMeshTest, ACharacterTheFaceLacksAdvancesWithoutGeometry) {
  // Code page 936 "中" (0xD6 0xD0): Tahoma has no Chinese glyphs.
  MeshData one = build("1"), lacking = build("\xD6\xD0" "1");
  EXPECT_EQ(lacking.vertices.size(), one.vertices.size());
  EXPECT_GT(bounds(lacking).minX, bounds(one).minX);
}

TEST_F(TextMeshTest, BadArgumentsFailAndLeaveTheMeshAlone) {
  ID3DXMesh* untouched = reinterpret_cast<ID3DXMesh*>(0x1234);
  HDC deleted = CreateCompatibleDC(nullptr);
  DeleteDC(deleted);
  struct Case {
    const char* name;
    IDirect3DDevice9* device;
    HDC dc;
    const char* text;
    float deviation, extrusion;
    HRESULT expected;
  };
  const Case cases[] = {
      {"no device", nullptr, dc_, "1", 0.001f, 0.08f, D3DERR_INVALIDCALL},
      {"no context", device_, nullptr, "1", 0.001f, 0.08f, D3DERR_INVALIDCALL},
      {"deleted context", device_, deleted, "1", 0.001f, 0.08f, D3DERR_INVALIDCALL},
      {"no text", device_, dc_, nullptr, 0.001f, 0.08f, D3DERR_INVALIDCALL},
      {"empty text", device_, dc_, "", 0.001f, 0.08f, D3DERR_INVALIDCALL},
      {"only spaces", device_, dc_, "   ", 0.001f, 0.08f, D3DERR_INVALIDCALL},
      {"negative deviation", device_, dc_, "1", -0.1f, 0.08f, D3DERR_INVALIDCALL},
      {"NaN extrusion", device_, dc_, "1", 0.001f, NAN, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    ID3DXMesh* mesh = untouched;
    EXPECT_EQ(D3DXCreateText(c.device, c.dc, c.text, c.deviation, c.extrusion, &mesh, nullptr, nullptr), c.expected)
        << c.name;
    EXPECT_EQ(mesh, untouched) << c.name;
  }
  EXPECT_EQ(D3DXCreateText(device_, dc_, "1", 0.001f, 0.08f, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  ID3DXBuffer* adjacency = nullptr;
  ID3DXMesh* mesh = untouched;
  EXPECT_EQ(D3DXCreateText(device_, dc_, "1", 0.001f, 0.08f, &mesh, &adjacency, nullptr), E_NOTIMPL);
  EXPECT_EQ(mesh, untouched);
}

TEST_F(TextMeshTest, AHugeTextIsRefusedInsteadOfBuilt) {
  std::string zeros(40000, '0');  // about 180 vertices each
  ID3DXMesh* mesh = nullptr;
  EXPECT_EQ(D3DXCreateText(device_, dc_, zeros.c_str(), 0.001f, 0.08f, &mesh, nullptr, nullptr), E_OUTOFMEMORY);
  EXPECT_EQ(mesh, nullptr);
  std::string long16(400, '8');  // beyond 16-bit indices, still a text
  ASSERT_EQ(D3DXCreateText(device_, dc_, long16.c_str(), 0.001f, 0.08f, &mesh, nullptr, nullptr), D3D_OK);
  EXPECT_GT(mesh->GetNumVertices(), 65535u);
  EXPECT_TRUE(mesh->GetOptions() & D3DXMESH_32BIT);
  mesh->Release();
}

TEST_F(TextMeshTest, ADeviationOfZeroIsOnePixelOfTheEmAndATinyOneStaysBounded) {
  MeshData zero = build("O", 0.0f), pixel = build("O", 1.0f / 2048), tiny = build("O", 1e-30f),
           coarse = build("O", 0.05f);
  EXPECT_GT(zero.vertices.size(), coarse.vertices.size());
  EXPECT_EQ(zero.vertices.size(), pixel.vertices.size());
  EXPECT_GT(tiny.vertices.size(), zero.vertices.size());
  EXPECT_LT(tiny.vertices.size(), 200000u);  // each arc is cut into 256 pieces at most
}

}  // namespace

TEST_F(TextMeshTest, TextsStayWholeWhileTheGlyphCacheEmptiesItself) {
  // Ten glyphs per call and a new extrusion each time: the glyph cache reaches its limit, and
  // empties itself, partway through some call's text. Every text must still come out whole:
  // its outline in x and y is the same whatever the extrusion.
  const char* digits = "0123456789";
  MeshData reference = build(digits, 0.01f, 0.5f);
  ASSERT_FALSE(reference.vertices.empty());
  for (int call = 1; call <= 1000; ++call) {
    float extrusion = 0.5f + float(call) / 4096.0f;
    MeshData mesh = build(digits, 0.01f, extrusion);
    ASSERT_EQ(mesh.vertices.size(), reference.vertices.size()) << "call " << call;
    ASSERT_EQ(mesh.indices, reference.indices) << "call " << call;
    for (size_t k = 0; k < mesh.vertices.size(); ++k) {
      ASSERT_EQ(mesh.vertices[k].x, reference.vertices[k].x) << "call " << call << " vertex " << k;
      ASSERT_EQ(mesh.vertices[k].y, reference.vertices[k].y) << "call " << call << " vertex " << k;
      ASSERT_TRUE(mesh.vertices[k].z == 0.0f || mesh.vertices[k].z == -extrusion) << "call " << call;
    }
  }
}

// ---- the glyphs of earlier runs ----

// Each case starts as a new run would: an empty glyph cache, and the cache folder a per-test
// one (or none at all).
class GlyphWarmUpTest : public TextMeshTest {
 protected:
  void SetUp() override {
    TextMeshTest::SetUp();
    setenv("XDG_CACHE_HOME", folder_.root().c_str(), 1);
    unsetenv("KESTRA_VARIANT_CACHE");
    kestra::text::forgetGlyphs();
  }
  void TearDown() override {
    unsetenv("XDG_CACHE_HOME");
    unsetenv("KESTRA_VARIANT_CACHE");
    unsetenv("KESTRA_CACHES");
    kestra::text::forgetGlyphs();
    TextMeshTest::TearDown();
  }
  // Tessellations that the warm-up of a new run does.
  static size_t warmedInNewRun() {
    kestra::text::forgetGlyphs();
    const size_t before = kestra::text::glyphsBuilt();
    kestra::warmup::run();
    return kestra::text::glyphsBuilt() - before;
  }
  std::string glyphFile() const { return kestra::cacheFilePath(kFormat); }

  // The record as the file holds it: face, weight, deviation, extrusion, code point.
  struct Request {
    char face[32];
    int32_t weight;
    float deviation, extrusion;
    uint32_t codePoint;
  };
  static Request request(const char* face, int32_t weight, float deviation, float extrusion, uint32_t code) {
    Request r{};
    std::strncpy(r.face, face, sizeof r.face);
    r.weight = weight, r.deviation = deviation, r.extrusion = extrusion, r.codePoint = code;
    return r;
  }
  static constexpr kestra::CacheKind kFormat = {
      "glyphs", {'K', 'E', 'S', 'T', 'R', 'A', '-', 'G', 'L', 'Y', 'P', 'H', 'S', 'E', 'T', '\n'}, 1, sizeof(Request), 256};
  std::vector<Request> fileRecords() const {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kestra::readRecordFile(kFormat, glyphFile(), bytes));
    std::vector<Request> records(bytes.size() / sizeof(Request));
    if (!records.empty()) std::memcpy(static_cast<void*>(records.data()), bytes.data(), bytes.size());
    return records;
  }

  test::TempFolder folder_{"glyph-warm-up"};
};

TEST_F(GlyphWarmUpTest, TheGlyphsOfAnEarlierRunAreBuiltInTheWarmUpAndNotInTheFirstText) {
  build("LEVEL 1");
  ASSERT_TRUE(std::filesystem::exists(glyphFile()));
  EXPECT_EQ(warmedInNewRun(), 5u) << "L, E, V, the space and 1";
  const MeshData warmed = build("LEVEL 1");
  const size_t built = kestra::text::glyphsBuilt();
  build("LEVEL 1");
  EXPECT_EQ(kestra::text::glyphsBuilt(), built) << "the first text after the warm-up builds nothing";
  build("LEVEL 12");
  EXPECT_EQ(kestra::text::glyphsBuilt(), built + 1) << "only the new glyph";
  EXPECT_EQ(warmedInNewRun(), 6u);

  // The warmed glyphs are the ones a cold build makes.
  std::filesystem::remove(glyphFile());
  kestra::text::forgetGlyphs();
  const MeshData cold = build("LEVEL 1");
  ASSERT_EQ(cold.vertices.size(), warmed.vertices.size());
  EXPECT_EQ(std::memcmp(cold.vertices.data(), warmed.vertices.data(), cold.vertices.size() * sizeof(Vertex)), 0);
  EXPECT_EQ(cold.indices, warmed.indices);
}

TEST_F(GlyphWarmUpTest, WithTheCachesTurnedOffByEitherNameNothingIsKeptOrWarmed) {
  for (const char* setting : {"KESTRA_CACHES", "KESTRA_VARIANT_CACHE"}) {
    setenv(setting, "0", 1);
    kestra::text::forgetGlyphs();
    build("LEVEL 1");
    EXPECT_FALSE(kestra::hooks::caching()) << setting;
    EXPECT_FALSE(std::filesystem::exists(folder_.root() / "kestra")) << setting;
    EXPECT_EQ(warmedInNewRun(), 0u) << setting;
    unsetenv(setting);
  }
}

TEST_F(GlyphWarmUpTest, AHostileFileBuildsOnlyWhatATextCouldHaveAskedForAndIsWrittenWithoutTheRest) {
  Request unterminated = request("tahoma", 1000, 0.001f, 0.08f, 'B');
  std::memset(unterminated.face, 'x', sizeof unterminated.face);
  const Request usable = request("tahoma", 1000, 0.001f, 0.08f, 'A');
  const std::vector<Request> records = {
      usable,  // the one usable record
      unterminated,
      request("tahoma", 5000, 0.001f, 0.08f, 'C'),
      request("tahoma", -1, 0.001f, 0.08f, 'D'),
      request("tahoma", 1000, std::nanf(""), 0.08f, 'E'),
      request("tahoma", 1000, -1.0f, 0.08f, 'F'),
      request("tahoma", 1000, 0.001f, INFINITY, 'G'),
      request("tahoma", 1000, 0.001f, 0.08f, 0x110000),
      request("tahoma", 1000, 0.001f, 0.08f, 0xFFFFFFFF),
      usable,  // twice
  };
  ASSERT_TRUE(kestra::writeRecordFile(kFormat, glyphFile(), records.data(), records.size()));
  EXPECT_EQ(warmedInNewRun(), 1u);
  std::vector<Request> kept = fileRecords();
  ASSERT_EQ(kept.size(), 1u) << "the unusable and repeated records are gone from the file";
  EXPECT_EQ(std::memcmp(&kept[0], &usable, sizeof usable), 0);

  // A damaged file is refused whole and written again empty, and the next text writes its glyphs.
  std::vector<uint8_t> bytes = kestra::serialiseRecordFile(kFormat, records.data(), 1);
  bytes[40] ^= 0x20;
  test::writeFile(glyphFile(), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(warmedInNewRun(), 0u);
  std::vector<uint8_t> read;
  EXPECT_TRUE(kestra::readRecordFile(kFormat, glyphFile(), read)) << "the damaged file stays";
  EXPECT_TRUE(read.empty());
  build("Z");
  EXPECT_EQ(warmedInNewRun(), 1u);
}

TEST_F(GlyphWarmUpTest, AtTheLimitTheLeastRecentlyUsedGlyphGivesWay) {
  // 'Y' is the oldest of a full file; the rest are characters no text here asks for.
  std::vector<Request> records = {request("tahoma", 1000, 0.001f, 0.08f, 'Y')};
  for (uint32_t code = 0x10000; records.size() < 256; ++code) records.push_back(request("tahoma", 1000, 0.001f, 0.08f, code));
  ASSERT_TRUE(kestra::writeRecordFile(kFormat, glyphFile(), records.data(), records.size()));
  build("Y");  // used again: now the most recent
  build("Z");  // new: the least recently used gives way
  std::vector<Request> kept = fileRecords();
  ASSERT_EQ(kept.size(), 256u);
  EXPECT_EQ(kept[254].codePoint, uint32_t('Y'));
  EXPECT_EQ(kept[255].codePoint, uint32_t('Z'));
  EXPECT_EQ(kept[0].codePoint, 0x10001u) << "the oldest, 0x10000, is gone";
  kestra::text::forgetGlyphs();
  kestra::warmup::run();
  const size_t warmed = kestra::text::glyphsBuilt();
  build("YZ");
  EXPECT_EQ(kestra::text::glyphsBuilt(), warmed) << "Y and Z are warmed, not built again";
}
