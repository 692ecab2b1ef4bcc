// Layer-only services of the Win32 room: what the other rooms need of it beyond the Win32
// names (its windows, its event pump, its text and boxes, the data files). The programs never
// include it; tests' own seams are in win32_testing.h.
#pragma once

#include <windows.h>

#include <kestra/files.h>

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

// Ends the layer's use of the system (its windows, sound and input): the last call of a
// program's process entry.
void shutDown();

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

// The tick count for the layer's own time stamps (message times): never recorded or replayed.
DWORD layerTickCount();

// The program's window that has the keyboard focus, or null: the window really in front, not
// what GetForegroundWindow answers while paused or replaying.
HWND focusWindow();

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

// Converts an 8-bit code page 936 string to UTF-8; invalid bytes become U+FFFD.
std::string cp936ToUtf8(const char* text);

}  // namespace kestra
