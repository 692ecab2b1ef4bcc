// SDL's virtual pads for input tests: a game controller of the standard layout, plugged in by
// the constructor and unplugged by unplug() or the destructor. SDL's joystick support must be
// started (DirectInput8Create does it).
#pragma once

#include <SDL.h>

namespace test {

// One control of a pad set to a value.
struct Control {
  bool axis;
  int which;  // SDL_GameControllerButton or SDL_GameControllerAxis
  int value;
};
inline Control button(SDL_GameControllerButton b, int down = 1) { return {false, b, down}; }
inline Control axis(SDL_GameControllerAxis a, int value) { return {true, a, value}; }

class VirtualPad {
 public:
  VirtualPad();
  ~VirtualPad() { unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;
  // Takes effect at the next pump of SDL's events.
  void set(const Control& control);
  void unplug();

 private:
  SDL_Joystick* joystick_ = nullptr;
};

}  // namespace test
