// Where the Windows rooms hand over to the layer's own, one small interface for each concern:
// the clock, the window system, the input devices, the pictures and the data files. Every
// answer a program reads from outside (the tick count, the window in front, the messages of a
// poll, a device's state and acquisition) passes through the listener, which may keep it (a
// recording) or give another (a playback, the pause); the device announces each picture it
// presents and offers a still screen; the window system hands over the layer's own key. Where
// a room would behave otherwise during a playback, it asks its own question (does Sleep wait?
// does Present?) rather than which mode is on. Without a listener every answer passes
// untouched and nothing is kept.
//
// The rooms that keep things between runs (the device's shader variants, the text meshes'
// glyphs) hand their records to the cache, which decides where and whether they are kept.
#pragma once

#include <kestra/windows_types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kestra::hooks {

// Input device slots.
enum class InputDevice { Keyboard = 0, Mouse = 1 };

// The picture being presented; its pixels (ARGB, top row first) are read only when asked for.
class Picture {
 public:
  virtual bool pixels(std::vector<uint32_t>& out) = 0;
  // A digest of what the program asked the device to draw since the picture before (the draws,
  // their counts, textures and states, under their transforms, materials and lights), the same
  // whichever renderer draws it and wherever the program runs; 0 when it was not taken (the
  // listener does not compare pictures).
  virtual uint64_t drawing() = 0;

 protected:
  ~Picture() = default;
};

// How a window's device shows its last picture, dimmed, with a word over it.
using StillScreen = void (*)(void* context, const char* word);

// GetTickCount and Sleep (the Win32 room).
class Clock {
 public:
  virtual DWORD tick(DWORD live) { return live; }
  // Whether Sleep waits: a playback's pace comes from its recorded ticks instead.
  virtual bool sleepWaits() { return true; }

 protected:
  ~Clock() = default;
};

// The window system (the Win32 room): the window in front, each poll of its events, the windows
// made, and the layer's own keys.
class WindowSystem {
 public:
  // GetForegroundWindow.
  virtual HWND foreground(HWND live) { return live; }
  // Whether the window system's events are the program's: while a playback gives the recorded
  // messages, the player's own events only stop it (Escape, closing the window).
  virtual bool eventsReachTheProgram() { return true; }
  // One poll of the window system: the messages queued from firstNew on came from it (none
  // while its events do not reach the program). exposed: a window lost its pixels.
  virtual void polled(std::deque<MSG>& /*queue*/, size_t /*firstNew*/, bool /*exposed*/) {}
  // A window was created (windows are numbered in the order they are made).
  virtual void windowCreated(HWND) {}
  // P, the Pause key or a pad's start button (never given to the program).
  virtual void pauseKey() {}
  // While the events do not reach the program: the player closed the window or pressed Escape.
  virtual void playerStops() {}

 protected:
  ~WindowSystem() = default;
};

// IDirectInputDevice8::GetDeviceState and Acquire (the DirectInput room).
class InputDevices {
 public:
  virtual HRESULT deviceState(InputDevice, DWORD /*size*/, void* /*data*/, const std::function<HRESULT()>& live) {
    return live();
  }
  virtual HRESULT acquire(InputDevice, const std::function<HRESULT()>& live) { return live(); }

 protected:
  ~InputDevices() = default;
};

// The device's pictures (the Direct3D 9 room).
class Pictures {
 public:
  // The pictures are compared with a recording's, or recorded to be: the device draws them
  // where they come out the same on every machine (off-screen), and takes the digest of what it
  // was asked to draw.
  virtual bool comparesPictures() { return false; }
  // Whether Present waits for the display's refresh: a playback's pace comes from its ticks.
  virtual bool presentWaits() { return true; }
  // The renderer that draws the pictures.
  virtual void rendererNamed(const std::string&) {}
  // Whether the device keeps a copy of each presented picture (for the still screen).
  virtual bool copiesPictures() { return false; }
  // Each Present, before the picture goes to the screen.
  virtual void presented(Picture&) {}
  // A device offers (or, with a null screen, takes back) its window's still screen.
  virtual void stillScreen(HWND, StillScreen, void* /*context*/) {}

 protected:
  ~Pictures() = default;
};

// The data files the programs open (the Win32 room's file calls).
class DataFiles {
 public:
  // The program opened a data file (its name as the program gave it, and the file).
  virtual void dataFileOpened(const char* /*name*/, const std::string& /*path*/) {}

 protected:
  ~DataFiles() = default;
};

// A listener of every concern (the session). Without one every answer passes untouched.
class Listener : public Clock, public WindowSystem, public InputDevices, public Pictures, public DataFiles {
 public:
  virtual ~Listener() = default;
};

// Installs the listener (null: none); the caller keeps it alive while it is installed.
void listen(Listener* listener);
// The installed listener, whole (for tests that stand in for the rooms).
Listener& listener();
// The listener as each room hears it: a room calls only the concerns it has.
Clock& clock();
WindowSystem& windowSystem();
InputDevices& inputDevices();
Pictures& pictures();
DataFiles& dataFiles();

// ---- what is kept between runs ----

// A kind of records: its name ("variants", "glyphs"), its 16 bytes of magic, its version, the
// size of a record and how many are kept at the most.
struct CacheKind {
  const char* name;
  char magic[16];
  uint16_t version;
  size_t recordBytes;
  size_t maxRecords;
};

enum class Cached { None, Damaged, Read };

class Cache {
 public:
  virtual ~Cache() = default;
  // Whether anything is kept now (a setting may turn keeping off).
  virtual bool keeps() = 0;
  // The records kept of a kind: None when there are none, Damaged when what was kept cannot
  // be used (the records are then empty).
  virtual Cached read(const CacheKind& kind, std::vector<uint8_t>& records) = 0;
  // Keeps count records in place of the earlier ones; false when they cannot be kept.
  virtual bool write(const CacheKind& kind, const void* records, size_t count) = 0;
};

// Installs the cache (null: nothing is kept); the caller keeps it alive.
void cacheWith(Cache* cache);
// Whether records are kept: without a cache, or while it keeps nothing, they are neither read
// nor written.
bool caching();
Cached readCache(const CacheKind& kind, std::vector<uint8_t>& records);
bool writeCache(const CacheKind& kind, const void* records, size_t count);

}  // namespace kestra::hooks
