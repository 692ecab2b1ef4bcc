// The Direct3D 9 device on real pixels: clears, pre-transformed points, state defaults,
// culling, depth, lighting and blending.
#include <SDL.h>
#include <d3d9.h>
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <kestra/d3d9_layer.h>
#include <kestra/win32_layer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_device.h"

namespace {

using test::blue;
using test::green;
using test::red;

// The field order and sizes must match kScreenFvf: four floats for XYZRHW, then one DWORD of
// colour, 20 bytes in all, which is also the stride passed to the draws. Positions are in render
// target pixels, so the transforms and the lighting are skipped for these vertices.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Position then normal, the order kLitFvf fixes. There is no vertex colour, so the lighting takes
// its diffuse colour from the material even though D3DRS_DIFFUSEMATERIALSOURCE defaults to COLOR1.
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

// Some render states carry a float inside their DWORD. Copying the bytes keeps the representation,
// so 1.0f becomes 0x3F800000; a plain conversion would give 1, and a pointer cast would break the
// aliasing rules.
DWORD bits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

// Adds drawing helpers to the shared device fixture. The tests draw first, then call readBack(),
// and then ask rgb() or pixel(), so a draw made after readBack() needs another one before its
// pixels can be checked.
class D3d9Test : public test::DeviceTest {
 protected:
  // Clear and the draws are cut to the current viewport, so call this before clearing the whole
  // buffer whenever an earlier step may have narrowed it. A failed ASSERT here leaves the helper
  // but not the calling test.
  void fullViewport() {
    D3DVIEWPORT9 vp{0, 0, 800, 600, 0, 1};
    ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
  }
  // Two screen triangles covering x0..x1, y0..y1 (clockwise on screen).
  void drawRect(float x0, float y0, float x1, float y1, float z, D3DCOLOR colour) {
    // The two triangles share the diagonal from (x1, y0) to (x0, y1). Both are wound clockwise, so
    // the default cull mode keeps them; changing the order of the vertices would make the
    // rectangle vanish under D3DCULL_CCW.
    ScreenVertex v[6] = {{x0, y0, z, 1, colour}, {x1, y0, z, 1, colour}, {x0, y1, z, 1, colour},
                         {x1, y0, z, 1, colour}, {x1, y1, z, 1, colour}, {x0, y1, z, 1, colour}};
    // The vertex format stays set after the call, so a test that draws another kind of vertex next
    // has to set its own format again.
    device_->SetFVF(kScreenFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(ScreenVertex)), D3D_OK);
  }
};

