// The Direct3D 9 device's rasterisation on real pixels: points, culling, depth and blending,
// and which pixels a triangle covers, for transformed and pre-transformed vertices.
#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "d3d9_fixture.h"

namespace {

using test::D3d9Test;
using test::kScreenFvf;
using test::ScreenVertex;
using test::blue;
using test::green;
using test::red;

TEST_F(D3d9Test, PreTransformedPointsLightExactlyTheirPixel) {
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fullViewport();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  ScreenVertex points[] = {{0, 0, 0, 1, 0xFFFFFFFF},     {799, 599, 0, 1, 0xFFFFFFFF},
                           {123, 456, 0, 1, 0xFFFFFFFF}, {400, 1, 0, 1, 0xFFFFFFFF},
                           {5, 300, 0, 1, 0xFFFFFFFF}};
  device_->SetFVF(kScreenFvf);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 5, points, sizeof(ScreenVertex)), D3D_OK);
  device_->EndScene();
  readBack();
  int lit = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) lit += rgb(x, y) != 0;
  EXPECT_EQ(lit, 5);
  for (const auto& p : points) EXPECT_EQ(rgb(int(p.x), int(p.y)), 0xFFFFFFu) << p.x << "," << p.y;
}

TEST_F(D3d9Test, PointsFromAVertexBufferAreClippedToTheViewport) {
  IDirect3DVertexBuffer9* buffer = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(3 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFvf,
                                        D3DPOOL_MANAGED, &buffer, nullptr),
            D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
  ScreenVertex points[] = {{50, 10, 0, 1, 0xFFFFFFFF}, {150, 10, 0, 1, 0xFFFFFFFF}, {699, 20, 0, 1, 0xFFFFFFFF}};
  std::memcpy(data, points, sizeof points);
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fullViewport();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  D3DVIEWPORT9 vp{100, 0, 600, 600, 0, 1};
  device_->SetViewport(&vp);
  device_->SetFVF(kScreenFvf);
  device_->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex));
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 0, 3), D3D_OK);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 1, 3), D3DERR_INVALIDCALL);  // past the end
  device_->EndScene();
  device_->SetStreamSource(0, nullptr, 0, 0);
  buffer->Release();
  readBack();
  EXPECT_EQ(rgb(50, 10), 0u);  // outside the viewport
  EXPECT_EQ(rgb(150, 10), 0xFFFFFFu);
  EXPECT_EQ(rgb(699, 20), 0xFFFFFFu);
}

TEST_F(D3d9Test, CullModesRemoveTheTrianglesDirect3DRemoves) {
  // Clockwise on screen is the front face: the default mode culls counter-clockwise triangles.
  ScreenVertex clockwise[] = {{10, 10, 0, 1, 0xFFFFFFFF}, {60, 10, 0, 1, 0xFFFFFFFF}, {10, 60, 0, 1, 0xFFFFFFFF}};
  ScreenVertex counter[] = {{110, 10, 0, 1, 0xFFFFFFFF}, {110, 60, 0, 1, 0xFFFFFFFF}, {160, 10, 0, 1, 0xFFFFFFFF}};
  struct {
    DWORD mode;
    bool clockwiseShown, counterShown;
  } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
  for (const auto& k : cases) {
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    fullViewport();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_CULLMODE, k.mode);
    device_->SetFVF(kScreenFvf);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ScreenVertex));
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(ScreenVertex));
    device_->EndScene();
    readBack();
    EXPECT_EQ(rgb(20, 20) != 0, k.clockwiseShown) << "cull mode " << k.mode;
    EXPECT_EQ(rgb(120, 20) != 0, k.counterShown) << "cull mode " << k.mode;
  }
}

TEST_F(D3d9Test, DepthTestKeepsTheNearerSurface) {
  struct {
    DWORD zEnable, zFunc;
    float secondZ;
    uint32_t expected;
  } cases[] = {
      {D3DZB_TRUE, D3DCMP_LESSEQUAL, 0.6f, 0xFF0000},  // farther: hidden
      {D3DZB_TRUE, D3DCMP_LESSEQUAL, 0.3f, 0x00FF00},  // equal passes LESSEQUAL
      {D3DZB_TRUE, D3DCMP_LESS, 0.3f, 0xFF0000},
      {D3DZB_TRUE, D3DCMP_LESSEQUAL, 0.1f, 0x00FF00},
      {D3DZB_FALSE, D3DCMP_LESSEQUAL, 0.6f, 0x00FF00},  // no test: drawn over
  };
  for (const auto& k : cases) {
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    fullViewport();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_ZENABLE, k.zEnable);
    device_->SetRenderState(D3DRS_ZFUNC, k.zFunc);
    drawRect(10, 10, 50, 50, 0.3f, 0xFFFF0000);
    drawRect(10, 10, 50, 50, k.secondZ, 0xFF00FF00);
    device_->EndScene();
    readBack();
    EXPECT_EQ(rgb(30, 30), k.expected) << "z " << k.secondZ << " func " << k.zFunc << " enable " << k.zEnable;
  }
}

