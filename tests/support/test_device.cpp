#include "support/test_device.h"

#include <kestra/d3d9_layer.h>
#include <kestra/cache_files.h>

#include <cstdlib>

namespace test {
namespace {

LRESULT CALLBACK testWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void useTestEnvironment() {
  setenv("KESTRA_WINDOWED", "1", 1);
  setenv("KESTRA_PRESENT_WAIT", "0", 1);
  setenv("KESTRA_MESSAGEBOX", "stderr", 1);
  kestra::useCacheFiles();  // as the game does: the caches of earlier runs are read and written
}

void DeviceTest::SetUp() {
  useTestEnvironment();
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = testWindowProc;
  wc.lpszClassName = "DeviceTest";
  RegisterClassExA(&wc);
  window_ = CreateWindowExA(0, "DeviceTest", "device test", WS_POPUP, 0, 0, 800, 600, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(window_, nullptr) << "no display for the device tests";
  d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d_, nullptr);
  createDevice();
}

void DeviceTest::createDevice() {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 800;
  pp.BackBufferHeight = 600;
  pp.BackBufferFormat = D3DFMT_A8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = window_;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                               D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device_),
            D3D_OK);
}

void DeviceTest::TearDown() {
  if (device_) device_->Release();
  if (d3d_) d3d_->Release();
  if (window_) DestroyWindow(window_);
}

void DeviceTest::readBack() {
  ASSERT_EQ(kestra::readBackBuffer(device_, pixels_, width_, height_), D3D_OK);
  ASSERT_EQ(width_, 800u);
  ASSERT_EQ(height_, 600u);
}

}  // namespace test
