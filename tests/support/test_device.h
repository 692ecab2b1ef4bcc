// A window and an 800x600 device for tests that render, with a read-back of the pixels.
#pragma once

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace test {

// Sets the layer's environment for tests: a window, no refresh wait, message boxes on stderr.
void useTestEnvironment();

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Creates device_ (800x600, 16-bit depth, software vertex processing) on window_.
  void createDevice();

  // Reads the back buffer; pixel(x, y) is then 0xAARRGGBB of that pixel.
  void readBack();
  uint32_t pixel(int x, int y) const { return pixels_[size_t(y) * width_ + size_t(x)] ; }
  uint32_t rgb(int x, int y) const { return pixel(x, y) & 0x00FFFFFF; }

  HWND window_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  std::vector<uint32_t> pixels_;
  UINT width_ = 0, height_ = 0;
};

// Channel of a 0xAARRGGBB colour.
inline int red(uint32_t c) { return int((c >> 16) & 0xFF); }
inline int green(uint32_t c) { return int((c >> 8) & 0xFF); }
inline int blue(uint32_t c) { return int(c & 0xFF); }

}  // namespace test
