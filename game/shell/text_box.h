// Message boxes of the game's own texts, which are written in code page 936.
#pragma once

#include <windows.h>

// Shows a box whose text and caption are in code page 936, converted to wide characters, so
// that they read right whatever ANSI code page the system has (given to the ANSI box as they
// are, they show as noise on every system whose code page is not 936). Returns the box's answer.
int showCodePage936Box(HWND owner, const char* text, const char* caption);