// The states are read before the test sets any of them, so the result depends on the fixture's
// setup leaving them alone.
TEST_F(D3d9Test, RenderStatesStartAtTheirDocumentedDefaults) {
  struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } renderStates[] = {
      {D3DRS_ZENABLE, D3DZB_TRUE},  // an automatic depth buffer was asked for
      {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
      {D3DRS_ZWRITEENABLE, TRUE},
      {D3DRS_ALPHATESTENABLE, FALSE},
      {D3DRS_SRCBLEND, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
      {D3DRS_DITHERENABLE, FALSE},
      {D3DRS_ALPHABLENDENABLE, FALSE},
      {D3DRS_SPECULARENABLE, FALSE},
      {D3DRS_LIGHTING, TRUE},
      {D3DRS_AMBIENT, 0},
      {D3DRS_COLORVERTEX, TRUE},
      {D3DRS_LOCALVIEWER, TRUE},
      {D3DRS_NORMALIZENORMALS, FALSE},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
      {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_POINTSIZE, bits(1.0f)},
      {D3DRS_COLORWRITEENABLE, 0xF},
      {D3DRS_BLENDOP, D3DBLENDOP_ADD},
      {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
  };
  for (const auto& k : renderStates) {
    // A recognisable filler, so that a getter which returns D3D_OK without writing the value is
    // caught. Starting from 0 would let such a getter pass for the states whose default is FALSE
    // or 0.
    DWORD value = 0xDEADBEEF;
    ASSERT_EQ(device_->GetRenderState(k.state, &value), D3D_OK);
    EXPECT_EQ(value, k.value) << "render state " << k.state;
  }
  // Stage 0 starts with modulation while stage 1 starts disabled, which ends the chain after stage
  // 0. The default texture coordinate index equals the stage's own number, hence 1 for stage 1.
  struct {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
  } stageStates[] = {
      {0, D3DTSS_COLOROP, D3DTOP_MODULATE},     {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
      {0, D3DTSS_COLORARG2, D3DTA_CURRENT},     {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
      {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},     {0, D3DTSS_ALPHAARG2, D3DTA_CURRENT},
      {1, D3DTSS_COLOROP, D3DTOP_DISABLE},      {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
      {1, D3DTSS_TEXCOORDINDEX, 1},
  };
  for (const auto& k : stageStates) {
    DWORD value = 0xDEADBEEF;
    ASSERT_EQ(device_->GetTextureStageState(k.stage, k.type, &value), D3D_OK);
    EXPECT_EQ(value, k.value) << "stage " << k.stage << " state " << k.type;
  }
  // The DWORD casts give each pair the same type; without them the filter and address enums would
  // make different pair types and the braced list could not be deduced.
  for (auto [type, value] : {std::pair{D3DSAMP_MAGFILTER, DWORD(D3DTEXF_POINT)},
                             std::pair{D3DSAMP_MINFILTER, DWORD(D3DTEXF_POINT)},
                             std::pair{D3DSAMP_MIPFILTER, DWORD(D3DTEXF_NONE)},
                             std::pair{D3DSAMP_ADDRESSU, DWORD(D3DTADDRESS_WRAP)}}) {
    DWORD v = 0xDEADBEEF;
    ASSERT_EQ(device_->GetSamplerState(0, type, &v), D3D_OK);
    EXPECT_EQ(v, value) << "sampler state " << type;
  }
  D3DVIEWPORT9 vp;
  ASSERT_EQ(device_->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.Width, 800u);
  EXPECT_EQ(vp.Height, 600u);
  D3DMATRIX world;
  ASSERT_EQ(device_->GetTransform(D3DTS_WORLD, &world), D3D_OK);
  // One element from the diagonal and one from the translation row: the first tells an identity
  // matrix from a zeroed one, the second shows that no offset is left in it.
  EXPECT_EQ(world._11, 1.0f);
  EXPECT_EQ(world._41, 0.0f);
}

// Three clears, each smaller than the one before, are laid over each other in one scene, so a
// single read back shows the limits of all three.
TEST_F(D3d9Test, EachClearFillsExactlyItsViewport) {
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fullViewport();
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
  // X, Y, width and height: this covers columns 100 to 299 and rows 50 to 149.
  D3DVIEWPORT9 vp{100, 50, 200, 100, 0, 1};
  ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  // A rectangle is cut to the viewport too.
  D3DRECT rect{250, 140, 400, 300};
  // D3DRECT holds corners, not a size, and its right and bottom are exclusive. The part of
  // 250..400 x 140..300 that lies in the viewport is columns 250 to 299 and rows 140 to 149, and
  // just that part turns green.
  ASSERT_EQ(device_->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  device_->EndScene();
  readBack();
  // The pixels come from both sides of each limit: (100, 50) is the viewport's first pixel while
  // (99, 50) and (100, 49) are just outside it, and (249, 139) touches the green corner (250, 140)
  // diagonally without being part of it.
  struct {
    int x, y;
    uint32_t rgb;
  } cases[] = {
      {100, 50, 0xFF0000},  {99, 50, 0x0000FF},  {100, 49, 0x0000FF},  {249, 139, 0xFF0000},
      {299, 149, 0x00FF00}, {300, 149, 0x0000FF}, {299, 150, 0x0000FF}, {250, 140, 0x00FF00},
      {0, 0, 0x0000FF},     {799, 599, 0x0000FF},
  };
  for (const auto& k : cases) EXPECT_EQ(rgb(k.x, k.y), k.rgb) << "pixel " << k.x << "," << k.y;
}

TEST_F(D3d9Test, AWholeClearThenAClearOfAPartGiveBothColoursAndKeepTheDepthAroundThePart) {
  // The game's frame: the whole buffer to one colour, then a viewport to another and to far
  // depth. Before them, depth at 0.2 somewhere (or nowhere); after them, a probe at depth 0.5
  // over the whole buffer shows where the depth is far.
  struct Rect {
    float x0, y0, x1, y1;
  };
  // Its x1 is not greater than its x0, which is how the loop below recognises that there is
  // nothing to draw.
  const Rect none{0, 0, 0, 0};
  struct {
    const char* what;
    D3DVIEWPORT9 part;
    Rect nearBefore;     // drawn at depth 0.2 before the clears
    Rect betweenClears;  // drawn in yellow between the two clears, without depth
    // Colours expected at (750, 300) and (50, 300) after the green probe. Green means the depth
    // there was far and the probe passed; blue means a depth of 0.2 survived both clears and hid
    // it.
    uint32_t probeRight, probeLeft;
  } cases[] = {
      {"most of the buffer", {100, 0, 600, 600, 0, 1}, none, none, 0x00FF00, 0x00FF00},
      {"depth near outside the part", {100, 0, 600, 600, 0, 1}, {720, 0, 800, 600}, none, 0x0000FF, 0x00FF00},
      {"depth near inside the part", {100, 0, 600, 600, 0, 1}, {300, 0, 500, 600}, none, 0x00FF00, 0x00FF00},
      {"depth near on both sides", {100, 0, 600, 600, 0, 1}, {0, 0, 800, 600}, none, 0x0000FF, 0x0000FF},
      {"a small part", {100, 50, 200, 100, 0, 1}, {720, 0, 800, 600}, none, 0x0000FF, 0x00FF00},
      {"a draw between the clears", {100, 0, 600, 600, 0, 1}, none, {0, 0, 50, 50}, 0x00FF00, 0x00FF00},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    fullViewport();
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // With LESS, the probe at 0.5 passes where the depth is 1.0 and fails where it is 0.2. Take
    // "depth near outside the part": columns 720 to 799 hold 0.2 and the part ends at 699, so
    // (750, 300) stays blue while (50, 300) turns green.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // Resets colour and depth over the whole buffer, so that no case sees the depth the previous
    // one left behind.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    const Rect& n = k.nearBefore;
    // Writes depth 0.2. Its grey is then covered by the blue clear, which names the target alone
    // and so must leave this depth in place.
    if (n.x1 > n.x0) drawRect(n.x0, n.y0, n.x1, n.y1, 0.2f, 0xFF808080);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    const Rect& b = k.betweenClears;
    if (b.x1 > b.x0) {
      // Switching the depth buffer off stops depth writes as well as the test, so the yellow draw
      // changes the colour and nothing else. It has to be switched on again for the probe.
      device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
      drawRect(b.x0, b.y0, b.x1, b.y1, 0.9f, 0xFFFFFF00);
      device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    }
    ASSERT_EQ(device_->SetViewport(&k.part), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0), D3D_OK);
    // The read back happens inside the scene, because the probe further down paints over the
    // colours the clears left.
    readBack();
    // Ten pixels in from the corner is inside even the smallest part, which is 200 x 100.
    const LONG inX = LONG(k.part.X) + 10, inY = LONG(k.part.Y) + 10;
    EXPECT_EQ(rgb(inX, inY), 0xFF0000u) << k.what << ": the part";
    // The nearest columns outside the part: for X 100 and width 600 these are 99 here and 700 in
    // the next check.
    EXPECT_EQ(rgb(LONG(k.part.X) - 1, inY), 0x0000FFu) << k.what << ": left of the part";
    EXPECT_EQ(rgb(LONG(k.part.X + k.part.Width), inY), 0x0000FFu) << k.what << ": right of the part";
    EXPECT_EQ(rgb(750, 599), 0x0000FFu) << k.what << ": far right";
    if (b.x1 > b.x0) {
      EXPECT_EQ(rgb(25, 25), 0xFFFF00u) << k.what << ": the draw between the clears";
    }

    // The viewport is still the part. Without widening it the probe would be cut to the part and
    // would say nothing about the depth around it.
    fullViewport();
    drawRect(0, 0, 800, 600, 0.5f, 0xFF00FF00);
    device_->EndScene();
    readBack();
    EXPECT_EQ(rgb(inX, inY), 0x00FF00u) << k.what << ": probe in the part";
    EXPECT_EQ(rgb(750, 300), k.probeRight) << k.what << ": probe right of the part";
    EXPECT_EQ(rgb(50, 300), k.probeLeft) << k.what << ": probe left of the part";
  }
}

TEST_F(D3d9Test, PreTransformedPointsLightExactlyTheirPixel) {
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fullViewport();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  // The points include the first and last pixel of the buffer, where an offset of half a pixel
  // would lose a point. Their z of 0 passes the default LESSEQUAL test against any stored depth,
  // which matters because the clear above does not touch the depth buffer.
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
  // The count catches a point that spreads over its neighbours; the loop after it then checks that
  // the five lit pixels are the right ones.
  EXPECT_EQ(lit, 5);
  for (const auto& p : points) EXPECT_EQ(rgb(int(p.x), int(p.y)), 0xFFFFFFu) << p.x << "," << p.y;
}

TEST_F(D3d9Test, PointsFromAVertexBufferAreClippedToTheViewport) {
  IDirect3DVertexBuffer9* buffer = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(3 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFvf,
                                        D3DPOOL_MANAGED, &buffer, nullptr),
            D3D_OK);
  void* data = nullptr;
  // An offset and a size of 0 lock the whole buffer.
  ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
  ScreenVertex points[] = {{50, 10, 0, 1, 0xFFFFFFFF}, {150, 10, 0, 1, 0xFFFFFFFF}, {699, 20, 0, 1, 0xFFFFFFFF}};
  std::memcpy(data, points, sizeof points);
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fullViewport();
  // The clear runs under the full viewport so that pixel (50, 10), outside the narrower one set
  // next, is known to be black before the draw.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Covers columns 100 to 699. The point at x 50 falls outside, 150 lies well inside, and 699 is
  // the last column that still belongs to it.
  D3DVIEWPORT9 vp{100, 0, 600, 600, 0, 1};
  device_->SetViewport(&vp);
  device_->SetFVF(kScreenFvf);
  device_->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex));
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 0, 3), D3D_OK);
  // Starting at vertex 1, three points would need vertices 1 to 3, but the buffer ends at vertex
  // 2.
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 1, 3), D3DERR_INVALIDCALL);  // past the end
  device_->EndScene();
  // A bound stream holds its own reference to the buffer, so it is unbound first for the Release
  // below to give up the last one.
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
  // The same shape moved 100 pixels to the right, with its second and third vertex exchanged. Rows
  // run downwards on the screen, so this order is counter-clockwise.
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
    // (20, 20) lies well inside the first triangle, whose slanted edge is x + y = 70, and (120,
    // 20) is the matching point in the second, so neither check depends on which edges are filled.
    EXPECT_EQ(rgb(20, 20) != 0, k.clockwiseShown) << "cull mode " << k.mode;
    EXPECT_EQ(rgb(120, 20) != 0, k.counterShown) << "cull mode " << k.mode;
  }
}

