// Every setting of the layer, each read from the environment by one function here and nowhere
// else, and the folders of the user's files, worked out by one rule. A setting is read when it
// is asked for (tests change some of them between cases).
//
//   KESTRA_WINDOWED=1           the game's window starts as a window, not full screen
//   KESTRA_PRESENT_WAIT=0       Present does not wait for the display's next refresh
//   KESTRA_BACK_BUFFER=offscreen  the device always draws into an off-screen buffer
//   KESTRA_GL=es                the device draws with OpenGL ES 3.0 (the browser's WebGL 2)
//                               rather than desktop OpenGL 3.3 core
//   KESTRA_MESSAGEBOX=stderr    message boxes are written to standard error, not shown
//   KESTRA_RECORD               unset or 1: every game is recorded into the state folder;
//                               0: nothing is recorded; anything else: the file to record into
//   KESTRA_CACHES=0             nothing is kept between runs (neither the shader variants nor
//                               the glyphs); KESTRA_VARIANT_CACHE=0, its earlier name, still works
//   KESTRA_VIRTUAL_PAD          (builds with tests) a pipe of commands for virtual gamepads
//
//   XDG_CACHE_HOME, XDG_STATE_HOME, HOME: the folders below.
#pragma once

#include <string>

namespace kestra::settings {

bool windowed();
bool presentWait();
bool offscreenBackBuffer();
enum class Gl { desktop, es };
Gl glProfile();
bool messageBoxesToStandardError();

// KESTRA_RECORD: on (unset, 1, or a file), and the file (empty: a game of its own in the state
// folder).
struct Recording {
  bool on = true;
  std::string file;
};
Recording recording();

bool cachesOn();
std::string virtualPadPipe();
// KESTRA_FRAME_TIMES: a file each shown picture adds a line to, "<ms since the first> <ms of the
// frame's work before its refresh wait>" (a measuring mode for the benchmarks); empty when unset.
std::string frameTimesFile();

// $XDG_CACHE_HOME/kestra, else $HOME/.cache/kestra: what is kept between runs.
// $XDG_STATE_HOME/kestra, else $HOME/.local/state/kestra: the recorded games.
// A folder variable counts only when it is an absolute path (a relative one would name another
// folder once the program enters its data folder); empty when neither gives one.
std::string cacheFolder();
std::string stateFolder();

}  // namespace kestra::settings