// A vertex's depth is its z in Direct3D's 0..1 range against the cleared depth, and a surface
// nearer than z 0 is clipped, whether clip control or the vertex shader gives that range.
TEST_F(D3d9Test, DepthIsDirect3DsZeroToOneAgainstTheClearedDepth) {
  const struct {
    float z;
    bool shown;
  } cases[] = {{0.5f, true}, {0.59f, true}, {0.61f, false}, {0.9f, false}, {-0.2f, false}, {0.0f, true}};
  for (const auto& k : cases) {
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    fullViewport();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.6f, 0);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    drawRect(10, 10, 50, 50, k.z, 0xFF00FF00);
    device_->EndScene();
    readBack();
    EXPECT_EQ(rgb(30, 30), k.shown ? 0x00FF00u : 0u) << "z " << k.z;
  }
}

TEST_F(D3d9Test, AlphaBlendingMixesSourceOverDestination) {
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fullViewport();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
  device_->SetRenderState(D3DRS_ZENABLE, FALSE);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Without a texture, stage 0 modulates white by the diffuse colour; alpha comes from the
  // texture argument, which reads as opaque: so select the diffuse alpha explicitly.
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  drawRect(10, 10, 50, 50, 0.5f, 0x40FF0000);  // alpha 64
  device_->EndScene();
  readBack();
  uint32_t c = pixel(30, 30);
  EXPECT_NEAR(red(c), 64, 2);
  EXPECT_EQ(green(c), 0);
  EXPECT_NEAR(blue(c), 191, 2);
}