// Draws a red rectangle at depth 0.3, then a green one over it at secondZ. The colour left in the
// middle tells whether the second passed the depth test.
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
    // Depth goes back to 1.0 for each case, so the red rectangle passes under LESS and LESSEQUAL
    // alike and leaves 0.3 for the green one to meet.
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

TEST_F(D3d9Test, AlphaBlendingMixesSourceOverDestination) {
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fullViewport();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
  // The clear above covers the colour only, so the depth test is turned off to keep old depth
  // values from hiding the rectangle.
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
  // Alpha 64/255 is about 0.251: red is 255 * 0.251 = 64 and blue is 255 * 0.749 = 191. The pixel
  // lies on the diagonal the two triangles share, so if both of them drew it, it would be blended
  // twice and red would come near 112.
  uint32_t c = pixel(30, 30);
  EXPECT_NEAR(red(c), 64, 2);
  EXPECT_EQ(green(c), 0);
  EXPECT_NEAR(blue(c), 191, 2);
}

// The light and camera of the game's 3D pass, with a lit square facing the viewer.
class LightingTest : public D3d9Test {
 protected:
  void SetUp() override {
    D3d9Test::SetUp();
    // The eye looks along -z with -y as its up direction, so world x runs to the right and world y
    // runs down the screen, as pixel rows do.
    D3DXVECTOR3 eye(37.5f, 50, 100), at(37.5f, 50, 0), up(0, -1, 0);
    D3DXMATRIX view, projection;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The view is 75 x 100 world units around (37.5, 50), which puts world (0, 0) at the
    // viewport's top left corner. In a 600 x 600 viewport one unit is 8 pixels wide and 6 high.
    D3DXMatrixOrthoLH(&projection, 75, 100, 1, 1000);
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    // The light travels towards -z, so it strikes the face whose normal is +z. Once normalised,
    // each component is -1/sqrt(3), and that gives the N . L of about 0.577 the tests below count
    // on.
    D3DXVECTOR3 direction(-1, -1, -1);
    D3DXVec3Normalize(static_cast<D3DXVECTOR3*>(&light.Direction), &direction);
    light.Range = 1000;
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    // 0x6F is 111, the ambient level of 111/255 that the expected colours are worked out from.
    device_->SetRenderState(D3DRS_AMBIENT, 0x006F6F6F);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  // A square from world (10, 10) to (20, 20), pixels 180..260 x 60..120 in the playfield's
  // viewport, with its normal towards the viewer (+z).
  void drawSquare(float normalLength = 1.0f) {
    // The viewport is left narrowed after the draw. World x 10 lands on pixel 100 + 8 * 10 = 180
    // and world y 10 on 6 * 10 = 60.
    D3DVIEWPORT9 playfield{100, 0, 600, 600, 0, 1};
    device_->SetViewport(&playfield);
    // The length of the normal goes into its z component, so a caller can pass 0.5 to see the
    // effect of a normal that is not of unit length.
    LitVertex v[6] = {{10, 10, 0, 0, 0, normalLength}, {20, 10, 0, 0, 0, normalLength},
                      {10, 20, 0, 0, 0, normalLength}, {20, 10, 0, 0, 0, normalLength},
                      {20, 20, 0, 0, 0, normalLength}, {10, 20, 0, 0, 0, normalLength}};
    device_->SetFVF(kLitFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(LitVertex)), D3D_OK);
  }
  // A frame of the square alone on black; the colour of its pixel (220, 90), world (15, 15).
  uint32_t squareCentre(float normalLength = 1.0f) {
    // The checks here are EXPECTs because an ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    // drawSquare narrowed the viewport on the previous call, and the clear would be cut to it, so
    // the full one is set for each frame.
    fullViewport();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    drawSquare(normalLength);
    device_->EndScene();
    readBack();
    return pixel(100 + 8 * 15, 6 * 15);
  }
};

