// Textures from image files: texels, the mipmap chain, file names, bad files, and stage 0
// modulating the texture with the diffuse colour on real pixels.
#include <SDL.h>
#include <SDL_image.h>
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_device.h"

namespace {

namespace fs = std::filesystem;

class TextureTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    test::DeviceTest::SetUp();
    dir_ = fs::temp_directory_path() / "kestra-texture-test";
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Sub");
  }
  // A 4 x 2 image: top row red, green, blue, white; bottom row black, with alpha 128 at (3, 1).
  void writeImage(const fs::path& path, bool png) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 2, 32, SDL_PIXELFORMAT_ARGB8888);
    uint32_t texels[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0x80000000};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x] = texels[y * 4 + x];
    ASSERT_EQ(png ? IMG_SavePNG(s, path.c_str()) : SDL_SaveBMP(s, path.c_str()), 0);
    SDL_FreeSurface(s);
  }
  std::vector<uint32_t> level(IDirect3DTexture9* t, UINT i) {
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(i, &desc);
    D3DLOCKED_RECT r;
    t->LockRect(i, &r, nullptr, 0);
    std::vector<uint32_t> out;
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x) out.push_back(static_cast<uint32_t*>(r.pBits)[y * (r.Pitch / 4) + x]);
    t->UnlockRect(i);
    return out;
  }
  fs::path dir_;
};

TEST_F(TextureTest, PngLoadsWithItsTexelsAndAFullMipmapChain) {
  writeImage(dir_ / "t.png", true);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, (dir_ / "t.png").c_str(), &t), D3D_OK);
  ASSERT_EQ(t->GetLevelCount(), 3u);  // 4x2, 2x1, 1x1
  EXPECT_EQ(level(t, 0), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000,
                                                0xFF000000, 0xFF000000, 0x80000000}));
  // Each texel of a level is the rounded mean of the 2 x 2 texels it covers.
  EXPECT_EQ(level(t, 1), (std::vector<uint32_t>{0xFF404000, 0xDF404080}));
  EXPECT_EQ(level(t, 2).size(), 1u);
  t->Release();
}

TEST_F(TextureTest, WindowsStyleNamesAreFoundWhateverTheirCase) {
  writeImage(dir_ / "Sub" / "Tex.BMP", false);
  std::string name = dir_.string() + "\\sub\\TEX.bmp";
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, name.c_str(), &t), D3D_OK);
  EXPECT_EQ(level(t, 0)[1], 0xFF00FF00u);
  t->Release();
}

TEST_F(TextureTest, MissingAndBrokenFilesFail) {
  std::ofstream(dir_ / "broken.png", std::ios::binary) << "\x89PNG\r\n\x1a\n this is not a picture";
  std::ofstream(dir_ / "empty.bmp", std::ios::binary) << "";
  // A bitmap header that claims 1048575 x 1048575 pixels and carries none of them.
  const unsigned char huge[] = {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0,
                                0xFF, 0xFF, 0x0F, 0, 0xFF, 0xFF, 0x0F, 0, 1, 0, 32, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::ofstream(dir_ / "huge.bmp", std::ios::binary).write(reinterpret_cast<const char*>(huge), sizeof huge);
  for (const char* name : {"missing.png", "broken.png", "empty.bmp", "huge.bmp"}) {
    IDirect3DTexture9* sentinel = reinterpret_cast<IDirect3DTexture9*>(uintptr_t(0x42));
    IDirect3DTexture9* t = sentinel;
    EXPECT_LT(D3DXCreateTextureFromFileA(device_, (dir_ / name).c_str(), &t), 0) << name;
    EXPECT_EQ(t, sentinel) << name;
  }
}

TEST_F(TextureTest, StageZeroModulatesTheTextureWithTheDiffuseColour) {
  writeImage(dir_ / "t.png", true);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, (dir_ / "t.png").c_str(), &t), D3D_OK);
  struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
  };
  const D3DCOLOR diffuse = 0xFF80C0FF;
  // 400 x 200 pixels showing the 4 x 2 texels, 100 pixels each.
  Vertex quad[4] = {{0, 0, 0, 1, diffuse, 0, 0}, {400, 0, 0, 1, diffuse, 1, 0}, {0, 200, 0, 1, diffuse, 0, 1},
                    {400, 200, 0, 1, diffuse, 1, 1}};
  // Pixel centres are at whole coordinates, so the quad starts half a pixel before them.
  for (Vertex& v : quad) v.x -= 0.5f, v.y -= 0.5f;
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device_->SetTexture(0, t);
  device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
  device_->SetTexture(0, nullptr);
  device_->EndScene();
  t->Release();
  readBack();
  EXPECT_EQ(rgb(50, 50), 0x800000u);   // red x (0.5, 0.75, 1)
  EXPECT_EQ(rgb(150, 50), 0x00C000u);  // green
  EXPECT_EQ(rgb(250, 50), 0x0000FFu);  // blue
  EXPECT_EQ(rgb(350, 50), 0x80C0FFu);  // white
  EXPECT_EQ(rgb(50, 150), 0x000000u);
  EXPECT_EQ(rgb(450, 50), 0x000000u);  // outside the quad
}

}  // namespace
