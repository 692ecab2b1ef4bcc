// The player (see player.h).
#include "player.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "kestra/replay_files.h"
#include "kestra/files.h"
#include "kestra/host.h"
#include "recorder.h"

namespace kestra::replay {
namespace {

constexpr uint64_t kMaxReadsPerFrame = 1ull << 24;      // a paused game reads about 200 a second
constexpr auto kLongestWait = std::chrono::seconds(2);  // a pause in the recording, shortened

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Tick: return "the tick count";
    case Kind::Foreground: return "the foreground window";
    case Kind::Poll: return "the window messages";
    case Kind::Device: return "a device state";
    case Kind::Acquire: return "a device's acquisition";
    case Kind::Frame: return "a finished frame";
    case Kind::End: return "the end of the game";
    case Kind::Checks: return "picture checks";
  }
  return "?";
}

}  // namespace

std::unique_ptr<Reader> openReplay(const std::string& path, std::string& error) {
  // The size is known before a byte is read: a file larger than any recording is refused
  // at once, and the stream is read as it plays.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kMaxReplayBytes) {
    error = "The replay " + path + " is refused: it holds " + std::to_string(st.st_size >> 20) +
            " MB, more than any recording of the game (at most " + std::to_string(kMaxReplayBytes >> 20) + " MB).";
    return nullptr;
  }
  FILE* file = openRegularFile(path, kMaxReplayBytes);
  if (!file) {
    error = "The replay " + path + " cannot be read (a regular file is needed).";
    return nullptr;
  }
  auto reader = std::make_unique<Reader>();
  std::string why;
  if (!reader->open(file, why)) {
    error = "The replay " + path + " is refused: " + why + ".";
    return nullptr;
  }
  // The game's data here must be what it was when the game was recorded.
  for (const DataFile& f : reader->header().files) {
    uint64_t digest;
    if (!digestFile(resolvePath(f.name.c_str()), digest)) {
      error = "The replay " + path + " is refused: it was recorded with the data file " + f.name +
              ", which is missing here.";
      return nullptr;
    }
    if (digest != f.digest) {
      error = "The replay " + path + " is refused: it was recorded with other game data (" + f.name + " differs).";
      return nullptr;
    }
  }
  return reader;
}

Player::Player(std::unique_ptr<Reader> reader, std::string path, bool fast)
    : reader_(std::move(reader)), path_(std::move(path)), fast_(fast) {}

Player::Player(std::unique_ptr<Script> script) : script_(std::move(script)) {}

void Player::stop(int code, const std::string& message) {
  if (stopped_) return;
  stopped_ = true;
  stopCode_ = code;
  stopMessage_ = message;
  PostQuitMessage(0);
}

std::string Player::atFrame() const { return "at frame " + std::to_string(frames_ + 1); }

// Compares a check record with what the frames since the last one drew, and with their
// pictures (each digest's low byte, and the last picture's whole digest) where the renderer is
// the recording's; a difference stops the playback.
void Player::verify(const Record& checks) {
  if (reader_->header().version >= 3) {
    if (checks.draws != liveDrawn_) {
      stop(kExitDiffers, "The replay differs at frame " + std::to_string(frames_) +
                             ": the game drew something else than the recording in frames " +
                             std::to_string(lastCheckedFrame_ + 1) + " to " + std::to_string(frames_) + ".");
      return;
    }
    ++drawingsChecked_;
  }
  liveDrawn_ = kDrawingStart;
  lastCheckedFrame_ = frames_;
  if (!comparePictures_) return;  // another renderer's pictures: only the drawing is compared
  const size_t n = checks.state.size();
  if (n != liveDigests_.size()) {
    stop(kExitDiffers, "The replay differs at frame " + std::to_string(frames_) +
                           ": the recording checks another number of frames.");
    return;
  }
  const uint64_t first = frames_ - n + 1;
  for (size_t i = 0; i < n; ++i) {
    const bool same =
        uint8_t(liveDigests_[i]) == checks.state[i] && (i + 1 < n || liveDigests_[i] == checks.value);
    if (!same) {
      // Only every interval-th picture is checked: the game may have gone its own way on any
      // frame since the last check.
      const uint64_t frame = first + i, interval = reader_->header().checkInterval;
      std::string message = "The replay differs at frame " + std::to_string(frame) + ": its picture is not the recorded one.";
      if (interval > 1 && frame > interval)
        message += " Pictures are checked every " + std::to_string(interval) + " frames; frame " +
                   std::to_string(frame - interval) + "'s matched.";
      stop(kExitDiffers, message);
      return;
    }
    ++checked_;
  }
  liveDigests_.clear();
}

// The next record of the file, after the picture checks that come first.
bool Player::nextRecord(Record& r, std::string& error) {
  while (reader_->next(r, error)) {
    if (r.kind != Kind::Checks) return true;
    verify(r);
    if (stopped_) return false;
  }
  return false;
}