// For the first case, red is 0.5 * 0.435 + 0.5 * 0.577 = 0.506, which is 129 of 255, while blue
// adds up to 1.013 and is clamped to 255.
TEST_F(LightingTest, LitColourFollowsTheFixedFunctionEquation) {
  // colour = Ca * ambient + Cd * (N . L), with N . L = 1/sqrt(3) for this light.
  const float nl = 1.0f / std::sqrt(3.0f), ambient = 111.0f / 255.0f;
  struct {
    D3DCOLORVALUE diffuse, ambientColour, emissive;
    float normalLength;
    bool normalize;
  } cases[] = {
      {{0.5f, 0.25f, 1.0f, 1}, {0.5f, 0.25f, 1.0f, 1}, {0, 0, 0, 0}, 1, false},
      {{0.2f, 0.6f, 0.4f, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, 1, false},
      {{0.2f, 0.3f, 0.1f, 1}, {0.2f, 0.3f, 0.1f, 1}, {0.1f, 0.0f, 0.3f, 0}, 1, false},
      {{0.3f, 0.3f, 0.3f, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, 0.5f, false},  // short normal: dimmer
      {{0.3f, 0.3f, 0.3f, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, 0.5f, true},   // unless normalised
  };
  for (const auto& k : cases) {
    // The braces zero the specular colour and power too, so the sum consists of the emissive,
    // ambient and diffuse terms alone.
    D3DMATERIAL9 material{};
    material.Diffuse = k.diffuse;
    material.Ambient = k.ambientColour;
    material.Emissive = k.emissive;
    device_->SetMaterial(&material);
    device_->SetRenderState(D3DRS_NORMALIZENORMALS, k.normalize);
    const uint32_t c = squareCentre(k.normalLength);
    // Without normalising, N . L shrinks with the normal: a diffuse of 0.3 with a length of 0.5
    // gives 0.3 * 0.577 * 0.5, or 22 of 255. With D3DRS_NORMALIZENORMALS on, the length drops out
    // and the result is 44.
    float scale = k.normalize ? 1.0f : k.normalLength;
    // The terms are summed first and clamped afterwards; clamping each term alone would give a
    // different result when their sum passes 1.
    auto expected = [&](float cd, float ca, float ce) {
      return std::lround(std::fmin(1.0f, ce + ca * ambient + cd * nl * scale) * 255.0f);
    };
    EXPECT_NEAR(red(c), expected(k.diffuse.r, k.ambientColour.r, k.emissive.r), 2);
    EXPECT_NEAR(green(c), expected(k.diffuse.g, k.ambientColour.g, k.emissive.g), 2);
    EXPECT_NEAR(blue(c), expected(k.diffuse.b, k.ambientColour.b, k.emissive.b), 2);
  }
}

// Point and spot lights over the square, from (15, 15, 10) above its centre: the square's
// vertices (20, 10) and (10, 20) lie at one distance from the light, and pixel (220, 90) on
// their shared edge takes exactly their colour. Expected values from Direct3D's equations.
TEST_F(LightingTest, PointAndSpotLightsAttenuateByDistanceAndCone) {
  const float pi = 3.14159265f;
  // The vertex is (5, -5, -10) away from the light, so the squared distance is 25 + 25 + 100 = 150
  // and the distance about 12.25. N . L is 10 / 12.25 = 0.816, which is also the cosine of the
  // angle between the spot's axis and the vertex, about 35.3 degrees.
  const float dist = std::sqrt(150.0f), nl = 10.0f / dist;  // to vertex (20, 10, 0), normal +z
  struct {
    D3DLIGHTTYPE type;
    // theta and phi are full cone angles, so half of each is compared with 35.3 degrees. With 40
    // and 90 the vertex lies between 20 and 45 and gets a part of the light, with 80 it is inside
    // the inner 40, and with 60 it is beyond the outer 30.
    float range, theta, phi;
    bool secondLight;  // a dim directional light straight at the square as well
    // For the first point light this is 0.816 / (0.5 + 0.02 * 12.25) = 1.096, so red is 0.5 *
    // 1.096 * 255 = 140. The partly lit spot multiplies that by (0.816 - 0.707) / (0.940 - 0.707)
    // = 0.47, which makes 0.516.
    float factor;      // expected sum of atten * spot * N.L over the lights
  } cases[] = {
      {D3DLIGHT_POINT, 100, 0, 0, false, nl / (0.5f + 0.02f * dist)},
      {D3DLIGHT_POINT, 10, 0, 0, false, 0},  // out of range
      {D3DLIGHT_POINT, 10, 0, 0, true, 0.25f},
      {D3DLIGHT_SPOT, 100, 40 * pi / 180, 90 * pi / 180, false,
       nl / (0.5f + 0.02f * dist) * (nl - std::cos(45 * pi / 180)) / (std::cos(20 * pi / 180) - std::cos(45 * pi / 180))},
      {D3DLIGHT_SPOT, 100, 80 * pi / 180, 100 * pi / 180, false, nl / (0.5f + 0.02f * dist)},  // in the inner cone
      {D3DLIGHT_SPOT, 100, 40 * pi / 180, 60 * pi / 180, true, 0.25f},  // outside the cone
  };
  D3DMATERIAL9 material{};
  material.Diffuse = {0.5f, 0.35f, 0.2f, 1};
  device_->SetMaterial(&material);
  device_->SetRenderState(D3DRS_AMBIENT, 0);
  for (const auto& k : cases) {
    // Light 0 was enabled in SetUp and stays enabled, so replacing its description is enough for
    // each case.
    D3DLIGHT9 light{};
    light.Type = k.type;
    light.Diffuse = {1, 1, 1, 0};
    light.Position = {15, 15, 10};
    light.Direction = {0, 0, -1};
    light.Range = k.range;
    light.Attenuation0 = 0.5f;
    light.Attenuation1 = 0.02f;
    light.Theta = k.theta;
    light.Phi = k.phi;
    // A falloff of 1 makes the light fade linearly in the cosine between the two cones. The
    // expected factor above relies on this: its fraction is raised to no power.
    light.Falloff = 1;
    device_->SetLight(0, &light);
    D3DLIGHT9 second{};
    second.Type = D3DLIGHT_DIRECTIONAL;
    second.Diffuse = {0.25f, 0.25f, 0.25f, 0};
    // Shines straight against the normal, so N . L is 1 and the light adds exactly its own 0.25 to
    // the factor.
    second.Direction = {0, 0, -1};
    device_->SetLight(1, &second);
    // Set both ways on each pass, because a light enabled for one case would otherwise go on
    // shining in the next.
    device_->LightEnable(1, k.secondLight);
    const uint32_t c = squareCentre();
    auto expected = [&](float cd) { return std::lround(std::fmin(1.0f, cd * k.factor) * 255.0f); };
    EXPECT_NEAR(red(c), expected(0.5f), 2) << "light type " << k.type << " range " << k.range << " phi " << k.phi;
    EXPECT_NEAR(green(c), expected(0.35f), 2) << "light type " << k.type;
    EXPECT_NEAR(blue(c), expected(0.2f), 2) << "light type " << k.type;
  }
}

TEST_F(LightingTest, SpecularIsAddedOnlyWhenEnabled) {
  D3DLIGHT9 light;
  // Starts from the light made in SetUp, so its direction and diffuse colour are kept and the
  // specular colour is the one thing that changes.
  device_->GetLight(0, &light);
  light.Specular = {1, 1, 1, 0};
  device_->SetLight(0, &light);
  D3DMATERIAL9 material{};
  material.Diffuse = {0.2f, 0.2f, 0.2f, 1};
  material.Specular = {0.5f, 0.5f, 0.5f, 1};
  // With a power of 1 the highlight is broad: N . H is about 0.78 at the square's centre, and half
  // of that adds roughly 100 of 255, far above the margin of 40 checked below.
  material.Power = 1.0f;
  device_->SetMaterial(&material);
  int greens[2];
  for (int enable = 0; enable < 2; ++enable) {
    device_->SetRenderState(D3DRS_SPECULARENABLE, enable);
    greens[enable] = green(squareCentre());
  }
  // The material's ambient colour is zero, so the scene's ambient light adds nothing and the
  // diffuse term alone remains: 0.2 * 0.577 * 255 = 29.
  EXPECT_NEAR(greens[0], std::lround(0.2f / std::sqrt(3.0f) * 255), 2);
  EXPECT_GT(greens[1], greens[0] + 40);  // (N.H)^1 * 0.5 is well above zero here
}

TEST_F(LightingTest, TranslucentMaterialBlendsOverTheBackground) {
  D3DMATERIAL9 material{};
  // The alpha of a lit vertex comes from the diffuse material, so the diffuse colour can be black
  // and still carry the 0.3. The emissive term supplies the white, independent of the light.
  material.Diffuse = {0, 0, 0, 0.3f};
  material.Emissive = {1, 1, 1, 0};
  device_->SetMaterial(&material);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Alpha becomes the texture argument, opaque while no texture is bound, times the diffuse alpha.
  // The default operation would select the texture argument alone and the square would be drawn
  // opaque.
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fullViewport();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
  drawSquare();
  device_->EndScene();
  readBack();
  // World (15, 15) is on the diagonal shared by the two triangles. Were it drawn twice, red would
  // be 0.3 + 0.7 * 0.3 = 0.51, about 130 instead of 77.
  uint32_t c = pixel(220, 90);
  EXPECT_NEAR(red(c), 77, 2);   // white * 0.3
  EXPECT_NEAR(blue(c), 255, 2);  // 0.3 + blue * 0.7
}

// The calls run in a fixed order, since most of the expected errors depend on whether a scene is
// open at that point.
TEST_F(D3d9Test, SceneAndArgumentErrorsAreReported) {
  ScreenVertex v{1, 1, 0, 1, 0xFFFFFFFF};
  device_->SetFVF(kScreenFvf);
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof v), D3DERR_INVALIDCALL);  // no scene
  EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
  // Present is refused while a scene is open, so a frame has to end its scene first.
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  // 100 + 800 reaches column 900, past the 800 columns of the back buffer.
  D3DVIEWPORT9 tooWide{100, 0, 800, 600, 0, 1};
  EXPECT_EQ(device_->SetViewport(&tooWide), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1, 0), D3DERR_INVALIDCALL);
  // Index 7 points past the three vertices the draw below declares, so the draw has to be refused
  // instead of reading beyond the array.
  uint16_t badIndex[3] = {0, 1, 7};
  ScreenVertex three[3] = {v, v, v};
  EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, badIndex, D3DFMT_INDEX16, three,
                                            sizeof v),
            D3DERR_INVALIDCALL);
  // The refused calls must not have closed the scene: it is still open here and ends normally.
  EXPECT_EQ(device_->EndScene(), D3D_OK);
  IDirect3DSurface9* surface = nullptr;
  // Back buffers are counted from 0, so this asks for a second one. The pointer has to stay null
  // on failure, so that a caller has nothing to release.
  EXPECT_EQ(device_->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &surface), D3DERR_INVALIDCALL);
  EXPECT_EQ(surface, nullptr);
}

