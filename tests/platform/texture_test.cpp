// Textures from image files: texels, the mipmap chain, file names, bad files, and stage 0
// modulating the texture with the diffuse colour on real pixels.
#include <SDL.h>
#include <SDL_image.h>
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/hostile_images.h"
#include "support/sdl_allocation.h"
#include "support/temp_folder.h"
#include "support/test_device.h"

namespace {

namespace fs = std::filesystem;

// A 16 x 8 grey JPEG as IMG_SaveJPG writes it.
std::string smallJpeg(const fs::path& path) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, 0xFF808080);
  EXPECT_EQ(IMG_SaveJPG(s, path.c_str(), 90), 0);
  SDL_FreeSurface(s);
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TextureTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    test::DeviceTest::SetUp();
    dir_ = fs::temp_directory_path() / ("kestra-texture-test-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Sub");
  }
  void TearDown() override {
    fs::remove_all(dir_);
    test::DeviceTest::TearDown();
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

// Files that are no texture the layer takes, or that claim a picture too large for one: each
// is refused before anything is decoded, whatever its name says, and no picture is allocated.
TEST_F(TextureTest, HostileFilesAreRefusedBeforeTheyAreDecoded) {
  auto bytes = [](std::initializer_list<int> list, size_t total = 0) {
    std::string out;
    for (int b : list) out += char(b);
    out.resize(std::max(out.size(), total), '\0');
    return out;
  };
  // A PNM picture of 20000 x 20000 whose comment puts small numbers where a TGA header keeps
  // its size, under a PNG name.
  std::string pnm = std::string("P6\n#abcdefgh\x10\x00\x10\x00\n20000 20000\n255\n") + std::string(300, '\x7f');
  // A PCX header of 20000 x 20000 pixels, 8 bits, one plane, at 72 dpi (where a TGA header
  // keeps its size).
  std::string pcx = bytes({0x0A, 5, 1, 8, 0, 0, 0, 0, 0x1F, 0x4E, 0x1F, 0x4E, 72, 0, 72, 0}, 128);
  pcx[65] = 1, pcx[66] = char(0x20), pcx[67] = char(0x4E);
  std::string gif = "GIF89a" + bytes({2, 0, 2, 0, 0, 0, 0}) + std::string(40, '\0');
  // PNG and BMP headers over the 8192 limit; a TGA header of 9000 x 4 under a TGA name.
  std::string png = bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0x23,
                           0x28, 0, 0, 0, 1, 8, 6, 0, 0, 0},
                          64);
  std::string bmp = bytes({'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0, 0, 0x01, 0x20, 0, 0, 1, 0, 0, 0, 1,
                           0, 32},
                          64);
  std::string tga = bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x28, 0x23, 4, 0, 32, 8}, 64);
  // A JPEG frame of 20000 x 20000 behind a fill byte, with a 16 x 16 frame header in a comment
  // where a reader that misses the fill byte lands.
  std::string bomb = test::fillByteJpegBomb(smallJpeg(dir_ / "small.jpg"));
  ASSERT_FALSE(bomb.empty());
  struct {
    const char* name;
    std::string content;
  } files[] = {{"pnm.png", pnm}, {"pcx.png", pcx}, {"gif.bmp", gif}, {"wide.png", png},
               {"wide.bmp", bmp}, {"wide.tga", tga}, {"tga-without-its-name.png", tga},
               {"fill-byte-bomb.jpg", bomb}};
  for (const auto& f : files) std::ofstream(dir_ / f.name, std::ios::binary) << f.content;
  fs::create_directory(dir_ / "folder.png");
  ASSERT_EQ(mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero.png");
  for (const char* name : {"pnm.png", "pcx.png", "gif.bmp", "wide.png", "wide.bmp", "wide.tga",
                           "tga-without-its-name.png", "fill-byte-bomb.jpg", "folder.png", "pipe.png",
                           "zero.png"}) {
    IDirect3DTexture9* t = nullptr;
    test::LargestSdlAllocation guard(64u << 20);
    EXPECT_LT(D3DXCreateTextureFromFileA(device_, (dir_ / name).c_str(), &t), 0) << name;
    EXPECT_EQ(t, nullptr) << name;
    EXPECT_LT(guard.largest(), size_t(1) << 20) << name;
  }
}

// A file made by hand to the TGA format (SDL_image writes none): 2 x 2, 24-bit, bottom row first.
TEST_F(TextureTest, TgaLoadsByItsName) {
  const unsigned char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0,
                               0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  std::ofstream(dir_ / "Pic.TGA", std::ios::binary).write(reinterpret_cast<const char*>(tga), sizeof tga);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, (dir_ / "Pic.TGA").c_str(), &t), D3D_OK);
  EXPECT_EQ(level(t, 0), (std::vector<uint32_t>{0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00}));
  t->Release();
}

