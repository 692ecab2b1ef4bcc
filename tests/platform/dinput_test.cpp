// DirectInput 8 devices fed by injected SDL events: states, acquisition and focus.
#include <SDL.h>
#include <dinput.h>
#include <gtest/gtest.h>

#include "dinput_fixture.h"
#include "support/sdl_events.h"

namespace {

using test::DInputTest;

TEST_F(DInputTest, MouseGivesTheMotionSinceTheLastReadAndItsButtons) {
  mouse_ = make(GUID_SysMouse, c_dfDIMouse);
  EXPECT_TRUE(SDL_GetRelativeMouseMode());  // captured while acquired in front
  // Both motions arrive before the first read, so they are summed per axis: 5 + (-2) = 3 for lX
  // and 1 + 3 = 4 for lY.
  test::pushMotion(window_, 5, 1);
  test::pushMotion(window_, -2, 3);
  test::pushButton(window_, SDL_BUTTON_LEFT, true);
  DIMOUSESTATE s = readMouse();
  EXPECT_EQ(s.lX, 3);
  EXPECT_EQ(s.lY, 4);
  EXPECT_EQ(s.rgbButtons[0], 0x80);
  EXPECT_EQ(s.rgbButtons[1], 0);
  s = readMouse();
  EXPECT_EQ(s.lX, 0);  // motion is counted once
  EXPECT_EQ(s.rgbButtons[0], 0x80);  // a held button stays down
  test::pushButton(window_, SDL_BUTTON_LEFT, false);
  test::pushButton(window_, SDL_BUTTON_RIGHT, true);
  s = readMouse();
  EXPECT_EQ(s.rgbButtons[0], 0);
  EXPECT_EQ(s.rgbButtons[1], 0x80);
  EXPECT_EQ(mouse_->Unacquire(), DI_OK);
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
}

TEST_F(DInputTest, KeyboardGivesEveryKeyByScanCode) {
  keyboard_ = make(GUID_SysKeyboard, c_dfDIKeyboard);
  // The array starts uninitialised, so the reads below use ASSERT_EQ: a failed read ends the test
  // before any key is looked at.
  BYTE keys[256];
  test::pushKey(window_, SDL_SCANCODE_ESCAPE, true);
  test::pushKey(window_, SDL_SCANCODE_A, true);
  ASSERT_EQ(keyboard_->GetDeviceState(256, keys), DI_OK);
  EXPECT_EQ(keys[DIK_ESCAPE], 0x80);
  EXPECT_EQ(keys[DIK_A], 0x80);
  EXPECT_EQ(keys[DIK_Z], 0);
  test::pushKey(window_, SDL_SCANCODE_ESCAPE, false);
  ASSERT_EQ(keyboard_->GetDeviceState(256, keys), DI_OK);
  EXPECT_EQ(keys[DIK_ESCAPE], 0);
  // The size must match the 256-byte keyboard data format set in make(); a 16-byte request is
  // refused even though the device is acquired.
  EXPECT_EQ(keyboard_->GetDeviceState(16, keys), DIERR_INVALIDPARAM);
}

TEST_F(DInputTest, LosingTheFocusLosesTheDeviceUntilAcquiredInFront) {
  mouse_ = make(GUID_SysMouse, c_dfDIMouse);
  // Only the event is injected; the window keeps the real focus, which is why Acquire can succeed
  // below without waiting for it.
  test::pushFocus(window_, false);
  readMouse(DIERR_INPUTLOST);
  EXPECT_FALSE(SDL_GetRelativeMouseMode());  // the pointer is free while the game is behind
  test::pushMotion(window_, 9, 0);           // motion while lost is not the game's
  EXPECT_EQ(mouse_->Acquire(), DI_OK);       // the window is still in front here
  EXPECT_EQ(readMouse().lX, 0);
  EXPECT_EQ(mouse_->Acquire(), DI_NOEFFECT);

  // This time the focus really moves to a second window, so Acquire itself is refused while that
  // window is in front. The window class is the one SetUp registered.
  HWND other = CreateWindowExA(0, kWindowClass, "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(test::waitForFocus(other));
  readMouse(DIERR_INPUTLOST);
  EXPECT_EQ(mouse_->Acquire(), DIERR_OTHERAPPHASPRIO);
  // The other window has to go first, so that the focus can come back to window_ before the device
  // is acquired again.
  DestroyWindow(other);
  ASSERT_TRUE(test::waitForFocus(window_));
  EXPECT_EQ(mouse_->Acquire(), DI_OK);
  readMouse(DI_OK);
}

TEST_F(DInputTest, SetUpErrors) {
  // Made by hand because make() expects every step to succeed. The fixture's TearDown doesn't know
  // this device, so the test releases it itself.
  IDirectInputDevice8A* device = nullptr;
  // An interface's id serves here as a GUID that names no device.
  EXPECT_EQ(input_->CreateDevice(IID_IDirectInput8A, &device, nullptr), DIERR_DEVICENOTREG);
  ASSERT_EQ(input_->CreateDevice(GUID_SysMouse, &device, nullptr), DI_OK);
  EXPECT_EQ(device->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
  EXPECT_EQ(device->SetDataFormat(&c_dfDIKeyboard), DIERR_INVALIDPARAM);
  EXPECT_EQ(device->SetDataFormat(&c_dfDIMouse), DI_OK);
  EXPECT_EQ(device->SetCooperativeLevel(window_, DISCL_EXCLUSIVE | DISCL_BACKGROUND), E_NOTIMPL);
  // Neither foreground nor background is given, and one of them is required.
  EXPECT_EQ(device->SetCooperativeLevel(window_, DISCL_EXCLUSIVE), DIERR_INVALIDPARAM);
  EXPECT_EQ(device->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DIERR_INVALIDPARAM);
  DIMOUSESTATE s;
  // The only Acquire failed, so the device was never held: the code is "not acquired", not the
  // "input lost" that follows a loss of focus.
  EXPECT_EQ(device->GetDeviceState(sizeof s, &s), DIERR_NOTACQUIRED);
  // DIPH_DEVICE with object 0 addresses the device as a whole; the 8 is the buffer size asked for,
  // in events.
  DIPROPDWORD property{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 8};
  EXPECT_EQ(device->SetProperty(DIPROP_BUFFERSIZE, &property.diph), DI_OK);
  device->Release();
  void* out = nullptr;
  EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr), DIERR_INVALIDPARAM);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