// Values Direct3D accepts and the device draws as something else: the call succeeds as in
// Direct3D, the draw says once on the error stream what it draws instead, and ValidateDevice
// names the value until it is set back.
TEST_F(D3d9Test, ValuesTheDeviceDoesNotDrawAreReportedOnceAndFailValidation) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  // A bound texture and enabled blending make the sampler, stage and blend factor rows matter to
  // the draws below; with either missing, some of those states would have no effect.
  device_->SetTexture(0, texture);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  DWORD passes = 0;
  // The baseline the loop returns to: with nothing unusual set, validation succeeds and reports
  // one pass.
  EXPECT_EQ(device_->ValidateDevice(&passes), D3D_OK);
  EXPECT_EQ(passes, 1u);
  EXPECT_EQ(device_->ValidateDevice(nullptr), D3DERR_INVALIDCALL);
  // Direct3D refuses a stage it does not have.
  EXPECT_EQ(device_->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_MODULATE), D3DERR_INVALIDCALL);

  // Selects which family of device calls a row goes through, and for which stage or sampler.
  enum Kind { render, stage0, stage1, sampler0 };
  // type is a plain DWORD because one column holds values of three different enums; set and get
  // cast it back according to kind. code is what ValidateDevice has to return while the value is
  // set, and line is the exact text expected on the error stream.
  struct Row {
    Kind kind;
    DWORD type, value;
    HRESULT code;
    const char* line;
  };
  // Some values are real Direct3D constants and others, such as blend factor 99 or cull mode 4,
  // lie outside the enum. Both sorts must be accepted by the setter and replaced in the draw by
  // the substitute the message names.
  const Row rows[] = {
      {render, D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR, D3DERR_UNSUPPORTEDFACTORVALUE,
       "kestra: D3DBLEND_BLENDFACTOR is not implemented; drawing with ONE"},
      {render, D3DRS_DESTBLEND, 99, D3DERR_UNSUPPORTEDFACTORVALUE,
       "kestra: blend factor 99 is not implemented; drawing with ONE"},
      {render, D3DRS_BLENDOP, 6, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: blend operation 6 is not implemented; drawing with ADD"},
      {render, D3DRS_ZFUNC, 0, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: depth function 0 is not implemented; drawing with ALWAYS"},
      {render, D3DRS_CULLMODE, 4, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: cull mode 4 is not implemented; drawing with CCW"},
      {render, D3DRS_FILLMODE, 0, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: fill mode 0 is not implemented; drawing with SOLID"},
      {render, D3DRS_SHADEMODE, D3DSHADE_FLAT, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: D3DSHADE_FLAT is not implemented; drawing with GOURAUD"},
      {render, D3DRS_FOGENABLE, TRUE, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: D3DRS_FOGENABLE is not implemented; drawing without fog"},
      {render, D3DRS_STENCILENABLE, TRUE, D3DERR_CONFLICTINGRENDERSTATE,
       "kestra: D3DRS_STENCILENABLE is not implemented; drawing without a stencil test"},
      {stage0, D3DTSS_COLOROP, D3DTOP_LERP, D3DERR_UNSUPPORTEDCOLOROPERATION,
       "kestra: D3DTOP_LERP is not implemented; drawing the diffuse colour"},
      {stage0, D3DTSS_ALPHAOP, D3DTOP_DOTPRODUCT3, D3DERR_UNSUPPORTEDALPHAOPERATION,
       "kestra: D3DTOP_DOTPRODUCT3 is not implemented; drawing the diffuse colour"},
      {stage0, D3DTSS_COLORARG1, D3DTA_TEMP, D3DERR_UNSUPPORTEDCOLORARG,
       "kestra: D3DTA_TEMP is not implemented; drawing with 0"},
      {stage0, D3DTSS_ALPHAARG1, D3DTA_CONSTANT, D3DERR_UNSUPPORTEDALPHAARG,
       "kestra: D3DTA_CONSTANT is not implemented; drawing with 0"},
      {stage1, D3DTSS_COLOROP, D3DTOP_MODULATE, D3DERR_UNSUPPORTEDCOLOROPERATION,
       "kestra: texture stage 1 is not implemented; drawing stage 0 alone"},
      {sampler0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRRORONCE, D3DERR_UNSUPPORTEDTEXTUREFILTER,
       "kestra: D3DTADDRESS_MIRRORONCE is not implemented; drawing with WRAP"},
      {sampler0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC, D3DERR_UNSUPPORTEDTEXTUREFILTER,
       "kestra: D3DTEXF_ANISOTROPIC is not implemented; drawing with LINEAR"},
      {sampler0, D3DSAMP_MINFILTER, D3DTEXF_NONE, D3DERR_UNSUPPORTEDTEXTUREFILTER,
       "kestra: D3DSAMP_MINFILTER D3DTEXF_NONE is not implemented; drawing with POINT"},
      {sampler0, D3DSAMP_MAGFILTER, D3DTEXF_NONE, D3DERR_UNSUPPORTEDTEXTUREFILTER,
       "kestra: D3DSAMP_MAGFILTER D3DTEXF_NONE is not implemented; drawing with POINT"},
  };
  // The setter's result is passed on, so the loop can check that the value itself is accepted.
  auto set = [&](const Row& row, DWORD value) {
    switch (row.kind) {
      case render: return device_->SetRenderState(D3DRENDERSTATETYPE(row.type), value);
      case stage0:
      case stage1:
        return device_->SetTextureStageState(row.kind == stage1 ? 1 : 0, D3DTEXTURESTAGESTATETYPE(row.type), value);
      case sampler0: return device_->SetSamplerState(0, D3DSAMPLERSTATETYPE(row.type), value);
    }
    // The switch handles all four kinds; this gives the lambda a result for any other value.
    return E_FAIL;
  };
  auto get = [&](const Row& row) {
    DWORD value = 0;
    switch (row.kind) {
      case render: device_->GetRenderState(D3DRENDERSTATETYPE(row.type), &value); break;
      case stage0:
      case stage1:
        device_->GetTextureStageState(row.kind == stage1 ? 1 : 0, D3DTEXTURESTAGESTATETYPE(row.type), &value);
        break;
      case sampler0: device_->GetSamplerState(0, D3DSAMPLERSTATETYPE(row.type), &value); break;
    }
    return value;
  };
  // No pixel of this point is read back. The draws are there to make the device report, and the
  // test checks the text and the return codes.
  ScreenVertex point{5, 5, 0.5f, 1, 0xFFFFFFFF};
  device_->SetFVF(kScreenFvf);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Kept so that the row can be undone at the end of the pass. Each value is therefore tested
    // alone, and a message or code cannot come from an earlier row.
    const DWORD was = get(row);
    // The capture starts before the value is set and ends after three draws, and the whole text
    // must equal one line. A report from the setter in addition to the draw, or a second one from
    // a later draw, would fail the comparison.
    testing::internal::CaptureStderr();
    EXPECT_EQ(set(row, row.value), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    // Other states change between the draws: the value is still reported once.
    for (DWORD i = 0; i < 3; ++i) {
      device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u + i);
      EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
    }
    device_->EndScene();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, std::string(row.line) + "\n");
    // An arbitrary count that a successful validation would replace with 1, so a write during the
    // failed one shows.
    passes = 7;
    EXPECT_EQ(device_->ValidateDevice(&passes), row.code);
    EXPECT_EQ(passes, 7u);  // a failed validation leaves the count as it was
    set(row, was);
    // Putting the old value back has to clear the failure, and it also proves that the next row
    // starts from a valid state.
    EXPECT_EQ(device_->ValidateDevice(&passes), D3D_OK);
  }
  device_->SetTexture(0, nullptr);
  texture->Release();
}

}  // namespace

namespace {

// Transformed vertices sample pixels as Direct3D 9 does: at integer viewport coordinates.
// A projection that maps world (x, y) to viewport pixel coordinate (x, y) puts a square's
// edges on half pixels; the pixels whose centres lie inside are exactly those lit.
TEST_F(D3d9Test, TransformedEdgesOnHalfPixelsCoverThePixelCentresInside) {
  // Without rhw the position goes through the world, view and projection matrices, unlike that of
  // ScreenVertex.
  struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
  };
  // Maps x to x / 400 - 1 and y to 1 - y / 300, which the 800 x 600 viewport turns back into the
  // same numbers: 10.5 becomes -0.97375 and then 400 * 0.02625 = 10.5. World and view are left at
  // their defaults, so positions can be written in pixels.
  D3DMATRIX toPixels{};
  toPixels._11 = 1.0f / 400.0f;
  toPixels._22 = -1.0f / 300.0f;
  toPixels._33 = 1.0f;
  toPixels._41 = -1.0f;
  toPixels._42 = 1.0f;
  toPixels._44 = 1.0f;
  device_->SetTransform(D3DTS_PROJECTION, &toPixels);
  // The vertices carry no normal, so lighting is switched off for their own white to reach the
  // pixels.
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The square 10.5..30.5 x 20.5..40.5, and a triangle with a slanted edge through half pixels.
  const float x0 = 10.5f, x1 = 30.5f, y0 = 20.5f, y1 = 40.5f;
  // Pixel centres sit on whole coordinates, so the square takes columns 11 to 30 and rows 21 to
  // 40. None of its outer edges passes through a centre, so no fill rule is needed there.
  Vertex square[6] = {{x0, y0, 0.5f, 0xFFFFFFFF}, {x1, y0, 0.5f, 0xFFFFFFFF}, {x0, y1, 0.5f, 0xFFFFFFFF},
                      {x1, y0, 0.5f, 0xFFFFFFFF}, {x1, y1, 0.5f, 0xFFFFFFFF}, {x0, y1, 0.5f, 0xFFFFFFFF}};
  // The slanted edge does meet pixel centres: 121 + 120 and 101 + 140 both make 241. It is a right
  // edge, so the top-left rule leaves those two pixels dark.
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
  // Each edge is tested with the last dark and the first lit pixel across it, so a shift of one
  // pixel in any direction fails.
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
  // Whole pixel coordinates within a cell, which keeps the arithmetic of the rule exact.
  int x[3], y[3];
};

// Whether pixel centre (px, py) is inside the triangle by the top-left rule.
bool coversByTopLeftRule(const CentreTriangle& t, int px, int py) {
  int ax = t.x[0], ay = t.y[0], bx = t.x[1], by = t.y[1], cx = t.x[2], cy = t.y[2];
  // Twice the signed area, positive when the vertices run clockwise on the screen: (5, 5), (30,
  // 5), (5, 30) gives 25 * 25 = 625.
  long area = long(bx - ax) * (cy - ay) - long(by - ay) * (cx - ax);
  // Three points on one line, or two equal ones, cover nothing. The pseudo-random shapes may
  // contain such triangles.
  if (area == 0) return false;
  // Exchanging two vertices reverses the winding. The edge test below needs it clockwise, both for
  // its sign and for telling left edges from right ones.
  if (area < 0) {  // the same triangle wound clockwise on the screen (rows run down)
    std::swap(bx, cx);
    std::swap(by, cy);
  }
  const int vx[3] = {ax, bx, cx}, vy[3] = {ay, by, cy};
  for (int i = 0; i < 3; ++i) {
    const int x0 = vx[i], y0 = vy[i], dx = vx[(i + 1) % 3] - x0, dy = vy[(i + 1) % 3] - y0;
    // Zero exactly on the line through the edge. The products are made in long and from integers,
    // so a centre on an edge is recognised without rounding.
    const long e = long(dx) * (py - y0) - long(dy) * (px - x0);  // > 0 on the inside
    // Going clockwise with rows running down, a top edge is level and runs right, and a left edge
    // runs upwards. For (5, 5), (30, 5), (5, 30) the row y = 5 is inside, while (20, 15) on the
    // slanted edge is not, since that edge runs down.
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
  // A fixed seed gives the same shapes on each run, so the cell number in a failure message names
  // a triangle that can be examined again.
  uint32_t seed = 12345;
  auto next = [&](int range) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, which this generator depends on; a
    // signed seed would overflow.
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the upper ones are used.
    return int((seed >> 16) % uint32_t(range));
  };
  // 20 columns by 15 rows of 40-pixel cells fill the 800 x 600 buffer exactly.
  while (shapes.size() < 20 * 15) {
    CentreTriangle t;
    for (int i = 0; i < 3; ++i) {
      // Coordinates run from 1 to 38, so a shape stays clear of its cell's border and cannot light
      // pixels that are checked against a neighbour.
      t.x[i] = 1 + next(38);
      t.y[i] = 1 + next(38);
    }
    shapes.push_back({t});
  }
  // The pseudo-random triangles come in both windings, and culling would remove some of them.
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fullViewport();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device_->SetFVF(kScreenFvf);
  for (size_t cell = 0; cell < shapes.size(); ++cell) {
    // Cells are laid out row by row: cell 23 is in column 3 of row 1, so its corner is at (120,
    // 40). The checking loop has to use the same formula.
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
        // A cell may hold two triangles that form a quad, and its pixel is expected to be lit if
        // either of them covers it.
        for (const CentreTriangle& t : shapes[cell]) inside = inside || coversByTopLeftRule(t, x, y);
        covered += inside;
        const bool lit = rgb(left + x, top + y) == 0xFFFFFFu;
        // The increment comes after the &&, so it runs for mismatches alone. All of them are
        // counted, but just the first ten are printed.
        if (lit != inside && wrong++ < 10)
          ADD_FAILURE() << "shape " << cell << " pixel " << x << "," << y << (lit ? " lit" : " not lit");
      }
  }
  EXPECT_EQ(wrong, 0u) << "of " << covered << " covered pixels";
  // Guards against a comparison that passes because almost nothing was expected to be lit.
  EXPECT_GT(covered, 30000u);
}

}  // namespace