// Transformed vertices sample pixels as Direct3D 9 does: at integer viewport coordinates.
// A projection that maps world (x, y) to viewport pixel coordinate (x, y) puts a square's
// edges on half pixels; the pixels whose centres lie inside are exactly those lit.
TEST_F(D3d9Test, TransformedEdgesOnHalfPixelsCoverThePixelCentresInside) {
  struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
  };
  D3DMATRIX toPixels{};
  toPixels._11 = 1.0f / 400.0f;
  toPixels._22 = -1.0f / 300.0f;
  toPixels._33 = 1.0f;
  toPixels._41 = -1.0f;
  toPixels._42 = 1.0f;
  toPixels._44 = 1.0f;
  device_->SetTransform(D3DTS_PROJECTION, &toPixels);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The square 10.5..30.5 x 20.5..40.5, and a triangle with a slanted edge through half pixels.
  const float x0 = 10.5f, x1 = 30.5f, y0 = 20.5f, y1 = 40.5f;
  Vertex square[6] = {{x0, y0, 0.5f, 0xFFFFFFFF}, {x1, y0, 0.5f, 0xFFFFFFFF}, {x0, y1, 0.5f, 0xFFFFFFFF},
                      {x1, y0, 0.5f, 0xFFFFFFFF}, {x1, y1, 0.5f, 0xFFFFFFFF}, {x0, y1, 0.5f, 0xFFFFFFFF}};
  Vertex triangle[3] = {{100.5f, 100.5f, 0.5f, 0xFFFFFFFF}, {140.5f, 100.5f, 0.5f, 0xFFFFFFFF},
                        {100.5f, 140.5f, 0.5f, 0xFFFFFFFF}};
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fullViewport();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, square, sizeof(Vertex)), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), D3D_OK);
  device_->EndScene();
  readBack();
  struct {
    int x, y;
    bool lit;
  } cases[] = {
      {10, 30, false}, {11, 30, true},  {30, 30, true},  {31, 30, false},  // left and right edges
      {20, 20, false}, {20, 21, true},  {20, 40, true},  {20, 41, false},  // top and bottom edges
      {11, 21, true},  {30, 40, true},  {10, 20, false}, {31, 41, false},  // corners
      {100, 120, false}, {101, 120, true}, {120, 100, false}, {120, 101, true},
      // The slanted edge x + y = 241: pixel (120, 120) lies inside, (121, 120) outside.
      {120, 120, true}, {121, 120, false}, {101, 139, true}, {101, 140, false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(rgb(k.x, k.y) == 0xFFFFFFu, k.lit) << "pixel " << k.x << "," << k.y;
}

// Pre-transformed triangles and quads whose vertices all sit on pixel centres, so that edges
// pass exactly through centres. Direct3D's top-left rule decides those pixels: a centre on a
// left edge or a top edge is inside, on a right edge or a bottom edge outside. The expected
// coverage is computed here from the rule itself, in whole pixels.
struct CentreTriangle {
  int x[3], y[3];
};

// Whether pixel centre (px, py) is inside the triangle by the top-left rule.
bool coversByTopLeftRule(const CentreTriangle& t, int px, int py) {
  int ax = t.x[0], ay = t.y[0], bx = t.x[1], by = t.y[1], cx = t.x[2], cy = t.y[2];
  long area = long(bx - ax) * (cy - ay) - long(by - ay) * (cx - ax);
  if (area == 0) return false;
  if (area < 0) {  // the same triangle wound clockwise on the screen (rows run down)
    std::swap(bx, cx);
    std::swap(by, cy);
  }
  const int vx[3] = {ax, bx, cx}, vy[3] = {ay, by, cy};
  for (int i = 0; i < 3; ++i) {
    const int x0 = vx[i], y0 = vy[i], dx = vx[(i + 1) % 3] - x0, dy = vy[(i + 1) % 3] - y0;
    const long e = long(dx) * (py - y0) - long(dy) * (px - x0);  // > 0 on the inside
    const bool topOrLeft = (dy == 0 && dx > 0) || dy < 0;
    if (e < 0 || (e == 0 && !topOrLeft)) return false;
  }
  return true;
}

TEST_F(D3d9Test, VerticesOnPixelCentresFollowTheTopLeftRule) {
  // Cells of 40 x 40 pixels, one shape each: hand-picked triangles and quads with horizontal,
  // vertical, 45-degree and shallow edges, then triangles of pseudo-random centres.
  std::vector<std::vector<CentreTriangle>> shapes = {
      {{{5, 30, 5}, {5, 5, 30}}},                          // right angle at top left
      {{{30, 30, 5}, {5, 30, 30}}},                        // right angle at bottom right
      {{{5, 30, 5}, {5, 5, 30}}, {{30, 30, 5}, {5, 30, 30}}},  // the square they make
      {{{20, 35, 20}, {5, 20, 35}}, {{20, 20, 5}, {5, 35, 20}}},  // a diamond
      {{{5, 35, 20}, {10, 10, 30}}},                       // point down
      {{{20, 35, 5}, {8, 30, 30}}},                        // point up
      {{{5, 35, 6}, {5, 6, 35}}},                          // nearly along the axes
      {{{3, 36, 10}, {20, 24, 2}}},                        // shallow edges
      {{{4, 12, 36}, {4, 36, 20}}},                        // steep edges
  };
  uint32_t seed = 12345;
  auto next = [&](int range) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(range));
  };
  while (shapes.size() < 20 * 15) {
    CentreTriangle t;
    for (int i = 0; i < 3; ++i) {
      t.x[i] = 1 + next(38);
      t.y[i] = 1 + next(38);
    }
    shapes.push_back({t});
  }
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fullViewport();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device_->SetFVF(kScreenFvf);
  for (size_t cell = 0; cell < shapes.size(); ++cell) {
    const float left = float(cell % 20 * 40), top = float(cell / 20 * 40);
    for (const CentreTriangle& t : shapes[cell]) {
      ScreenVertex v[3];
      for (int i = 0; i < 3; ++i) v[i] = {left + float(t.x[i]), top + float(t.y[i]), 0.5f, 1, 0xFFFFFFFF};
      ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3D_OK);
    }
  }
  device_->EndScene();
  readBack();
  size_t wrong = 0, covered = 0;
  for (size_t cell = 0; cell < shapes.size(); ++cell) {
    const int left = int(cell % 20 * 40), top = int(cell / 20 * 40);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        bool inside = false;
        for (const CentreTriangle& t : shapes[cell]) inside = inside || coversByTopLeftRule(t, x, y);
        covered += inside;
        const bool lit = rgb(left + x, top + y) == 0xFFFFFFu;
        if (lit != inside && wrong++ < 10)
          ADD_FAILURE() << "shape " << cell << " pixel " << x << "," << y << (lit ? " lit" : " not lit");
      }
  }
  EXPECT_EQ(wrong, 0u) << "of " << covered << " covered pixels";
  EXPECT_GT(covered, 30000u);
}

}  // namespace
