// Draws merged into one GL draw give the same pixels as draws sent one by one: each scene is
// rendered both ways and compared pixel for pixel, and its draws must really have merged.
#include <SDL.h>
#include <SDL_image.h>
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <kestra/d3d9_layer.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/scene_setup.h"
#include "support/temp_folder.h"
#include "support/test_device.h"

namespace {

using test::blue;
using test::green;
using test::red;

struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

struct ColouredVertex {
  float x, y, z;
  float nx, ny, nz;
  D3DCOLOR colour;
  float u, v;
};
constexpr DWORD kColouredFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

D3DMATERIAL9 material(float r, float g, float b, float a = 1.0f) {
  D3DMATERIAL9 m{};
  m.Diffuse = {r, g, b, a};
  m.Ambient = {r, g, b, a};
  m.Specular = {0.5f, 0.5f, 0.5f, 1};
  m.Power = 8;
  return m;
}

// The game's camera, light and 3D pass, with quads of playfield units and two small textures.
class DrawMergeTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    test::DeviceTest::SetUp();
    checker_ = makeTexture({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    stripes_ = makeTexture({0xFF000000, 0xFFFFFF00, 0x80FF00FF, 0xFF00FFFF});
  }
  void TearDown() override {
    if (checker_) checker_->Release();
    if (stripes_) stripes_->Release();
    test::DeviceTest::TearDown();
  }
  IDirect3DTexture9* makeTexture(std::vector<uint32_t> texels) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT r;
    t->LockRect(0, &r, nullptr, 0);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) static_cast<uint32_t*>(r.pBits)[y * (r.Pitch / 4) + x] = texels[size_t(y * 2 + x)];
    t->UnlockRect(0);
    return t;
  }
  void beginPlayfield() {
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    D3DVIEWPORT9 all{0, 0, 800, 600, 0, 1};
    device_->SetViewport(&all);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000028, 1.0f, 0);
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    test::useGameCamera(device_);
    device_->SetTransform(D3DTS_WORLD, &world);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    light.Specular = {1, 1, 1, 0};
    D3DXVECTOR3 direction(-1, -1, -1);
    D3DXVec3Normalize(static_cast<D3DXVECTOR3*>(&light.Direction), &direction);
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, 0x006F6F6F);
    device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    D3DVIEWPORT9 playfield{100, 0, 600, 600, 0, 1};
    device_->SetViewport(&playfield);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  }
  // A w x h quad with its top-left corner at the world transform's origin, facing the viewer
  // and tilted a little so that lighting varies across it; indexed, as meshes draw.
  // With vertexColours_ set, the quad's vertices carry diffuse colours of their own.
  void drawQuad(float w, float h, float z = 0.0f) {
    LitVertex v[4] = {{0, 0, z, 0.2f, 0.1f, 1, 0, 0},
                      {w, 0, z, -0.1f, 0.2f, 1, 1, 0},
                      {0, h, z, 0.1f, -0.2f, 1, 0, 1},
                      {w, h, z, -0.2f, -0.1f, 1, 1, 1}};
    uint16_t index[6] = {0, 1, 2, 1, 3, 2};
    if (vertexColours_) {
      ColouredVertex c[4];
      const D3DCOLOR colours[4] = {0xFF40C0FF, 0xFFFF4040, 0xFF40FF40, 0xFFFFFF40};
      for (int i = 0; i < 4; ++i)
        c[i] = {v[i].x, v[i].y, v[i].z, v[i].nx, v[i].ny, v[i].nz, colours[i], v[i].u, v[i].v};
      device_->SetFVF(kColouredFvf);
      ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, index, D3DFMT_INDEX16, c,
                                                sizeof(ColouredVertex)),
                D3D_OK);
      return;
    }
    device_->SetFVF(kLitFvf);
    ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, index, D3DFMT_INDEX16, v, sizeof(LitVertex)),
              D3D_OK);
  }
  // The world transform: scaled by scale_ about the origin, then moved to (x, y).
  void moveTo(float x, float y) {
    D3DXMATRIX world, scale;
    D3DXMatrixTranslation(&world, x, y, 0);
    D3DXMatrixScaling(&scale, scale_, scale_, 1);
    D3DXMatrixMultiply(&world, &scale, &world);
    device_->SetTransform(D3DTS_WORLD, &world);
  }
  // The scene's pixels, and the GL draws it took.
  std::vector<uint32_t> render(const std::function<void()>& scene, bool merge, uint64_t& glDraws) {
    kestra::setDrawMerging(device_, merge);
    uint64_t before = kestra::drawCounts(device_).gl;
    beginPlayfield();
    scene();
    device_->EndScene();
    readBack();
    glDraws = kestra::drawCounts(device_).gl - before;
    return pixels_;
  }
  // Renders the scene merged and one draw at a time; the pixels must be equal.
  void expectSamePixels(const std::function<void()>& scene, uint64_t mostMergedDraws) {
    uint64_t merged = 0, single = 0;
    std::vector<uint32_t> apart = render(scene, false, single);
    std::vector<uint32_t> together = render(scene, true, merged);
    EXPECT_LE(merged, mostMergedDraws) << "the draws did not merge";
    EXPECT_GT(single, merged);
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < apart.size(); ++i)
      if (apart[i] != together[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << "first at " << first % 800 << "," << first / 800;
    size_t lit = 0;
    for (uint32_t p : together) lit += (p & 0xFFFFFF) != 0 && (p & 0xFFFFFF) != 0x28;
    EXPECT_GT(lit, 1000u) << "the scene drew next to nothing";
    kestra::setDrawMerging(device_, true);
  }

  IDirect3DTexture9* checker_ = nullptr;
  IDirect3DTexture9* stripes_ = nullptr;
  bool vertexColours_ = false;
  float scale_ = 1.0f;
};