namespace {

// Texture stage 0 on real pixels: a pre-transformed quad with a diffuse and a specular colour,
// a one-texel texture and a texture factor, blended by each operation and argument modifier.
class TextureStageTest : public D3d9Test {
 public:
  // Within each colour the four channels differ, so exchanged channels change the result. The
  // constants are public because argumentValue, outside the class, reads them.
  static constexpr D3DCOLOR kTexel = 0x80C04020, kDiffuse = 0x40308050, kSpecular = 0x60102030,
                            kFactor = 0xA0205080;

 protected:
  // The order must follow the format set in drawQuad: XYZRHW, diffuse, specular, then one pair of
  // texture coordinates, 32 bytes in all.
  struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
  };
  void SetUp() override {
    D3d9Test::SetUp();
    ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr), D3D_OK);
    D3DLOCKED_RECT r;
    // The texture is a single texel, so one write fills it and the row pitch in r does not matter.
    texture_->LockRect(0, &r, nullptr, 0);
    *static_cast<uint32_t*>(r.pBits) = kTexel;
    texture_->UnlockRect(0);
  }
  void TearDown() override {
    // A failed ASSERT in SetUp skips the test body but not TearDown, and texture_ is then still
    // null.
    if (texture_) texture_->Release();
    D3d9Test::TearDown();
  }
  // Draws the quad over 10..50 on a clear of clearColour and reads it back.
  uint32_t drawQuad(D3DCOLOR clearColour = 0xFF000000) {
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    fullViewport();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, clearColour, 1.0f, 0);
    // The clear does not touch the depth buffer, so leftover depth must not decide whether the
    // quad appears.
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
    device_->SetTexture(0, texture_);
    // With one texel, the coordinates 0 to 1 sample the same colour everywhere, so the whole quad
    // shows a single result.
    Vertex v[6] = {{10, 10, 0.5f, 1, kDiffuse, kSpecular, 0, 0}, {50, 10, 0.5f, 1, kDiffuse, kSpecular, 1, 0},
                   {10, 50, 0.5f, 1, kDiffuse, kSpecular, 0, 1}, {50, 10, 0.5f, 1, kDiffuse, kSpecular, 1, 0},
                   {50, 50, 0.5f, 1, kDiffuse, kSpecular, 1, 1}, {10, 50, 0.5f, 1, kDiffuse, kSpecular, 0, 1}};
    device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(Vertex)), D3D_OK);
    // Unbinding leaves the fixture holding the texture alone, so the Release in TearDown is not
    // outlived by a reference in the device.
    device_->SetTexture(0, nullptr);
    device_->EndScene();
    readBack();
    return pixel(30, 30);
  }
  // Owned by the fixture: created in SetUp and released in TearDown.
  IDirect3DTexture9* texture_ = nullptr;
};

