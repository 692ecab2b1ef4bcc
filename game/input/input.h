// The mouse and the keyboard, polled once per frame: the sign of the mouse's horizontal
// motion steers, its left button fires, Escape asks the program to end.
#pragma once

#include <windows.h>

HRESULT initKeyboard(HWND window);
HRESULT initMouse(HWND window);
// Sets steerLeft, steerRight and fireHeld; a failed read keeps them and re-acquires.
void readMouse();
// Sets quitRequested from the Escape key; a failed read keeps it and re-acquires.
void readKeyboard();
void releaseKeyboard();
void releaseMouse();
