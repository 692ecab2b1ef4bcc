// The Direct3D 9 device's back buffer on real pixels: each clear cut to its viewport and
// rectangles, and the same picture whether the device draws into the window or off-screen.
#include <SDL.h>
#include <d3d9.h>
#include <gtest/gtest.h>
#include <kestra/d3d9_layer.h>
#include <kestra/win32_layer.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "d3d9_fixture.h"

namespace {

using test::D3d9Test;

TEST_F(D3d9Test, EachClearFillsExactlyItsViewport) {
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fullViewport();
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
  D3DVIEWPORT9 vp{100, 50, 200, 100, 0, 1};
  ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  // A rectangle is cut to the viewport too.
  D3DRECT rect{250, 140, 400, 300};
  ASSERT_EQ(device_->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  device_->EndScene();
  readBack();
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
  const Rect none{0, 0, 0, 0};
  struct {
    const char* what;
    D3DVIEWPORT9 part;
    Rect nearBefore;     // drawn at depth 0.2 before the clears
    Rect betweenClears;  // drawn in yellow between the two clears, without depth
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
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    const Rect& n = k.nearBefore;
    if (n.x1 > n.x0) drawRect(n.x0, n.y0, n.x1, n.y1, 0.2f, 0xFF808080);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    const Rect& b = k.betweenClears;
    if (b.x1 > b.x0) {
      device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
      drawRect(b.x0, b.y0, b.x1, b.y1, 0.9f, 0xFFFFFF00);
      device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    }
    ASSERT_EQ(device_->SetViewport(&k.part), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0), D3D_OK);
    readBack();
    const LONG inX = LONG(k.part.X) + 10, inY = LONG(k.part.Y) + 10;
    EXPECT_EQ(rgb(inX, inY), 0xFF0000u) << k.what << ": the part";
    EXPECT_EQ(rgb(LONG(k.part.X) - 1, inY), 0x0000FFu) << k.what << ": left of the part";
    EXPECT_EQ(rgb(LONG(k.part.X + k.part.Width), inY), 0x0000FFu) << k.what << ": right of the part";
    EXPECT_EQ(rgb(750, 599), 0x0000FFu) << k.what << ": far right";
    if (b.x1 > b.x0) {
      EXPECT_EQ(rgb(25, 25), 0xFFFF00u) << k.what << ": the draw between the clears";
    }

    fullViewport();
    drawRect(0, 0, 800, 600, 0.5f, 0xFF00FF00);
    device_->EndScene();
    readBack();
    EXPECT_EQ(rgb(inX, inY), 0x00FF00u) << k.what << ": probe in the part";
    EXPECT_EQ(rgb(750, 300), k.probeRight) << k.what << ": probe right of the part";
    EXPECT_EQ(rgb(50, 300), k.probeLeft) << k.what << ": probe left of the part";
  }
}

// The device draws into the window's own back buffer while the window has the back buffer's
// size, and off-screen (scaled by Present) while it has another; the picture is the same.
TEST_F(D3d9Test, TheSamePictureInTheWindowsBufferAndOffScreen) {
  struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
  };
  auto drawScene = [&] {
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    fullViewport();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000028, 1.0f, 0);
    D3DRECT band{0, 500, 800, 560};  // a clear of some rows only
    device_->Clear(1, &band, D3DCLEAR_TARGET, 0xFF808000, 1.0f, 0);
    drawRect(20, 30, 60, 200, 0.5f, 0xFFFF0000);  // pre-transformed, tall and near the top
    // The playfield's viewport, off the left edge, and a transformed triangle in its top part.
    D3DVIEWPORT9 playfield{100, 50, 600, 400, 0, 1};
    device_->SetViewport(&playfield);
    device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetTransform(D3DTS_VIEW, &identity);
    device_->SetTransform(D3DTS_PROJECTION, &identity);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    Vertex triangle[3] = {{-0.9f, 0.9f, 0.5f, 0xFF00FF00}, {0.2f, 0.9f, 0.5f, 0xFF00FF00}, {-0.9f, 0.1f, 0.5f, 0xFF00FF00}};
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), D3D_OK);
    device_->EndScene();
    readBack();
    return pixels_;
  };
  SDL_Window* window = kestra::sdlWindow(window_);
  ASSERT_NE(window, nullptr);
  // Without clip control (a profile's driver may lack it) the window's buffer is never used.
  const bool intoWindow = std::getenv("KESTRA_BACK_BUFFER") == nullptr && kestra::glProfileTraits(device_).clipControl;
  EXPECT_EQ(kestra::drawsIntoWindow(device_), intoWindow);
  const std::vector<uint32_t> first = drawScene();
  EXPECT_EQ(first[size_t(40 * 800 + 30)] & 0xFFFFFF, 0xFF0000u);       // the red bar's top part
  EXPECT_EQ(first[size_t(530 * 800 + 400)] & 0xFFFFFF, 0x808000u);     // the band
  EXPECT_EQ(first[size_t(70 * 800 + 150)] & 0xFFFFFF, 0x00FF00u);      // the triangle's top-left corner
  EXPECT_EQ(first[size_t(400 * 800 + 150)] & 0xFFFFFF, 0x000028u);     // below the triangle
  // Another window size: off-screen from the next frame on.
  SDL_SetWindowSize(window, 640, 480);
  SDL_PumpEvents();
  device_->Present(nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(kestra::drawsIntoWindow(device_));
  EXPECT_EQ(drawScene(), first);
  // Back to the back buffer's size.
  SDL_SetWindowSize(window, 800, 600);
  SDL_PumpEvents();
  device_->Present(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(kestra::drawsIntoWindow(device_), intoWindow);
  EXPECT_EQ(drawScene(), first);
}

}  // namespace