// Channel shift of 0xAARRGGBB: alpha 24, red 16, green 8, blue 0.
float channel(D3DCOLOR c, int shift) { return float((c >> shift) & 0xFF) / 255.0f; }

// Direct3D's value of an argument for one channel.
float argumentValue(DWORD arg, int shift) {
  D3DCOLOR c = 0;
  // The mask removes the modifier bits, so an argument such as TEXTURE | COMPLEMENT still finds
  // its source.
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
    // Stage 0 has no stage before it, so CURRENT reads the diffuse colour there.
    case D3DTA_CURRENT: c = TextureStageTest::kDiffuse; break;
    case D3DTA_TEXTURE: c = TextureStageTest::kTexel; break;
    case D3DTA_TFACTOR: c = TextureStageTest::kFactor; break;
    case D3DTA_SPECULAR: c = TextureStageTest::kSpecular; break;
  }
  // Replication chooses the channel before the complement is taken. For the factor's alpha of 160
  // with both modifiers, each colour channel is (255 - 160) / 255 = 0.373.
  if (arg & D3DTA_ALPHAREPLICATE) shift = 24;
  float v = channel(c, shift);
  return (arg & D3DTA_COMPLEMENT) ? 1.0f - v : v;
}

// The result is not limited to 0..1; toByte does that. For MODULATE2X in red, the texel's 192 and
// the diffuse 48 give 192 * 48 / 255 * 2 = 72.
float operationValue(DWORD op, float a, float b) {
  switch (op) {
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: return a * b;
    case D3DTOP_MODULATE2X: return a * b * 2;
    case D3DTOP_MODULATE4X: return a * b * 4;
    case D3DTOP_ADD: return a + b;
    case D3DTOP_ADDSIGNED: return a + b - 0.5f;
    case D3DTOP_ADDSIGNED2X: return (a + b - 0.5f) * 2;
    case D3DTOP_SUBTRACT: return a - b;
    case D3DTOP_ADDSMOOTH: return a + b - a * b;
  }
  return 0;
}

// Clamps before rounding, as the device does when it stores a colour. SUBTRACT in blue gives 32 -
// 80, which ends as 0 instead of a negative number.
int toByte(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

TEST_F(TextureStageTest, EachOperationAndModifierBlendsAsDirect3DDoes) {
  struct {
    DWORD op, arg1, arg2;
  } cases[] = {
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
      {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR},
      {D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_ADDSIGNED2X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_SPECULAR},
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE},
      {D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, D3DTA_TEXTURE},
      {D3DTOP_MODULATE, D3DTA_TFACTOR | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE, D3DTA_SPECULAR},
  };
  for (const auto& k : cases) {
    // Colour and alpha get the same operation and arguments, so one formula serves all four
    // channels.
    for (DWORD type : {D3DTSS_COLOROP, D3DTSS_ALPHAOP})
      device_->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(type), k.op);
    for (DWORD type : {D3DTSS_COLORARG1, D3DTSS_ALPHAARG1})
      device_->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(type), k.arg1);
    for (DWORD type : {D3DTSS_COLORARG2, D3DTSS_ALPHAARG2})
      device_->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(type), k.arg2);
    const uint32_t c = drawQuad();
    for (int shift : {24, 16, 8, 0}) {
      // Alpha replication leaves the alpha channel's own value as it is.
      const DWORD a1 = shift == 24 ? k.arg1 & ~DWORD(D3DTA_ALPHAREPLICATE) : k.arg1;
      const DWORD a2 = shift == 24 ? k.arg2 & ~DWORD(D3DTA_ALPHAREPLICATE) : k.arg2;
      const int expected = toByte(operationValue(k.op, argumentValue(a1, shift), argumentValue(a2, shift)));
      EXPECT_NEAR(int((c >> shift) & 0xFF), expected, 2)
          << "op " << k.op << " args " << k.arg1 << ", " << k.arg2 << " channel shift " << shift;
    }
  }
}

