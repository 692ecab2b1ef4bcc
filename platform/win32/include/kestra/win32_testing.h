// Seams of the Win32 room for tests and benchmarks: no program uses them.
#pragma once

#include <windows.h>

namespace kestra {

// Replaces the source of GetTickCount; null restores the system clock.
using TickSource = DWORD (*)();
void setTickSource(TickSource source);

// How many web addresses handed to the desktop's opener still wait for its outcome (a box if it
// fails), which the program's message loop receives.
int shellOpensPending();

}  // namespace kestra