TEST_F(DrawMergeTest, TextureSwitchBetweenSubsets) {
  // Three subsets per model, as the enemies have them: textured, untextured, other texture.
  expectSamePixels(
      [&] {
        IDirect3DTexture9* textures[3] = {checker_, nullptr, stripes_};
        for (int model = 0; model < 4; ++model) {
          for (int subset = 0; subset < 3; ++subset) {
            D3DMATERIAL9 m = material(0.9f, 0.8f, 0.7f);
            device_->SetMaterial(&m);
            device_->SetTexture(0, textures[subset]);
            D3DXMATRIX world;
            D3DXMatrixTranslation(&world, 5.0f + 15.0f * float(model), 10.0f + 12.0f * float(subset), 0);
            device_->SetTransform(D3DTS_WORLD, &world);
            drawQuad(10, 10);
          }
        }
        device_->SetTexture(0, nullptr);
      },
      1);
}

TEST_F(DrawMergeTest, MaterialSwitchUnderLighting) {
  expectSamePixels(
      [&] {
        for (int i = 0; i < 12; ++i) {
          D3DMATERIAL9 m = material(0.1f * float(i % 10), 0.5f, 1.0f - 0.08f * float(i), 1);
          m.Emissive = {0.02f * float(i), 0, 0, 0};
          m.Power = 2.0f + float(i);
          device_->SetMaterial(&m);
          moveTo(2.0f + 6.0f * float(i), 40.0f + float(i % 3));
          drawQuad(5, 8);
        }
      },
      1);
}

TEST_F(DrawMergeTest, TransformChangeBetweenMergedDraws) {
  // Rotations and scales as well as moves: normals go through the world transform too.
  expectSamePixels(
      [&] {
        D3DMATERIAL9 m = material(0.8f, 0.6f, 0.3f);
        device_->SetMaterial(&m);
        device_->SetTexture(0, checker_);
        for (int i = 0; i < 20; ++i) {
          D3DXMATRIX rotation, scale, move, world;
          D3DXMatrixRotationY(&rotation, 0.15f * float(i));
          D3DXMatrixScaling(&scale, 1.0f + 0.05f * float(i), 1.0f, 1.0f);
          D3DXMatrixTranslation(&move, 3.0f + 3.5f * float(i), 60.0f + float(i % 4) * 7.3f, 0);
          D3DXMatrixMultiply(&world, &scale, &rotation);
          D3DXMatrixMultiply(&world, &world, &move);
          device_->SetTransform(D3DTS_WORLD, &world);
          drawQuad(3, 6);
        }
        device_->SetTexture(0, nullptr);
      },
      1);
}

