// A script of the scripted players (kestra-scripted-player, the tests' games): frames at a
// steady pace with the input each frame chooses.
#pragma once

#include <cstdint>

#include "kestra/replay.h"

namespace kestra::replay {

// A script that plays at 60 frames a second: the clock steps 1000/60 ms a frame (and 1 ms for
// each pass of a loop that reads the foreground window without a frame between), the first
// window is always in front, no window message comes, devices are acquired at once, and the
// mouse and keyboard states of each frame come from input().
class FrameScript : public Script {
 public:
  struct Input {
    int dx = 0;           // mouse motion this frame
    bool fire = false;    // left button held
    bool escape = false;  // Escape held
  };
  // frame: frames presented so far. Called before each read of the mouse.
  virtual Input input(uint64_t frame) = 0;
  bool answer(Record& r) override;

 private:
  static constexpr DWORD kStartTick = 100000;
  uint64_t frame_ = 0;
  DWORD clock_ = kStartTick;
  bool framed_ = true;
  Input current_;
};

}  // namespace kestra::replay