TEST_F(TextureTest, JpegLoadsAtItsSize) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, 0xFF808080);
  ASSERT_EQ(IMG_SaveJPG(s, (dir_ / "grey.jpg").c_str(), 90), 0);
  SDL_FreeSurface(s);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, (dir_ / "grey.jpg").c_str(), &t), D3D_OK);
  D3DSURFACE_DESC desc;
  t->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 16u);
  EXPECT_EQ(desc.Height, 8u);
  EXPECT_EQ(t->GetLevelCount(), 5u);
  EXPECT_NEAR(test::red(level(t, 0)[0]), 0x80, 4);
  t->Release();
}

// Draws the texture over the 400 x 200 pixels from (x, y), each texel 100 x 100 pixels.
void drawTexture(IDirect3DDevice9* device, IDirect3DTexture9* texture, float x, float y) {
  struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
  };
  const D3DCOLOR white = 0xFFFFFFFF;
  Vertex quad[4] = {{x - 0.5f, y - 0.5f, 0, 1, white, 0, 0}, {x + 399.5f, y - 0.5f, 0, 1, white, 1, 0},
                    {x - 0.5f, y + 199.5f, 0, 1, white, 0, 1}, {x + 399.5f, y + 199.5f, 0, 1, white, 1, 1}};
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetTexture(0, texture);
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
  device->SetTexture(0, nullptr);
}

// Textures made from one file share its decoded texels, yet each stays its own object: a texel
// written into one shows in that one only, also after both were drawn.
TEST_F(TextureTest, TexturesOfOneFileStayTheirOwnObjects) {
  writeImage(dir_ / "t.png", true);
  IDirect3DTexture9 *a = nullptr, *b = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, (dir_ / "t.png").c_str(), &a), D3D_OK);
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, (dir_ / "t.png").c_str(), &b), D3D_OK);
  ASSERT_NE(a, b);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  drawTexture(device_, a, 0, 0);
  drawTexture(device_, b, 400, 0);
  device_->EndScene();
  // Read back from the drawn texture: the same texels as the file.
  EXPECT_EQ(level(b, 0)[2], 0xFF0000FFu);
  EXPECT_EQ(level(b, 1), (std::vector<uint32_t>{0xFF404000, 0xDF404080}));
  D3DLOCKED_RECT r;
  ASSERT_EQ(b->LockRect(0, &r, nullptr, 0), D3D_OK);
  static_cast<uint32_t*>(r.pBits)[0] = 0xFFFFFF00;  // yellow in place of red
  b->UnlockRect(0);
  // A third texture of the file, made after the others were drawn and one was changed.
  IDirect3DTexture9* c = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, (dir_ / "t.png").c_str(), &c), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  drawTexture(device_, a, 0, 0);
  drawTexture(device_, b, 400, 0);
  drawTexture(device_, c, 0, 300);
  device_->EndScene();
  readBack();
  EXPECT_EQ(rgb(50, 50), 0xFF0000u);
  EXPECT_EQ(rgb(450, 50), 0xFFFF00u);
  EXPECT_EQ(rgb(550, 50), 0x00FF00u);
  EXPECT_EQ(rgb(50, 350), 0xFF0000u);
  EXPECT_EQ(level(a, 0)[0], 0xFFFF0000u);
  for (IDirect3DTexture9* t : {a, b, c}) t->Release();
}

TEST_F(TextureTest, AFileChangedOnDiskIsDecodedAgain) {
  test::writePng(dir_ / "t.png", 0xFFFF0000);
  IDirect3DTexture9 *a = nullptr, *b = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, (dir_ / "t.png").c_str(), &a), D3D_OK);
  fs::remove(dir_ / "t.png");
  test::writePng(dir_ / "t.png", 0xFF0000FF);
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, (dir_ / "t.png").c_str(), &b), D3D_OK);
  EXPECT_EQ(level(a, 0)[0], 0xFFFF0000u);
  EXPECT_EQ(level(b, 0)[0], 0xFF0000FFu);
  a->Release();
  b->Release();
}

// A file that passes the header check and then fails to decode is not decoded again while it is
// unchanged: here it is mended in place behind the loader's back (same size, same time stamp),
// and only a new time stamp makes the loader look at it again.
TEST_F(TextureTest, AFileThatFailedToDecodeIsNotDecodedAgainUntilItChanges) {
  const fs::path path = dir_ / "t.png";
  test::writePng(path, 0xFF00FF00);
  std::ifstream in(path, std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::string broken = good;
  const size_t data = broken.find("IDAT");
  ASSERT_NE(data, std::string::npos);
  broken[data + 6] = char(broken[data + 6] ^ 0x55);  // the chunk's check sum no longer holds
  std::ofstream(path, std::ios::binary) << broken;
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  IDirect3DTexture9* t = nullptr;
  for (int model = 0; model < 10; ++model)
    EXPECT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &t), D3DXERR_INVALIDDATA) << model;
  {
    std::fstream mend(path, std::ios::binary | std::ios::in | std::ios::out);
    mend.write(good.data(), std::streamsize(good.size()));
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &t), D3DXERR_INVALIDDATA);
  const timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &t), D3D_OK);
  EXPECT_EQ(level(t, 0)[0], 0xFF00FF00u);
  t->Release();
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
