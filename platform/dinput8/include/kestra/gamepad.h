// Layer-only: game controllers as one more mouse and keyboard. Every pad that SDL knows as a
// game controller (its standard layout: south face button, back, start, d-pad, sticks,
// triggers) is opened when it is plugged in, at any time, and closed when it goes. The system
// mouse and keyboard of DirectInput read them together with the real devices:
//   - the left stick beyond its dead zone, or the d-pad, held to one side moves the mouse
//     kPadMotion counts per read that way (the program sees a mouse moving at a steady pace);
//   - the south face button or the right trigger holds the left mouse button;
//   - back holds the Escape key;
//   - start is the pause key: each press calls the pause handler.
// Several pads add up as several mice do: any of them steers, two held opposite ways cancel.
#pragma once

#include <cstdint>
#include <functional>

namespace kestra::input {

// Of the stick's ±32767: a stick at rest, or a worn one, does not steer.
inline constexpr int kStickDeadZone = 8000;
// Of the trigger's 0..32767: past a quarter of its travel the trigger fires.
inline constexpr int kTriggerThreshold = 8192;
// Mouse counts per read of a pad held to one side: a brisk hand on the mouse, so that a pad
// held one way wins over a mouse nudged the other way in the same frame.
inline constexpr int32_t kPadMotion = 16;

// Starts SDL's game-controller support once. False when SDL cannot start it: then no pad is
// ever seen and the mouse and keyboard work as before.
bool startGamepads();

// What the attached pads hold together now.
struct PadInput {
  int32_t motionX = 0;  // kPadMotion for each pad steering right, minus kPadMotion for each steering left
  bool fire = false;    // the left mouse button
  bool escape = false;  // the Escape key
};
// Opens pads plugged in and closes pads gone since the last call, then reads them.
PadInput readGamepads();

// The pads open now.
int openGamepadCount();

// Called on the program's thread, from the message pump, once for each press of start on any
// pad (also while the game stands paused and reads no input). An empty handler ignores start.
void setPauseHandler(std::function<void()> handler);

}  // namespace kestra::input
