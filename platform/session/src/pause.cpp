// The pause and its screen (see pause_state.h).

#include "kestra/win32_layer.h"
#include "pause_state.h"

namespace kestra {
namespace {

constexpr DWORD kAwayNapMs = 10;

}  // namespace

void Pause::toggle(bool replaying) {
  if (enabled(replaying)) paused_ = !paused_;
}

void Pause::setScreen(HWND window, hooks::StillScreen screen, void* context) {
  if (!screen && window != screenWindow_) return;
  screenWindow_ = screen ? window : nullptr;
  screen_ = screen;
  screenContext_ = context;
  shown_ = false;
}

void Pause::update(bool exposed, bool replaying) {
  if (!screen_ || !enabled(replaying)) return;
  const bool standing = paused(replaying) || focusWindow() != screenWindow_;
  if (exposed) shown_ = false;
  if (standing && !shown_) screen_(screenContext_, "PAUSED");
  shown_ = standing;
}

void Pause::napWhileAway(HWND answer, bool replaying) {
  const bool away = answer == nullptr;
  if (away && awayBefore_ && !replaying) Sleep(kAwayNapMs);
  awayBefore_ = away;
}

}  // namespace kestra
