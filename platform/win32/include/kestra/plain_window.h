// Layer-only: windows drawn with SDL's 2D renderer (no OpenGL), for the launcher's toolkit and
// the message boxes. They live in the same message queue as the programs' windows and, unlike
// those, receive WM_MOUSEMOVE, the button messages and WM_PAINT.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace kestra {

// Creates a hidden window (sdlFlags: SDL window flags such as SDL_WINDOW_BORDERLESS; x and y may
// be SDL_WINDOWPOS_CENTERED). proc receives its messages; data is the caller's, read back with
// windowData. Null when no display can be opened or the window cannot be made.
HWND createPlainWindow(const std::string& titleUtf8, int x, int y, int width, int height, uint32_t sdlFlags,
                       WNDPROC proc, void* data);
void* windowData(HWND window);

// Waits up to timeoutMs (-1: without end) for events of the window system and queues their
// messages; false when none came.
bool waitForEvents(int timeoutMs);

// Queues a message for a window from any thread (the others touch no window): it arrives
// through the window system's event queue, and is dropped when the window is gone by then.
// False when the events are not running.
bool postFromAnyThread(HWND window, UINT message, WPARAM wParam);

// Queues one WM_PAINT for a plain window unless one is waiting.
void invalidateWindow(HWND window);

}  // namespace kestra
