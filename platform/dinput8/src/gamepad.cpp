// Game controllers through SDL's game-controller support. Pads are opened and closed on the
// program's thread only: when the message pump hands over a controller's arrival or removal,
// and before every read (so a read never misses a pad that the pump has not reported yet).
#include <SDL.h>
#include <kestra/gamepad.h>
#include <kestra/win32_layer.h>

#include <algorithm>
#include <vector>

#include "virtual_pad_feed.h"

namespace kestra::input {
namespace {

struct Pads {
  bool started = false;
  std::vector<SDL_GameController*> open;
  std::function<void()> pauseHandler;
};

Pads& pads() {
  static Pads p;
  return p;
}

bool isOpen(SDL_JoystickID id) {
  return std::any_of(pads().open.begin(), pads().open.end(), [&](SDL_GameController* pad) {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id;
  });
}

// Closes the pads that went away and opens the game controllers not open yet.
void refresh() {
  std::vector<SDL_GameController*>& open = pads().open;
  open.erase(std::remove_if(open.begin(), open.end(),
                            [](SDL_GameController* pad) {
                              if (SDL_GameControllerGetAttached(pad)) return false;
                              SDL_GameControllerClose(pad);
                              return true;
                            }),
             open.end());
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (!SDL_IsGameController(i) || isOpen(SDL_JoystickGetDeviceInstanceID(i))) continue;
    if (SDL_GameController* pad = SDL_GameControllerOpen(i)) open.push_back(pad);
  }
}

// -1, 0 or +1: where the pad steers. The stick and the d-pad count alike; held opposite ways
// on one pad they cancel, as the ship's own left and right steps do.
int steering(SDL_GameController* pad) {
  const int stick = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  int sum = stick < -kStickDeadZone ? -1 : stick > kStickDeadZone ? 1 : 0;
  sum += SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  sum -= SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  return (sum > 0) - (sum < 0);
}

bool firing(SDL_GameController* pad) {
  return SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) ||
         SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerThreshold;
}

// The one place where a pad's start button is seen: it stands for the pause key.
void startPressed() {
  if (pads().pauseHandler) pads().pauseHandler();
}

void onEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      refresh();
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (event.cbutton.button == SDL_CONTROLLER_BUTTON_START) startPressed();
      break;
    default:
      break;
  }
}

}  // namespace

bool startGamepads() {
  Pads& p = pads();
  if (p.started) return true;
  // The joystick subsystem comes with it. Without devices this costs a scan of the system's
  // input devices and nothing on screen.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  p.started = true;
  addEventListener(&onEvent);
  startVirtualPadFeed();
  refresh();
  return true;
}

PadInput readGamepads() {
  PadInput input;
  if (!pads().started) return input;
  refresh();
  for (SDL_GameController* pad : pads().open) {
    input.motionX += kPadMotion * steering(pad);
    input.fire = input.fire || firing(pad);
    input.escape = input.escape || SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_BACK);
  }
  return input;
}

int openGamepadCount() { return int(pads().open.size()); }

void setPauseHandler(std::function<void()> handler) { pads().pauseHandler = std::move(handler); }

}  // namespace kestra::input