// The next record, which must be of kind k; false (and the playback stopped) otherwise.
bool Player::expect(Kind k, Record& r, uint32_t slot) {
  if (stopped_) return false;
  if (script_) {
    r = Record::of(k, slot);
    if (script_->answer(r)) return true;
    stop(-1, "");
    return false;
  }
  if (++readsThisFrame_ > kMaxReadsPerFrame) {
    stop(kExitRefused, "The replay is damaged: frame " + std::to_string(frames_ + 1) + " never ends.");
    return false;
  }
  std::string error;
  if (!nextRecord(r, error)) {
    if (stopped_) return false;
    if (!error.empty()) {
      stop(kExitRefused, "The replay is damaged " + atFrame() + ": " + error + ".");
    } else {
      stop(kExitEnded, "The recording ends " + atFrame() + ", before the game did.");
    }
    return false;
  }
  if (r.kind == k) return true;
  if (r.kind == Kind::End) {
    stop(kExitEnded, "The recording ends " + atFrame() + ", before the game did.");
  } else {
    stop(kExitDiffers, std::string("The replay differs ") + atFrame() + ": the game reads " + kindName(k) +
                           " where the recording has " + kindName(r.kind) + ".");
  }
  return false;
}

// Waits until the recorded time of this tick has come, counted from the first tick read.
void Player::pace(DWORD tick) {
  const Clock::time_point now = Clock::now();
  if (!paced_) {
    paced_ = true;
    paceOrigin_ = now;
    paceTick_ = tick;
    return;
  }
  const int32_t ahead = int32_t(tick - paceTick_);
  if (ahead < 0) return;
  const Clock::time_point due = paceOrigin_ + std::chrono::milliseconds(ahead);
  if (due - now > kLongestWait) paceOrigin_ -= (due - now) - kLongestWait;
  host::waitUntil(std::min(due, now + kLongestWait));
}

bool Player::tick(Record& r) {
  if (!expect(Kind::Tick, r)) return false;
  if (!fast_) pace(r.value);
  lastTick_ = r.value;
  return true;
}

DWORD Player::tickAfterStop(DWORD live) {
  if (!stopLiveSet_) {
    stopLiveSet_ = true;
    stopLive_ = live;
  }
  return lastTick_ + (live - stopLive_);
}

bool Player::deviceState(uint32_t device, DWORD size, void* data, Record& r) {
  if (!expect(Kind::Device, r, device)) return false;
  const bool fits = r.value == device && (FAILED(HRESULT(r.hr)) || (data && r.state.size() == size));
  if (fits) {
    if (SUCCEEDED(HRESULT(r.hr))) std::memcpy(data, r.state.data(), size);
    return true;
  }
  stop(kExitDiffers, "The replay differs " + atFrame() + ": the game reads another device than the recording.");
  return false;
}

bool Player::acquire(uint32_t device, Record& r) {
  if (!expect(Kind::Acquire, r, device)) return false;
  if (r.value == device) return true;
  stop(kExitDiffers, "The replay differs " + atFrame() + ": the game acquires another device than the recording.");
  return false;
}

bool Player::checkDue() const {
  return playing() && reader_ && comparePictures_ && replay::checkDue(frames_ + 1, reader_->header().checkInterval);
}

bool Player::frame(uint32_t digest, uint64_t drawing) {
  const bool compared = checkDue();
  Record r;
  if (!expect(Kind::Frame, r)) return false;
  ++frames_;
  liveDrawn_ = addDrawing(liveDrawn_, drawing);
  readsThisFrame_ = 0;
  if (compared) liveDigests_.push_back(digest);
  return true;
}

void Player::noteRenderer(const std::string& renderer) {
  if (!reader_ || renderer == reader_->header().renderer) return;
  comparePictures_ = false;
  const bool drawings = reader_->header().version >= 3;
  std::fprintf(stderr,
               "kestra: the replay's pictures were drawn by \"%s\", here \"%s\" draws them: the pictures are not "
               "compared; %s\n",
               reader_->header().renderer.c_str(), renderer.c_str(),
               drawings ? "what the game draws is checked instead, and every read"
                        : "only what the game reads is checked (a recording of format 2 holds no drawing checks)");
}

void Player::stopByPlayer() {
  if (!playing()) return;
  stop(-1, "");
  std::fprintf(stderr, "kestra: replay stopped by the player at frame %llu\n", static_cast<unsigned long long>(frames_ + 1));
}

void Player::finish(Outcome& out) {
  if (!reader_) return;
  if (!stopped_) {
    Record r;
    std::string error;
    // The game ended where the recording does (at its end mark, or where a recording cut
    // short stops).
    const bool more = nextRecord(r, error);
    if (stopped_) {
    } else if (!error.empty()) {
      stop(kExitRefused, "The replay is damaged at its end: " + error + ".");
    } else if (more && r.kind != Kind::End) {
      stop(kExitDiffers, "The replay differs: the game ended at frame " + std::to_string(frames_) +
                             ", before the recording did.");
    } else {
      out.summary = "kestra: replay " + path_ + " played to its end: " + std::to_string(frames_) + " frames, " +
                    std::to_string(checked_) + " pictures checked, " + std::to_string(drawingsChecked_) +
                    " drawing checks";
    }
  }
  if (stopped_) {
    out.exitCode = stopCode_;
    out.message = stopMessage_;
  }
}

}  // namespace kestra::replay
