// Layer-only: recording and playing back everything a program reads from outside (tick
// counts, the foreground window, window messages, device states and the answers of Acquire), in
// the order it reads them. The layer's functions pass each answer through one of the hooks
// below: while recording they store the live answer, while playing they give the stored one
// instead, so the program runs the same frames and draws the same pictures. Every
// checkInterval-th Present adds a digest of its picture, checked during playback.
//
// A session is started by the process entry (main) from its options; without one every hook
// passes the live answer through untouched.
#pragma once

#include <windows.h>

#include "kestra/replay_format.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace kestra::replay {

enum class Mode { Off, Record, Play };

// Device slots of the recorded states.
enum class Device { Keyboard = 0, Mouse = 1 };

// Starts recording into path (a link is followed; its folder is made when missing): the file
// is written every 600 frames and when the session ends, each time whole, and not at all when
// no frame was shown. False with one line on standard error when path names something other
// than a regular file or a new name (a device, a pipe, a folder): that is left as it is.
bool startRecording(const std::string& path);

// Starts recording a game of its own into folder (the state folder): a new file there, written
// as above; each save also makes folder/last.replay a link to it, and the end removes the
// oldest games beyond those kept (see replay_files.h). False when folder is empty.
bool startRecordingGame(const std::string& folder);

// Starts playing path back; fast: no pacing (the clock runs as the file says, Present does not
// wait). False with error set when the file is not a regular file, is larger than
// kMaxReplayBytes (told from its size, before it is read), is not a replay of this version, or
// was made with other data files than those of the working folder. Only the header is read
// here; the stream is read as the playback goes.
bool startPlayback(const std::string& path, bool fast, std::string& error);

// A program's own player in place of a file: it answers each read of a playback, and may
// look at the program's state to choose (scripted players for tests and measurements).
class Script {
 public:
  virtual ~Script() = default;
  // Fills in r, whose kind says what the program reads now (Kind::Frame: a frame was
  // presented, nothing to fill in); false ends the playback (the program gets the quit message).
  virtual bool answer(Record& r) = 0;
};

// A script that plays at 60 frames a second: the clock steps 1000/60 ms a frame (and 1 ms for
// each pass of a loop that reads the foreground window without a frame between), the first
// window is always in front, no window message comes, devices are acquired at once, and the
// mouse and keyboard states of each frame come from input().
class FrameScript : public Script {
 public:
  struct Input {
    int dx = 0;           // mouse motion this frame
    bool fire = false;    // left button held
    bool escape = false;  // Escape held
  };
  // frame: frames presented so far. Called before each read of the mouse.
  virtual Input input(uint64_t frame) = 0;
  bool answer(Record& r) override;

 private:
  static constexpr DWORD kStartTick = 100000;
  uint64_t frame_ = 0;
  DWORD clock_ = kStartTick;
  bool framed_ = true;
  Input current_;
};

// Plays the program with a script, as fast as it runs; recordPath: also record the game so
// played into a replay file (empty: no file).
bool startScript(std::unique_ptr<Script> script, const std::string& recordPath);

// How a session ended. exitCode is -1 when the program's own code stands.
struct Outcome {
  int exitCode = -1;
  std::string message;  // for a message box: empty when all went well
  std::string summary;  // one line for standard error, or empty
};

// Ends the session (after the program's WinMain returned): the recording is saved, the
// playback summed up. Every hook passes the live answer through afterwards.
Outcome finish();

Mode mode();
bool playing();       // a playback runs and has not stopped
bool fast();

// Exit codes of a playback that did not run to its end.
constexpr int kExitRefused = 2;   // the file was refused at start
constexpr int kExitDiffers = 3;   // a picture or a read differs from the recording
constexpr int kExitEnded = 4;     // the recording ends before the program did

// ---- the hooks of the layer ----

// GetTickCount.
DWORD tick(DWORD live);
// The clock for the layer's own time stamps (message times): never recorded.
DWORD layerTick(DWORD live);
// GetForegroundWindow.
HWND foreground(HWND live);
// One poll of the window system: the messages queued from firstNew on came from it. While
// playing, the caller queues none of its own and the recorded ones are appended instead.
void polled(std::deque<MSG>& queue, size_t firstNew);
// IDirectInputDevice8::GetDeviceState and Acquire.
HRESULT deviceState(Device device, DWORD size, void* data, const std::function<HRESULT()>& live);
HRESULT acquire(Device device, const std::function<HRESULT()>& live);
// Whether the Present about to happen should give frame() its picture's digest (a check is
// due on that frame); the digest given on other frames is not used.
bool wantsPictures();
// Present, with the digest of the finished picture.
void frame(uint32_t pictureDigest);
// While playing: a key or close request of the player stops the playback.
void stopByPlayer();

// Windows get serials in the order they are created, the same in every run of a program.
void noteWindow(HWND window);
// A data file the program opened (a name relative to the working folder) and the renderer of
// the pictures, for the header.
void noteDataFile(const char* name, const std::string& path);
void noteRenderer(const std::string& renderer);

// The digest of a picture of width x height ARGB pixels (the alpha bits are left out).
uint32_t pictureDigest(const uint32_t* pixels, size_t count);

// Prints what the replay file at path holds (header, reads of each kind) on standard output;
// 0, or kExitRefused with a line on standard error when it cannot be read or is damaged.
int describe(const std::string& path);

// $XDG_STATE_HOME/kestra (or ~/.local/state/kestra); empty without a home folder.
std::string defaultRecordFolder();

}  // namespace kestra::replay
