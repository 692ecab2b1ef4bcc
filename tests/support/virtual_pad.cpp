#include "support/virtual_pad.h"

#include <gtest/gtest.h>

#include "virtual_pad_feed.h"

namespace test {

VirtualPad::VirtualPad() {
  const int device = kestra::input::attachStandardVirtualPad();
  EXPECT_GE(device, 0) << SDL_GetError();
  EXPECT_TRUE(SDL_IsGameController(device));
  joystick_ = SDL_JoystickOpen(device);
}

void VirtualPad::set(const Control& c) {
  if (c.axis)
    SDL_JoystickSetVirtualAxis(joystick_, c.which, Sint16(c.value));
  else
    SDL_JoystickSetVirtualButton(joystick_, c.which, Uint8(c.value));
}

void VirtualPad::unplug() {
  if (!joystick_) return;
  kestra::input::detachVirtualPad(joystick_);
  joystick_ = nullptr;
}

}  // namespace test