TEST_F(TextureStageTest, DisabledStageAndSpecularSum) {
  // A disabled stage passes the diffuse colour on, alpha included.
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  // Compared exactly and with alpha: blending is off, so the stage's result reaches the buffer
  // unchanged. The vertices also carry a specular colour, which must not show while
  // D3DRS_SPECULARENABLE is off.
  EXPECT_EQ(drawQuad(), kDiffuse);
  // A disabled alpha operation keeps the diffuse alpha under a colour operation.
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  // The alpha of the diffuse colour joined to the colour of the texel: 0x40C04020.
  EXPECT_EQ(drawQuad(), (kDiffuse & 0xFF000000) | (kTexel & 0x00FFFFFF));
  // The specular colour is added after texturing, to the colour only.
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  // Channel by channel the sum is 0xC0 + 0x10 = 0xD0 in red, 0x40 + 0x20 = 0x60 in green and 0x20
  // + 0x30 = 0x50 in blue.
  const uint32_t c = drawQuad();
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(int((c >> shift) & 0xFF), toByte(channel(kTexel, shift) + channel(kSpecular, shift)), 1);
  // Alpha stays at the texel's 0x80; the specular alpha of 0x60 must not be added to it.
  EXPECT_EQ(c >> 24, kTexel >> 24);
}

TEST_F(TextureStageTest, AlphaTestComparesTheResultAlphaWithTheReference) {
  // The texel's alpha is 128.
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  // The references lie at 128 or one step beside it, so a comparison that is off by one or has its
  // operands exchanged gives a wrong row.
  struct {
    DWORD func, reference;
    bool drawn;
  } cases[] = {
      {D3DCMP_NEVER, 128, false},       {D3DCMP_LESS, 128, false},    {D3DCMP_LESS, 129, true},
      {D3DCMP_EQUAL, 128, true},        {D3DCMP_EQUAL, 127, false},   {D3DCMP_LESSEQUAL, 128, true},
      {D3DCMP_GREATER, 128, false},     {D3DCMP_GREATER, 127, true},  {D3DCMP_NOTEQUAL, 128, false},
      {D3DCMP_NOTEQUAL, 0, true},       {D3DCMP_GREATEREQUAL, 128, true}, {D3DCMP_GREATEREQUAL, 129, false},
      {D3DCMP_ALWAYS, 255, true},
  };
  for (const auto& k : cases) {
    device_->SetRenderState(D3DRS_ALPHAFUNC, k.func);
    device_->SetRenderState(D3DRS_ALPHAREF, k.reference);
    // A rejected quad leaves the clear colour behind, and a drawn one replaces it whole, alpha
    // included, because blending is off.
    EXPECT_EQ(drawQuad(0xFF0000FF), k.drawn ? kTexel : 0xFF0000FF) << "func " << k.func << " ref " << k.reference;
  }
  // Off, the test lets everything through whatever its comparison says.
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NEVER);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  EXPECT_EQ(drawQuad(0xFF0000FF), kTexel);
}

}  // namespace

namespace {

// The device draws into the window's own back buffer while the window has the back buffer's
// size, and off-screen (scaled by Present) while it has another; the picture is the same.
TEST_F(D3d9Test, TheSamePictureInTheWindowsBufferAndOffScreen) {
  struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
  };
  // Sets the viewport, transforms and formats it needs on each call, so a later frame can be
  // compared with the first pixel by pixel.
  auto drawScene = [&] {
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    fullViewport();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000028, 1.0f, 0);
    // The bottom is exclusive, so the band takes rows 500 to 559.
    D3DRECT band{0, 500, 800, 560};  // a clear of some rows only
    device_->Clear(1, &band, D3DCLEAR_TARGET, 0xFF808000, 1.0f, 0);
    drawRect(20, 30, 60, 200, 0.5f, 0xFFFF0000);  // pre-transformed, tall and near the top
    // The playfield's viewport, off the left edge, and a transformed triangle in its top part.
    D3DVIEWPORT9 playfield{100, 50, 600, 400, 0, 1};
    device_->SetViewport(&playfield);
    // The target flag is absent, so the colour argument has no effect and the picture drawn so far
    // stays.
    device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetTransform(D3DTS_VIEW, &identity);
    device_->SetTransform(D3DTS_PROJECTION, &identity);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    // In this viewport x = -0.9 becomes 100 + 0.1 * 300 = 130 and y = 0.9 becomes 50 + 0.1 * 200 =
    // 70, so the triangle starts at row 70. A picture moved by a row would therefore show at its
    // top.
    Vertex triangle[3] = {{-0.9f, 0.9f, 0.5f, 0xFF00FF00}, {0.2f, 0.9f, 0.5f, 0xFF00FF00}, {-0.9f, 0.1f, 0.5f, 0xFF00FF00}};
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), D3D_OK);
    device_->EndScene();
    readBack();
    // The lambda returns a copy, so the first frame survives when later frames overwrite pixels_.
    return pixels_;
  };
  SDL_Window* window = kestra::sdlWindow(window_);
  ASSERT_NE(window, nullptr);
  // With this variable set the device is expected to draw off-screen even at the matching window
  // size, so the checks of drawsIntoWindow follow it.
  const bool forcedOffscreen = std::getenv("KESTRA_BACK_BUFFER") != nullptr;
  EXPECT_EQ(kestra::drawsIntoWindow(device_), !forcedOffscreen);
  const std::vector<uint32_t> first = drawScene();
  // Pixels are stored row by row, so (30, 40) is at 40 * 800 + 30. These four checks make sure
  // that the reference picture is right before others are compared with it.
  EXPECT_EQ(first[size_t(40 * 800 + 30)] & 0xFFFFFF, 0xFF0000u);       // the red bar's top part
  EXPECT_EQ(first[size_t(530 * 800 + 400)] & 0xFFFFFF, 0x808000u);     // the band
  EXPECT_EQ(first[size_t(70 * 800 + 150)] & 0xFFFFFF, 0x00FF00u);      // the triangle's top-left corner
  EXPECT_EQ(first[size_t(400 * 800 + 150)] & 0xFFFFFF, 0x000028u);     // below the triangle
  // Another window size: off-screen from the next frame on.
  SDL_SetWindowSize(window, 640, 480);
  // Lets SDL handle the new size before the device is asked about it; the switch is expected by
  // the end of the following Present.
  SDL_PumpEvents();
  device_->Present(nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(kestra::drawsIntoWindow(device_));
  // The picture read back keeps the back buffer's 800 x 600 pixels although the window is now 640
  // x 480, so the two can be compared whole.
  EXPECT_EQ(drawScene(), first);
  // Back to the back buffer's size.
  SDL_SetWindowSize(window, 800, 600);
  SDL_PumpEvents();
  device_->Present(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(kestra::drawsIntoWindow(device_), !forcedOffscreen);
  EXPECT_EQ(drawScene(), first);
}

}  // namespace
