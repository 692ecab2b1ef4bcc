// The recorder: keeps every answer the program was given in a replay file, written whole every
// 600 frames and at the end, and not at all when no frame was shown.
#pragma once

#include <kestra/hooks.h>

#include <memory>
#include <set>
#include <string>

#include "kestra/replay_format.h"

namespace kestra::replay {

class Recorder {
 public:
  // path: the file recorded into; ownGame: a game of the state folder (each save makes
  // last.replay link to it, and the end prunes the oldest games there).
  Recorder(std::string path, bool ownGame);

  void record(const Record& r);
  // Whether the picture of the frame about to be presented is checked (its digest is kept).
  bool checkDue() const;
  // A frame was presented; digest: its picture's, when a check was due; drawing: the digest of
  // what it drew.
  void frame(uint32_t digest, uint64_t drawing);
  void noteDataFile(const char* name, const std::string& path);
  void noteRenderer(const std::string& renderer) { header_.renderer = renderer; }
  // Saves the recording for the last time; the line that tells where it went, or empty.
  std::string finish();

 private:
  void save(bool final);

  std::string path_;
  bool ownGame_;
  std::unique_ptr<Writer> writer_ = std::make_unique<Writer>();
  Header header_;
  std::set<std::string> noted_;
  uint64_t frames_ = 0;
  uint64_t drawn_ = kDrawingStart;  // the drawing of the frames since the last check
  bool saveFailed_ = false;
};

// Pictures are checked on every interval-th frame: a game that goes another way than its
// recording keeps going another way, so one picture in an interval finds it, and reading back
// one picture a second costs the game nothing it would notice.
inline bool checkDue(uint64_t frame, uint32_t interval) { return frame % (interval ? interval : 1) == 0; }

// The 64-bit digest of a regular file (a data file) of at most 256 MB, read a piece at a time.
bool digestFile(const std::string& path, uint64_t& digest);

}  // namespace kestra::replay
