// A testing aid, built only with the tests (KESTRA_VIRTUAL_PAD_FEED): end-to-end tests need a
// pad inside the game's own process, so the layer can attach SDL virtual pads and work them
// from commands read from the file or pipe named by KESTRA_VIRTUAL_PAD. One command a line:
//   attach                    plugs in one more pad; pads are numbered 0, 1, ... in that order
//                             (at most 16 over the run)
//   detach PAD                unplugs it
//   button PAD NAME 0|1       e.g. "button 0 a 1"; names as SDL's mappings write them
//                             (a, b, back, start, dpleft, dpright, ...)
//   axis PAD NAME VALUE       e.g. "axis 0 leftx -32768", "axis 0 righttrigger 32767"; the
//                             raw axis, -32768..32767 (a trigger rests at -32768)
// A line that is none of these (or longer than 200 characters) is reported on standard error
// and skipped.
#pragma once

#include <SDL.h>

#include <string>

namespace kestra::input {

// The virtual pad that the feed plugs in, and the tests too: a game controller of SDL's
// standard layout. SDL gives a pad of this type with every standard button and axis its
// game-controller mapping in SDL's own order, so button i is SDL_GameControllerButton i and
// axis i SDL_GameControllerAxis i. Answers SDL's device index of the new pad, or -1.
inline int attachStandardVirtualPad() {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Kestra test pad";
  return SDL_JoystickAttachVirtualEx(&desc);
}

// Unplugs a virtual pad opened from attachStandardVirtualPad's device, and closes it.
inline void detachVirtualPad(SDL_Joystick* pad) {
  const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
  for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  SDL_JoystickClose(pad);
}

#if KESTRA_VIRTUAL_PAD_FEED
// Starts reading the commands on a thread of their own when KESTRA_VIRTUAL_PAD is set.
void startVirtualPadFeed();
// Carries out one command; false (and nothing done) when it is not one or cannot be done.
bool applyVirtualPadCommand(const std::string& line);
#else
inline void startVirtualPadFeed() {}
#endif

}  // namespace kestra::input
