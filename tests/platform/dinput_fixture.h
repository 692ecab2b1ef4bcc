// The DirectInput tests' fixture: a window that has the keyboard focus, and a DirectInput object
// whose devices are made as the game makes its own (exclusive, foreground, acquired).
#pragma once

#include <dinput.h>
#include <gtest/gtest.h>

#include "support/sdl_events.h"
#include "support/test_device.h"

namespace test {

class DInputTest : public ::testing::Test {
 protected:
  // Also the class of any other window a test opens.
  static constexpr const char* kWindowClass = "DInputTest";

  void SetUp() override {
    useTestEnvironment();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kWindowClass;
    RegisterClassExA(&wc);
    window_ = CreateWindowExA(0, kWindowClass, "input test", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                              nullptr, nullptr, nullptr);
    // SDL passes a pad's input on only while one of the program's windows has the focus.
    ASSERT_TRUE(waitForFocus(window_));
    ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), 0x0800, IID_IDirectInput8A,
                                 reinterpret_cast<void**>(&input_), nullptr),
              DI_OK);
  }
  void TearDown() override {
    if (mouse_) mouse_->Release();
    if (keyboard_) keyboard_->Release();
    if (input_) input_->Release();
    DestroyWindow(window_);
  }
  IDirectInputDevice8A* make(const GUID& guid, const DIDATAFORMAT& format) {
    IDirectInputDevice8A* device = nullptr;
    EXPECT_EQ(input_->CreateDevice(guid, &device, nullptr), DI_OK);
    EXPECT_EQ(device->SetDataFormat(&format), DI_OK);
    EXPECT_EQ(device->SetCooperativeLevel(window_, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    EXPECT_EQ(device->Acquire(), DI_OK);
    return device;
  }
  DIMOUSESTATE readMouse(HRESULT expected = DI_OK) {
    DIMOUSESTATE state{};
    EXPECT_EQ(mouse_->GetDeviceState(sizeof state, &state), expected);
    return state;
  }

  HWND window_ = nullptr;
  IDirectInput8A* input_ = nullptr;
  IDirectInputDevice8A* mouse_ = nullptr;
  IDirectInputDevice8A* keyboard_ = nullptr;
};

}  // namespace test
