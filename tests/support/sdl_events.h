// SDL events as the real drivers send them, pushed into SDL's queue for input tests.
#pragma once

#include <SDL.h>
#include <windows.h>

namespace test {

Uint32 windowId(HWND window);
void pushMotion(HWND window, int dx, int dy);
void pushButton(HWND window, Uint8 button, bool down);
void pushKey(HWND window, SDL_Scancode code, bool down);
void pushFocus(HWND window, bool gained);
// Waits (handling messages) until the window has the keyboard focus; false after 5 s.
bool waitForFocus(HWND window);

}  // namespace test
