// The random draw and the star field: scatter, fall, wrap, and the points on screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "play/random.h"
#include "play/star_field.h"
#include "render/frame.h"
#include "shell/game_globals.h"
#include "support/test_device.h"
#include "support/test_game.h"

namespace {

// The C library's generator, written out here to check the game's against.
struct Reference {
  uint32_t seed = 1;
  int next() {
    seed = seed * 214013u + 2531011u;
    return int((seed >> 16) & 0x7FFF);
  }
};

TEST(RandomDraw, FirstValuesFromSeedOne) {
  randomSeed = 1;
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int value : expected) EXPECT_EQ(randomDraw(), value);
}

class StarsTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    test::DeviceTest::SetUp();
    globals = GameGlobals{};
    globals.device = device_;
    randomSeed = 1;
  }
  void TearDown() override {
    globals.device = nullptr;
    test::DeviceTest::TearDown();
  }
};

TEST_F(StarsTest, ScatterTakesExactlyOneHundredDrawsYBeforeX) {
  StarField stars(device_);
  Reference r;
  for (const StarVertex& s : globals.stars) {
    float y = float(1 - r.next() % 698);
    float x = float(r.next() % 698 + 1);
    EXPECT_EQ(s.y, y);
    EXPECT_EQ(s.x, x);
    EXPECT_GE(s.x, 1.0f);
    EXPECT_LE(s.x, 698.0f);
    EXPECT_GE(s.y, -696.0f);
    EXPECT_LE(s.y, 1.0f);
    EXPECT_EQ(s.z, 0.0f);
    EXPECT_EQ(s.rhw, 1.0f);
    EXPECT_EQ(s.colour, 0xFFFFFFFFu);
  }
  EXPECT_EQ(randomSeed, r.seed);
}

TEST_F(StarsTest, StarsFallOnePixelAndWrapPast600InTheSameUpdate) {
  StarField stars(device_);
  for (StarVertex& s : globals.stars) s.y = 10;
  globals.stars[3].y = 600;  // goes to 601: past the bottom
  globals.stars[4].y = 599;  // goes to 600: stays
  globals.stars[5].y = -50;
  Reference r{randomSeed};
  stars.updateStars();
  EXPECT_EQ(globals.stars[3].y, 0.0f);
  EXPECT_EQ(globals.stars[3].x, float(r.next() % 698 + 1));
  EXPECT_EQ(randomSeed, r.seed);  // one draw, for the one star that wrapped
  EXPECT_EQ(globals.stars[4].y, 600.0f);
  EXPECT_EQ(globals.stars[5].y, -49.0f);
  EXPECT_EQ(globals.stars[0].y, 11.0f);
  // The vertex buffer holds all fifty stars, those above the screen too.
  void* data = nullptr;
  ASSERT_EQ(stars.vertexBuffer->Lock(0, 0, &data, 0), D3D_OK);
  EXPECT_EQ(std::memcmp(data, globals.stars, 1000), 0);
  stars.vertexBuffer->Unlock();
}

TEST_F(StarsTest, StarsAreDrawnAtTheirPixelsInsideThePlayfield) {
  StarField stars(device_);
  for (StarVertex& s : globals.stars) s.y = -100;
  globals.stars[0].x = 150, globals.stars[0].y = 99;   // becomes 100 after the update
  globals.stars[1].x = 699, globals.stars[1].y = 299;
  globals.stars[2].x = 50, globals.stars[2].y = 299;    // in the left band: outside the viewport
  stars.updateStars();
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  setup2DPass();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000028, 1.0f, 0);
  setup3DPass();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  stars.drawStars();
  device_->EndScene();
  readBack();
  EXPECT_EQ(rgb(150, 100), 0xFFFFFFu);
  EXPECT_EQ(rgb(151, 100), 0u);
  EXPECT_EQ(rgb(150, 101), 0u);
  EXPECT_EQ(rgb(699, 300), 0xFFFFFFu);
  EXPECT_EQ(rgb(50, 300), 0x000028u);
}

TEST_F(StarsTest, StarsStayWhiteWhateverTextureTheLastModelLeft) {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::getenv("KESTRA_ASSETS"));
  {
    test::TestGame game(device_, true);
    for (StarVertex& s : globals.stars) s.y = -100;
    globals.stars[0].x = 150, globals.stars[0].y = 299;
    // Each kind of model drawn last in a frame: the ship with its explosion, a bolt, an enemy
    // shot; the star is drawn under the texture it left.
    game.objects.enemyShots->freeAll();
    for (int frame = 0; frame < 3; ++frame) {
      if (frame == 0) globals.exploding = 1;
      if (frame == 1) game.objects.playerShots->spawn(30, 60);
      if (frame == 2) game.objects.fleet->spawnShot(40, 60, 1, 0, 0);
      game.objects.stars->updateStars();
      game.renderFrame();
      readBack();
      EXPECT_EQ(rgb(150, 300 + frame), 0xFFFFFFu) << "frame " << frame;
    }
  }
  std::filesystem::current_path(previous);
}

}  // namespace
