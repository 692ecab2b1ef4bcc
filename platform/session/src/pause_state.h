// The pause: while paused, the program is told that its window is not in front, so a program
// that stands still in the background (the game does) stands still; over its last picture the
// word "PAUSED" is shown, also while the window has lost the focus. There is no pause while a
// replay plays (replaying).
#pragma once

#include <kestra/hooks.h>

namespace kestra {

class Pause {
 public:
  // Pausing is offered to the game started by the layer's main.
  void enable() { enabled_ = true; }
  bool enabled(bool replaying) const { return enabled_ && !replaying; }
  // P, the Pause key and a pad's start button: paused <-> running.
  void toggle(bool replaying);
  bool paused(bool replaying) const { return paused_ && enabled(replaying); }
  // A window's still screen, or (null) none.
  void setScreen(HWND window, hooks::StillScreen screen, void* context);
  // After each poll: shows the still screen when the program stands still (paused, or its
  // window not in front) and has not shown it since; exposed: the window's pixels were lost.
  void update(bool exposed, bool replaying);
  // A program that stands still polls without end: while the answer stays "not in front",
  // each poll naps a little, so a paused game neither burns a core nor fills its recording.
  void napWhileAway(HWND answer, bool replaying);

 private:
  bool enabled_ = false;
  bool paused_ = false;
  HWND screenWindow_ = nullptr;
  hooks::StillScreen screen_ = nullptr;
  void* screenContext_ = nullptr;
  bool shown_ = false;
  bool awayBefore_ = false;
};

}  // namespace kestra
