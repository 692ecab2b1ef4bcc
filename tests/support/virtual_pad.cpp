#include "support/virtual_pad.h"

#include <gtest/gtest.h>

namespace test {

VirtualPad::VirtualPad() {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  // A pad of this type with every standard button and axis gets SDL's game-controller mapping
  // of them in SDL's order: button i is SDL_GameControllerButton i, axis i SDL_GameControllerAxis i.
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "test pad";
  const int device = SDL_JoystickAttachVirtualEx(&desc);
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
  const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  SDL_JoystickClose(joystick_);
  joystick_ = nullptr;
}

}  // namespace test
