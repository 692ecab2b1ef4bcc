// The pause and its screen.
#include "kestra/pause.h"

#include <SDL.h>

#include "kestra/replay.h"
#include "kestra/win32_layer.h"

namespace kestra {
namespace {

constexpr Uint32 kAwayNapMs = 10;

bool enabled = false;
bool pausedNow = false;
HWND screenWindow = nullptr;
PauseScreen screen = nullptr;
void* screenContext = nullptr;
bool shown = false;
bool awayBefore = false;

}  // namespace

void enablePause() { enabled = true; }
bool pauseEnabled() { return enabled && !replay::playing(); }

void togglePause() {
  if (pauseEnabled()) pausedNow = !pausedNow;
}

bool paused() { return pausedNow && pauseEnabled(); }

void setPauseScreen(HWND window, PauseScreen s, void* context) {
  if (!s && window != screenWindow) return;
  screenWindow = s ? window : nullptr;
  screen = s;
  screenContext = context;
  shown = false;
}

void updatePauseScreen(bool exposed) {
  if (!screen || !pauseEnabled()) return;
  const bool standing = paused() || focusWindow() != screenWindow;
  if (exposed) shown = false;
  if (standing && !shown) screen(screenContext, "PAUSED");
  shown = standing;
}

void napWhileAway(HWND answer) {
  const bool away = answer == nullptr;
  if (away && awayBefore && !replay::playing()) SDL_Delay(kAwayNapMs);
  awayBefore = away;
}

}  // namespace kestra
