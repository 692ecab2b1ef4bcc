// The player: gives the program the answers of a recording (a replay file, or a script of the
// program's own) in place of the live ones. A playback that meets something other than what
// the program reads (a picture that differs, a read of another kind, the recording's end)
// stops: the program gets the quit message and neutral answers from then on.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "kestra/replay.h"
#include "kestra/replay_format.h"

namespace kestra::replay {

class Player {
 public:
  // A replay file; fast: no pacing (the clock runs as the file says).
  Player(std::unique_ptr<Reader> reader, std::string path, bool fast);
  // A script, as fast as the program runs.
  explicit Player(std::unique_ptr<Script> script);

  bool playing() const { return !stopped_; }
  bool fast() const { return fast_; }
  DWORD lastTick() const { return lastTick_; }

  // Each gives the recorded answer in r and true, or false when the playback stopped.
  bool tick(Record& r);
  bool foreground(Record& r) { return expect(Kind::Foreground, r); }
  bool poll(Record& r) { return expect(Kind::Poll, r); }
  bool deviceState(uint32_t device, DWORD size, void* data, Record& r);
  bool acquire(uint32_t device, Record& r);
  // The clock after a stop: it goes on from the last recorded tick.
  DWORD tickAfterStop(DWORD live);

  // Whether the picture of the frame about to be presented is compared.
  bool checkDue() const;
  // A frame was presented (digest: its picture's, when a check was due; drawing: the digest of
  // what it drew); false when the recording has no frame here.
  bool frame(uint32_t digest, uint64_t drawing);
  void noteRenderer(const std::string& renderer);
  // The player closed the window or pressed Escape.
  void stopByPlayer();
  // The end of the program: how the playback went (a script's says nothing).
  void finish(Outcome& out);

 private:
  using Clock = std::chrono::steady_clock;
  void stop(int code, const std::string& message);
  bool expect(Kind k, Record& r, uint32_t slot = 0);
  bool nextRecord(Record& r, std::string& error);
  void verify(const Record& checks);
  void pace(DWORD tick);
  std::string atFrame() const;

  std::unique_ptr<Reader> reader_;
  std::unique_ptr<Script> script_;
  std::string path_;
  bool fast_ = true;
  bool comparePictures_ = true;
  uint64_t frames_ = 0, checked_ = 0, drawingsChecked_ = 0, readsThisFrame_ = 0;
  std::vector<uint32_t> liveDigests_;  // of the frames since the last check read
  uint64_t liveDrawn_ = kDrawingStart;  // what the frames since the last check read drew
  uint64_t lastCheckedFrame_ = 0;
  DWORD lastTick_ = 0;
  bool paced_ = false;
  Clock::time_point paceOrigin_;
  DWORD paceTick_ = 0;
  bool stopped_ = false;
  int stopCode_ = -1;
  std::string stopMessage_;
  bool stopLiveSet_ = false;
  DWORD stopLive_ = 0;
};

// Opens a replay file for playing, with the checks of its header against the data here.
std::unique_ptr<Reader> openReplay(const std::string& path, std::string& error);

}  // namespace kestra::replay
