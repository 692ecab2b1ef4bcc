// The scripted player at 60 frames a second.
#include <algorithm>
#include <cstring>

#include "kestra/frame_script.h"
#include "kestra/replay.h"

namespace kestra::replay {
namespace {

constexpr size_t kMouseStateBytes = 16;  // lX, lY, lZ as 32-bit values, then four buttons
constexpr size_t kKeyboardStateBytes = 256;
constexpr size_t kEscapeKey = 0x01;      // its scan code

}  // namespace

bool FrameScript::answer(Record& r) {
  switch (r.kind) {
    case Kind::Tick:
      r.value = clock_;
      return true;
    case Kind::Foreground:
      // One pass of a waiting loop takes a millisecond: a loop that waits for the clock gets on.
      if (!framed_) ++clock_;
      framed_ = false;
      r.value = 1;
      return true;
    case Kind::Poll:
    case Kind::Acquire:
      return true;
    case Kind::Device:
      if (r.value == uint32_t(Device::Mouse)) {
        current_ = input(frame_);
        r.state.assign(kMouseStateBytes, 0);
        const int32_t dx = current_.dx;
        std::memcpy(r.state.data(), &dx, sizeof dx);
        r.state[12] = current_.fire ? 0x80 : 0;
      } else {
        r.state.assign(kKeyboardStateBytes, 0);
        r.state[kEscapeKey] = current_.escape ? 0x80 : 0;
      }
      return true;
    case Kind::Frame:
      ++frame_;
      clock_ = std::max(clock_, kStartTick + DWORD(frame_ * 1000 / 60));
      framed_ = true;
      return true;
    case Kind::Checks:
    case Kind::End:
      return false;
  }
  return false;
}

}  // namespace kestra::replay
