// Layer-only: the pause. While paused, the layer answers the program that its window is not
// in front, so a program that stands still in the background (the game does) stands still;
// over its last picture the word "PAUSED" is shown, also while the window has lost the focus.
#pragma once

#include <windows.h>

namespace kestra {

// Pausing is offered to the program started by the layer's main (not while it plays a replay).
void enablePause();
bool pauseEnabled();

// P, the Pause key and a gamepad's start button call this: paused <-> running.
void togglePause();
bool paused();

// How a window's device shows its last picture with a word over it, for the paused screen.
using PauseScreen = void (*)(void* context, const char* word);
// Registers (or with a null screen, forgets) the screen of a window.
void setPauseScreen(HWND window, PauseScreen screen, void* context);

// From the message pump: shows the paused screen when the program stands still (paused, or its
// window not in front) and has not shown it since; exposed: the window's pixels were lost.
void updatePauseScreen(bool exposed);

// A program that stands still polls without end: while the answer stays "not in front", each
// poll naps a little, so a paused game neither burns a core nor fills its recording.
void napWhileAway(HWND answer);

}  // namespace kestra
