// Layer-only services of the Win32 area: what the other layer areas and the tests need
// beyond the Win32 names. The programs include it only to open their data files as Windows
// would (openDataFile).
#pragma once

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace kestra {

// The SDL window behind a window handle, or null.
SDL_Window* sdlWindow(HWND window);

// The window handle of an SDL window id, or null.
HWND windowFromSdlId(uint32_t id);

// Starts SDL's video (and events) once; false when no display can be opened.
bool ensureVideo();
// Whether a display was asked for and none answered (the program could not show itself).
bool displayRefused();

// Called with every SDL event that the message pump takes from SDL's queue (PeekMessageA,
// WaitMessage), on the program's thread, before the event becomes window messages. Other layer
// areas use it for events that have no window message (a gamepad plugged in, its buttons). A
// listener is added once however often it is passed.
using EventListener = void (*)(const SDL_Event& event);
void addEventListener(EventListener listener);

// Replaces the source of GetTickCount; null restores the system clock.
using TickSource = DWORD (*)();
void setTickSource(TickSource source);

// The tick count for the layer's own time stamps (message times): never recorded or replayed.
DWORD layerTickCount();

// The program's window that has the keyboard focus, or null: the window really in front, not
// what GetForegroundWindow answers while paused or replaying.
HWND focusWindow();

// A file name as the programs write it ('\' between folders) as a path here: when the exact
// name does not exist, each part is matched without regard to letter case. A name that
// matches nothing comes back with its separators converted.
std::string resolvePath(const char* windowsPath);

// Opens a data file for reading in text mode, its name resolved as resolvePath does, as
// Windows' C library opens it: only a regular file opens. A folder, a pipe, a device (also
// behind a link) or a file over maxBytes gives null, so a reader never blocks on a pipe or
// reads without end. The file is never opened when the name is not a regular file.
FILE* openDataFile(const char* windowsPath, long long maxBytes);

// Converts text between two iconv encodings; a sequence that the source encoding does not have
// becomes replacement and one input byte is skipped, so the conversion always ends. An unknown
// encoding gives an empty string.
std::string convertText(const char* to, const char* from, const std::string& text, const std::string& replacement);

// MessageBoxA's box with UTF-8 texts, for the layer's own reports (file names here are UTF-8).
int showMessageBox(HWND owner, const std::string& utf8Text, const std::string& utf8Caption);

// How many web addresses handed to the desktop's opener still wait for its outcome (a box if it
// fails), which the program's message loop receives; for tests.
int shellOpensPending();

// Converts an 8-bit code page 936 string to UTF-8; invalid bytes become U+FFFD.
std::string cp936ToUtf8(const char* text);

}  // namespace kestra
