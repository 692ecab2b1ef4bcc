// Recording and playing back everything a program reads from outside (tick counts, the
// foreground window, window messages, device states and the answers of Acquire), in the order
// it reads them. The session listens to the Windows rooms (kestra/hooks.h): while recording it
// keeps each live answer (a Recorder), while playing it gives the stored one instead (a
// Player), so the program runs the same frames and draws the same pictures. Every
// checkInterval-th presented picture adds its digest, checked during playback.
//
// A session is started by the game's entry (main) from its options; without one every answer
// passes untouched.
#pragma once

#include <windows.h>

#include <kestra/hooks.h>

#include "kestra/replay_format.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kestra::replay {

// Device slots of the recorded states.
using Device = hooks::InputDevice;

// Starts recording into path (a link is followed; its folder is made when missing): the file
// is written every 600 frames and when the session ends, each time whole, and not at all when
// no frame was shown. False with one line on standard error when path names something other
// than a regular file or a new name (a device, a pipe, a folder): that is left as it is.
bool startRecording(const std::string& path);

// Starts recording a game of its own into folder (the state folder): a new file there, written
// as above; each save also makes folder/last.replay a link to it, and the end removes the
// oldest games beyond those kept (see replay_files.h). False, with one line on standard error,
// when folder is empty (there is no folder for recordings).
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

// Exit codes of a playback that did not run to its end.
constexpr int kExitRefused = 2;   // the file was refused at start
constexpr int kExitDiffers = 3;   // a picture or a read differs from the recording
constexpr int kExitEnded = 4;     // the recording ends before the program did

// The digest of a picture of width x height ARGB pixels (the alpha bits are left out).
uint32_t pictureDigest(const uint32_t* pixels, size_t count);

// Prints what the replay file at path holds (header, reads of each kind) on standard output;
// 0, or kExitRefused with a line on standard error when it cannot be read or is damaged.
int describe(const std::string& path);

}  // namespace kestra::replay