TEST_F(DrawMergeTest, AlphaBlendingAcrossMergedDrawsKeepsSubmissionOrder) {
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device_->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  auto scene = [&] {
    device_->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    // Red, then green, then blue, half transparent, overlapping at the same depth.
    const D3DCOLORVALUE colours[3] = {{1, 0, 0, 0.5f}, {0, 1, 0, 0.5f}, {0, 0, 1, 0.5f}};
    for (int i = 0; i < 3; ++i) {
      D3DMATERIAL9 m{};
      m.Diffuse = {0, 0, 0, colours[i].a};
      m.Emissive = colours[i];
      device_->SetMaterial(&m);
      moveTo(20.0f + 2.0f * float(i), 20.0f + 2.0f * float(i));
      drawQuad(20, 20);
    }
  };
  expectSamePixels(scene, 1);
  // Where all three overlap: each blends over what the draws before it left.
  uint64_t draws;
  render(scene, true, draws);
  uint32_t c = pixel(100 + 8 * 30, 6 * 30);
  EXPECT_NEAR(red(c), 255 * 0.125, 2);
  EXPECT_NEAR(green(c), 255 * 0.25, 2);
  EXPECT_NEAR(blue(c), 255 * 0.5, 2);
}

TEST_F(DrawMergeTest, SamplerFilterChangeEndsTheBatchAndAppliesToTheDrawsAfter) {
  auto scene = [&] {
    D3DMATERIAL9 m{};
    m.Emissive = {1, 1, 1, 1};
    m.Diffuse = {0, 0, 0, 1};
    device_->SetMaterial(&m);
    device_->SetTexture(0, checker_);
    for (int i = 0; i < 4; ++i) {
      device_->SetSamplerState(0, D3DSAMP_MAGFILTER, i < 2 ? D3DTEXF_POINT : D3DTEXF_LINEAR);
      moveTo(2.0f + 18.0f * float(i), 70.0f);
      drawQuad(16, 16);
    }
    device_->SetTexture(0, nullptr);
  };
  expectSamePixels(scene, 2);
  uint64_t draws;
  render(scene, true, draws);
  // 0.4 of the way across a quad and a quarter down: point filtering shows the top-left texel,
  // red; linear filtering mixes in its right neighbour, green.
  auto at = [&](int quad) { return pixel(100 + 8 * (2 + 18 * quad) + 51, 6 * 70 + 24); };
  EXPECT_EQ(at(0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(at(1), at(0));
  EXPECT_NE(at(2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_GT(green(at(2)), 20);
}

TEST_F(DrawMergeTest, PreTransformedTrianglesBetweenModels) {
  expectSamePixels(
      [&] {
        D3DMATERIAL9 m = material(0.4f, 0.9f, 0.4f);
        device_->SetMaterial(&m);
        for (int i = 0; i < 5; ++i) {
          moveTo(5.0f + 12.0f * float(i), 85.0f);
          device_->SetFVF(kLitFvf);
          drawQuad(8, 8);
          const float x = 150.0f + 80.0f * float(i);
          ScreenVertex triangle[3] = {{x, 470, 0.5f, 1, 0xFFFFFFFF},
                                      {x + 50, 470, 0.5f, 1, 0xFFFFFF00},
                                      {x, 530, 0.5f, 1, 0x8000FFFF}};
          device_->SetFVF(kScreenFvf);
          device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex));
        }
      },
      1);
}

TEST_F(DrawMergeTest, ATextureReleasedBeforeItsDrawsGoToGlStillShows) {
  beginPlayfield();
  D3DMATERIAL9 m{};
  m.Emissive = {1, 1, 1, 1};
  m.Diffuse = {0, 0, 0, 1};
  device_->SetMaterial(&m);
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  IDirect3DTexture9* red = makeTexture({0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000});
  device_->SetTexture(0, red);
  moveTo(10, 10);
  drawQuad(10, 10);
  device_->SetTexture(0, nullptr);
  red->Release();  // the last reference the program holds
  // A new texture may take the freed one's place in memory: it must not take its draws.
  IDirect3DTexture9* green = makeTexture({0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00});
  device_->SetTexture(0, green);
  moveTo(30, 10);
  drawQuad(10, 10);
  device_->SetTexture(0, nullptr);
  green->Release();
  device_->EndScene();
  readBack();
  EXPECT_EQ(rgb(100 + 8 * 15, 6 * 15), 0xFF0000u);
  EXPECT_EQ(rgb(100 + 8 * 35, 6 * 15), 0x00FF00u);
}

// Models loaded one by one each make their own texture object of a shared picture: those
// textures sample one GL texture, so their draws merge; a texture locked in the middle takes
// texels of its own from then on, and the draws before keep the picture.
TEST_F(DrawMergeTest, TexturesOfOnePictureMergeUntilOneIsLocked) {
  test::TempFolder folder("shared-picture");
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(picture, nullptr);
  for (int i = 0; i < 16; ++i)
    static_cast<uint32_t*>(picture->pixels)[i] = (i % 3 == 0) ? 0xFF20C040u : 0xFFE0A010u;
  ASSERT_EQ(IMG_SavePNG(picture, "picture.png"), 0);
  SDL_FreeSurface(picture);
  auto scene = [&](bool lockOne) {
    IDirect3DTexture9* textures[5] = {};
    for (IDirect3DTexture9*& t : textures) ASSERT_EQ(D3DXCreateTextureFromFileA(device_, "picture.png", &t), D3D_OK);
    D3DMATERIAL9 m = material(0.9f, 0.9f, 0.9f);
    device_->SetMaterial(&m);
    for (int i = 0; i < 10; ++i) {
      if (lockOne && i == 6) {
        D3DLOCKED_RECT r;
        ASSERT_EQ(textures[1]->LockRect(0, &r, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) static_cast<uint32_t*>(r.pBits)[y * (r.Pitch / 4) + x] = 0xFF0000FFu;
        textures[1]->UnlockRect(0);
      }
      device_->SetTexture(0, textures[i % 5]);
      moveTo(3.0f + 7.0f * float(i), 20.0f + float(i % 3) * 9.0f);
      drawQuad(6, 8);
    }
    device_->SetTexture(0, nullptr);
    for (IDirect3DTexture9* t : textures) t->Release();
  };
  expectSamePixels([&] { scene(false); }, 1);
  // After the lock the locked texture is a source of its own.
  expectSamePixels([&] { scene(true); }, 2);
  uint64_t draws = 0;
  render([&] { scene(true); }, true, draws);
  // Draw 6 (world 45..51 x 20..28) shows the locked texture's blue, draw 1 (10..16 x 29..37),
  // of the same texture before the lock, the picture.
  const uint32_t after = pixel(100 + 8 * 48, 6 * 24), before = pixel(100 + 8 * 13, 6 * 33);
  EXPECT_GT(blue(after), red(after) + 50);
  EXPECT_GT(red(before), blue(before) + 50);
}

// One row per group of state that the batching keys on. Six overlapping quads are drawn; the
// row's state goes from `first` to `then` between the third and the fourth. Groups the batch
// cannot carry must end it there (two GL draws), groups that travel with each draw must not
// (one): the vertex stage's state (lighting, lights, transforms) is in each processed vertex. Merged and draw by draw must give the same pixels, and the change must show on the
// first three quads had it reached them, or a batch that ignored it could not be caught.
TEST_F(DrawMergeTest, EveryStateGroupChangeBetweenDrawsKeepsThePixels) {
  D3DXMATRIX shiftedView;
  {
    D3DXVECTOR3 eye(33.5f, 46, 100), at(33.5f, 46, 0), up(0, -1, 0);
    D3DXMatrixLookAtLH(&shiftedView, &eye, &at, &up);
  }
  D3DLIGHT9 redLight{};
  redLight.Type = D3DLIGHT_DIRECTIONAL;
  redLight.Diffuse = {1, 0.2f, 0.1f, 0};
  redLight.Direction = {0.3f, -0.5f, -0.8f};
  const D3DMATERIAL9 plain = material(0.9f, 0.7f, 0.5f, 0.5f), other = material(0.2f, 0.9f, 0.9f, 0.5f);
  const D3DVIEWPORT9 playfield{100, 0, 600, 600, 0, 1}, inset{150, 40, 500, 520, 0, 1};
  auto rs = [&](D3DRENDERSTATETYPE state, DWORD value) { return [=, this] { device_->SetRenderState(state, value); }; };
  auto tss = [&](D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return [=, this] { device_->SetTextureStageState(0, type, value); };
  };
  struct Row {
    const char* group;
    std::function<void()> first, then;
    uint64_t mergedDraws;
  };
  const Row rows[] = {
      {"cull mode", rs(D3DRS_CULLMODE, D3DCULL_CCW), rs(D3DRS_CULLMODE, D3DCULL_CW), 2},
      {"colour write mask", rs(D3DRS_COLORWRITEENABLE, 0xF), rs(D3DRS_COLORWRITEENABLE, 0x9), 2},
      {"fill mode", rs(D3DRS_FILLMODE, D3DFILL_SOLID), rs(D3DRS_FILLMODE, D3DFILL_WIREFRAME), 2},
      {"depth function", rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), rs(D3DRS_ZFUNC, D3DCMP_ALWAYS), 2},
      {"depth test", rs(D3DRS_ZENABLE, D3DZB_TRUE), rs(D3DRS_ZENABLE, D3DZB_FALSE), 2},
      {"alpha blending", rs(D3DRS_ALPHABLENDENABLE, FALSE), rs(D3DRS_ALPHABLENDENABLE, TRUE), 2},
      {"blend factor",
       [&] {
         device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
         device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
       },
       rs(D3DRS_DESTBLEND, D3DBLEND_ONE), 2},
      {"lighting", rs(D3DRS_LIGHTING, TRUE), rs(D3DRS_LIGHTING, FALSE), 1},
      {"global ambient", rs(D3DRS_AMBIENT, 0x006F6F6F), rs(D3DRS_AMBIENT, 0x00FF2020), 1},
      {"specular", rs(D3DRS_SPECULARENABLE, TRUE), rs(D3DRS_SPECULARENABLE, FALSE), 2},
      {"light", [&] { device_->LightEnable(1, FALSE); },
       [&] {
         device_->SetLight(1, &redLight);
         device_->LightEnable(1, TRUE);
       },
       1},
      {"view transform", [&] { test::useGameCamera(device_); }, [&] { device_->SetTransform(D3DTS_VIEW, &shiftedView); }, 1},
      {"stage operation", tss(D3DTSS_COLOROP, D3DTOP_MODULATE), tss(D3DTSS_COLOROP, D3DTOP_SELECTARG2), 2},
      {"stage argument", tss(D3DTSS_COLORARG1, D3DTA_TEXTURE), tss(D3DTSS_COLORARG1, D3DTA_TFACTOR), 2},
      {"texture factor",
       [&] {
         device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
       },
       rs(D3DRS_TEXTUREFACTOR, 0xFF3050FF), 2},
      {"alpha test", rs(D3DRS_ALPHATESTENABLE, FALSE),
       [&] {
         device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
         device_->SetRenderState(D3DRS_ALPHAREF, 0x90);
         device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
       },
       2},
      {"sampler filter", [&] { device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT); },
       [&] { device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR); }, 2},
      {"viewport", [&] { device_->SetViewport(&playfield); }, [&] { device_->SetViewport(&inset); }, 2},
      {"world transform", [&] { scale_ = 1.0f; }, [&] { scale_ = 0.6f; }, 1},
      {"material", [&] { device_->SetMaterial(&plain); }, [&] { device_->SetMaterial(&other); }, 1},
      {"texture", [&] { device_->SetTexture(0, checker_); }, [&] { device_->SetTexture(0, stripes_); }, 1},
      {"vertex format", [&] { vertexColours_ = false; }, [&] { vertexColours_ = true; }, 1},
  };
  // A profile without polygon modes draws every fill mode solid: that row's change cannot show.
  const kestra::GlProfileTraits profile = kestra::glProfileTraits(device_);
  bool fillModeUnseen = false;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.group);
    // Every row starts from the same state, whatever the rows before it left.
    auto scene = [&](int changeAt) {
      device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
      device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
      device_->SetMaterial(&plain);
      device_->SetTexture(0, checker_);
      row.first();
      for (int i = 0; i < 6; ++i) {
        if (i == changeAt) row.then();
        // Each quad overlaps the one before it and lies a little behind it.
        moveTo(4.0f + 11.0f * float(i), 30.0f + 4.0f * float(i % 2));
        drawQuad(14, 30, -2.0f * float(i));
      }
      row.first();
      device_->SetTexture(0, nullptr);
    };
    expectSamePixels([&] { scene(3); }, row.mergedDraws);
    uint64_t draws;
    const std::vector<uint32_t> changedMidway = render([&] { scene(3); }, true, draws);
    EXPECT_EQ(draws, row.mergedDraws);
    const std::vector<uint32_t> changedFirst = render([&] { scene(0); }, false, draws);
    size_t differing = 0;
    for (size_t i = 0; i < changedFirst.size(); ++i) differing += changedFirst[i] != changedMidway[i];
    if (std::string(row.group) == "fill mode" && !profile.fillModes) {
      fillModeUnseen = true;
      continue;
    }
    EXPECT_GT(differing, 500u) << "the change does not show on the quads before it";
  }
  if (fillModeUnseen)
    GTEST_SKIP() << "the fill mode row's wireframe does not show: " << profile.name
                 << " here has no polygon modes and draws it solid (every other check of the rows ran)";
}

}  // namespace
