// The replay session: the hooks of kestra/replay.h over a Writer while recording and a
// Reader while playing. A playback that meets something other than what the program reads
// (a picture that differs, a read of another kind, the recording's end) stops: the program
// gets the quit message and neutral answers from then on, and finish() says why.
#include "kestra/replay.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "kestra/replay_files.h"
#include "kestra/replay_format.h"
#include "kestra/win32_layer.h"

namespace kestra::replay {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kSaveEveryFrames = 600;          // about 10 s of play
constexpr uint64_t kMaxReadsPerFrame = 1ull << 24;  // a paused game reads about 200 a second
constexpr long long kMaxDataBytes = 256ll << 20;  // a data file digested for a replay
constexpr auto kLongestWait = std::chrono::seconds(2);  // a pause in the recording, shortened

struct Session {
  Mode mode = Mode::Off;
  bool fast = false;
  std::string path;
  bool ownFile = false;  // a game of the state folder: last.replay links to it
  uint64_t frames = 0;  // Present calls so far
  std::vector<HWND> windows;
  // recording
  std::unique_ptr<Writer> writer;
  Header header;
  std::set<std::string> noted;
  bool saveFailed = false;
  std::vector<uint32_t> recordedDigests;  // of the frames since the last check written
  // playback, from a file or a script; a script's game may be recorded too (writer)
  std::unique_ptr<Reader> reader;
  std::unique_ptr<Script> script;
  bool comparePictures = true;
  uint64_t checked = 0, readsThisFrame = 0;
  std::vector<uint32_t> liveDigests;  // of the frames since the last check read
  DWORD lastTick = 0;
  bool paced = false;
  Clock::time_point paceOrigin;
  DWORD paceTick = 0;
  // a stopped playback
  bool stopped = false;
  int stopCode = -1;
  std::string stopMessage;
  bool stopLiveSet = false;
  DWORD stopLive = 0;
};

Session s;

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

void stop(int code, const std::string& message) {
  if (s.stopped) return;
  s.stopped = true;
  s.stopCode = code;
  s.stopMessage = message;
  PostQuitMessage(0);
}

std::string atFrame() { return "at frame " + std::to_string(s.frames + 1); }

// Compares a check record with the pictures of the frames since the last one (each digest's
// low byte, and the last picture's whole digest); a difference stops the playback.
void verify(const Record& checks) {
  const size_t n = checks.state.size();
  if (n != s.liveDigests.size()) {
    stop(kExitDiffers, "The replay differs at frame " + std::to_string(s.frames) +
                           ": the recording checks another number of frames.");
    return;
  }
  const uint64_t first = s.frames - n + 1;
  for (size_t i = 0; i < n && s.comparePictures; ++i) {
    const bool same = uint8_t(s.liveDigests[i]) == checks.state[i] &&
                      (i + 1 < n || s.liveDigests[i] == checks.value);
    if (!same) {
      // Only every interval-th picture is checked: the game may have gone its own way on any
      // frame since the last check.
      const uint64_t frame = first + i, interval = s.reader->header().checkInterval;
      std::string message = "The replay differs at frame " + std::to_string(frame) + ": its picture is not the recorded one.";
      if (interval > 1 && frame > interval)
        message += " Pictures are checked every " + std::to_string(interval) + " frames; frame " +
                   std::to_string(frame - interval) + "'s matched.";
      stop(kExitDiffers, message);
      return;
    }
    ++s.checked;
  }
  s.liveDigests.clear();
}

// The next record of the file, after the picture checks that come first.
bool nextRecord(Record& r, std::string& error) {
  while (s.reader->next(r, error)) {
    if (r.kind != Kind::Checks) return true;
    verify(r);
    if (s.stopped) return false;
  }
  return false;
}

// The next record, which must be of kind k; false (and the playback stopped) otherwise.
bool expect(Kind k, Record& r, uint32_t slot = 0) {
  if (s.stopped) return false;
  if (s.script) {
    r = Record::of(k, slot);
    if (s.script->answer(r)) return true;
    stop(-1, "");
    return false;
  }
  if (++s.readsThisFrame > kMaxReadsPerFrame) {
    stop(kExitRefused, "The replay is damaged: frame " + std::to_string(s.frames + 1) + " never ends.");
    return false;
  }
  std::string error;
  if (!nextRecord(r, error)) {
    if (s.stopped) return false;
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

uint32_t serialOf(HWND window) {
  if (!window) return 0;
  for (size_t i = s.windows.size(); i-- > 0;)
    if (s.windows[i] == window) return uint32_t(i + 1);
  return 0;
}

HWND windowOf(uint32_t serial) { return serial >= 1 && serial <= s.windows.size() ? s.windows[serial - 1] : nullptr; }

// The digest of a regular file of at most maxBytes, read a piece at a time.
bool digestFile(const std::string& path, uint64_t& digest) {
  FILE* file = openRegularFile(path, kMaxDataBytes);
  if (!file) return false;
  digest = kDigestStart;
  uint8_t piece[65536];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, file)) > 0) digest = digestBytes(piece, n, digest);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

// A recording keeps every answer the program was given.
void keep(const Record& r) {
  if (s.writer) s.writer->add(r);
}

// The recording so far replaces the file's earlier content at once. A game that has not shown
// a frame yet writes nothing (a start that failed keeps the last game), and a recording that
// would outgrow what a replay may hold stops at its last save.
void save(bool final) {
  if (!s.writer || s.path.empty() || s.frames == 0) return;
  std::vector<uint8_t> bytes = s.writer->bytes(s.header, final);
  std::string why;
  if ((long long)bytes.size() > kMaxReplayBytes) {
    std::fprintf(stderr, "kestra: the recording stops at frame %llu: a replay holds at most %lld MB\n",
                 (unsigned long long)s.frames, kMaxReplayBytes >> 20);
    s.writer.reset();
    return;
  }
  bool ok = saveWhole(s.path, bytes, why);
  if (ok && s.ownFile) ok = pointLastAt(s.path, why);
  if (!ok && !s.saveFailed) {
    s.saveFailed = true;
    std::fprintf(stderr, "kestra: cannot write the replay: %s\n", why.c_str());
  }
  if (final && s.ownFile) pruneGames(s.path.substr(0, s.path.rfind('/')), s.path);
}

// Waits until the recorded time of this tick has come, counted from the first tick read.
void pace(DWORD tick) {
  const Clock::time_point now = Clock::now();
  if (!s.paced) {
    s.paced = true;
    s.paceOrigin = now;
    s.paceTick = tick;
    return;
  }
  const int32_t ahead = int32_t(tick - s.paceTick);
  if (ahead < 0) return;
  const Clock::time_point due = s.paceOrigin + std::chrono::milliseconds(ahead);
  if (due - now > kLongestWait) s.paceOrigin -= (due - now) - kLongestWait;
  std::this_thread::sleep_until(std::min(due, now + kLongestWait));
}

}  // namespace

std::string defaultRecordFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/kestra";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/kestra";
  return "";
}

bool startRecording(const std::string& path) {
  std::string why;
  std::error_code error;
  // A link is followed: the file it names is the one recorded into.
  std::string target = std::filesystem::weakly_canonical(path, error).string();
  if (error || target.empty()) target = path;
  if (!recordable(target, why)) {
    std::fprintf(stderr, "kestra: the game is not recorded: %s (a replay is recorded only into a regular file or a new name)\n",
                 why.c_str());
    return false;
  }
  s = Session{};
  s.mode = Mode::Record;
  s.path = target;
  s.writer = std::make_unique<Writer>();
  return true;
}

bool startRecordingGame(const std::string& folder) {
  if (folder.empty()) return false;
  s = Session{};
  s.mode = Mode::Record;
  s.path = newGamePath(folder);
  s.ownFile = true;
  s.writer = std::make_unique<Writer>();
  return true;
}

bool startScript(std::unique_ptr<Script> script, const std::string& recordPath) {
  s = Session{};
  if (!recordPath.empty() && !startRecording(recordPath)) return false;
  s.mode = Mode::Play;
  s.fast = true;
  s.script = std::move(script);
  return true;
}

bool startPlayback(const std::string& path, bool fast, std::string& error) {
  // The size is known before a byte is read: a file larger than any recording is refused
  // at once, and the stream is read as it plays.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kMaxReplayBytes) {
    error = "The replay " + path + " is refused: it holds " + std::to_string(st.st_size >> 20) +
            " MB, more than any recording of the game (at most " + std::to_string(kMaxReplayBytes >> 20) + " MB).";
    return false;
  }
  FILE* file = openRegularFile(path, kMaxReplayBytes);
  if (!file) {
    error = "The replay " + path + " cannot be read (a regular file is needed).";
    return false;
  }
  auto reader = std::make_unique<Reader>();
  std::string why;
  if (!reader->open(file, why)) {
    error = "The replay " + path + " is refused: " + why + ".";
    return false;
  }
  // The game's data here must be what it was when the game was recorded.
  for (const DataFile& f : reader->header().files) {
    uint64_t digest;
    if (!digestFile(resolvePath(f.name.c_str()), digest)) {
      error = "The replay " + path + " is refused: it was recorded with the data file " + f.name +
              ", which is missing here.";
      return false;
    }
    if (digest != f.digest) {
      error = "The replay " + path + " is refused: it was recorded with other game data (" + f.name +
              " differs).";
      return false;
    }
  }
  s = Session{};
  s.mode = Mode::Play;
  s.fast = fast;
  s.path = path;
  s.reader = std::move(reader);
  return true;
}

namespace {

// The check of the frames recorded since the last one: the picture digest of the last of them
// (whole, and its low 8 bits as the list of the checked frames' bytes).
void writeChecks() {
  if (!s.writer || s.recordedDigests.empty()) return;
  Record c = Record::of(Kind::Checks, s.recordedDigests.back());
  for (uint32_t d : s.recordedDigests) c.state.push_back(uint8_t(d));
  s.writer->add(c);
  s.recordedDigests.clear();
}

}  // namespace

Outcome finish() {
  Outcome out;
  if (s.writer) {
    writeChecks();
    save(true);
    if (!s.saveFailed && s.frames > 0)
      out.summary = "kestra: recorded " + std::to_string(s.frames) + " frames into " + s.path;
  }
  if (s.mode == Mode::Play && s.reader) {
    if (!s.stopped) {
      Record r;
      std::string error;
      // The game ended where the recording does (at its end mark, or where a recording cut
      // short stops).
      const bool more = nextRecord(r, error);
      if (s.stopped) {
      } else if (!error.empty()) {
        stop(kExitRefused, "The replay is damaged at its end: " + error + ".");
      } else if (more && r.kind != Kind::End) {
        stop(kExitDiffers, "The replay differs: the game ended at frame " + std::to_string(s.frames) +
                               ", before the recording did.");
      } else {
        out.summary = "kestra: replay " + s.path + " played to its end: " + std::to_string(s.frames) + " frames, " +
                      std::to_string(s.checked) + " pictures checked";
      }
    }
    if (s.stopped) {
      out.exitCode = s.stopCode;
      out.message = s.stopMessage;
    }
  }
  s = Session{};
  return out;
}

Mode mode() { return s.mode; }
bool playing() { return s.mode == Mode::Play && !s.stopped; }
bool fast() { return s.mode == Mode::Play && s.fast; }

void stopByPlayer() {
  if (!playing()) return;
  stop(-1, "");
  std::fprintf(stderr, "kestra: replay stopped by the player at frame %llu\n",
               static_cast<unsigned long long>(s.frames + 1));
}

DWORD tick(DWORD live) {
  if (s.mode == Mode::Record) {
    keep(Record::of(Kind::Tick, live));
    return live;
  }
  if (s.mode != Mode::Play) return live;
  Record r;
  if (expect(Kind::Tick, r)) {
    if (!s.fast) pace(r.value);
    s.lastTick = r.value;
    keep(r);
    return r.value;
  }
  // Stopped: the clock goes on from the last recorded tick.
  if (!s.stopLiveSet) {
    s.stopLiveSet = true;
    s.stopLive = live;
  }
  return s.lastTick + (live - s.stopLive);
}

DWORD layerTick(DWORD live) { return s.mode == Mode::Play ? s.lastTick : live; }

HWND foreground(HWND live) {
  if (s.mode == Mode::Record) keep(Record::of(Kind::Foreground, serialOf(live)));
  if (s.mode != Mode::Play) return live;
  Record r;
  if (!expect(Kind::Foreground, r)) return nullptr;
  keep(r);
  return windowOf(r.value);
}

void polled(std::deque<MSG>& queue, size_t firstNew) {
  if (s.mode == Mode::Record) {
    Record r = Record::of(Kind::Poll);
    for (size_t i = firstNew; i < queue.size(); ++i) {
      const MSG& m = queue[i];
      r.messages.push_back(Message{serialOf(m.hwnd), m.message, uint64_t(m.wParam), int64_t(m.lParam)});
    }
    keep(r);
    return;
  }
  Record r;
  if (s.mode != Mode::Play || !expect(Kind::Poll, r)) return;
  keep(r);
  for (const Message& m : r.messages) {
    MSG msg{};
    msg.hwnd = windowOf(m.window);
    msg.message = m.message;
    msg.wParam = WPARAM(m.wParam);
    msg.lParam = LPARAM(m.lParam);
    msg.time = s.lastTick;
    queue.push_back(msg);
  }
}

HRESULT deviceState(Device device, DWORD size, void* data, const std::function<HRESULT()>& live) {
  if (s.mode == Mode::Record) {
    HRESULT hr = live();
    Record r = Record::of(Kind::Device, uint32_t(device), uint32_t(hr));
    if (SUCCEEDED(hr) && data) r.state.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    keep(r);
    return hr;
  }
  if (s.mode != Mode::Play) return live();
  Record r;
  if (expect(Kind::Device, r, uint32_t(device))) {
    const bool fits = r.value == uint32_t(device) && (FAILED(HRESULT(r.hr)) || (data && r.state.size() == size));
    if (fits) {
      if (SUCCEEDED(HRESULT(r.hr))) std::memcpy(data, r.state.data(), size);
      keep(r);
      return HRESULT(r.hr);
    }
    stop(kExitDiffers, "The replay differs " + atFrame() + ": the game reads another device than the recording.");
  }
  if (data) std::memset(data, 0, size);
  return S_OK;
}

HRESULT acquire(Device device, const std::function<HRESULT()>& live) {
  if (s.mode == Mode::Record) {
    HRESULT hr = live();
    keep(Record::of(Kind::Acquire, uint32_t(device), uint32_t(hr)));
    return hr;
  }
  if (s.mode != Mode::Play) return live();
  Record r;
  if (expect(Kind::Acquire, r, uint32_t(device))) {
    if (r.value == uint32_t(device)) {
      keep(r);
      return HRESULT(r.hr);
    }
    stop(kExitDiffers, "The replay differs " + atFrame() + ": the game acquires another device than the recording.");
  }
  return S_OK;
}

namespace {

// Pictures are checked on every checkInterval-th frame: a game that goes another way than its
// recording keeps going another way, so one picture in an interval finds it, and reading back
// one picture a second costs the game nothing it would notice.
bool checkDue(uint64_t frame, uint32_t interval) { return frame % std::max<uint32_t>(interval, 1) == 0; }

}  // namespace

bool wantsPictures() {
  if (s.writer) return checkDue(s.frames + 1, s.header.checkInterval);
  return playing() && s.reader && s.comparePictures && checkDue(s.frames + 1, s.reader->header().checkInterval);
}

namespace {

// A recorded frame; every checkInterval frames the picture check of that frame follows.
void keepFrame(uint32_t digest) {
  if (!s.writer) return;
  keep(Record::of(Kind::Frame));
  if (checkDue(s.frames, s.header.checkInterval)) s.recordedDigests.push_back(digest);
  if (s.frames % s.header.checkInterval == 0) writeChecks();
  if (s.frames % kSaveEveryFrames == 0) save(false);
}

}  // namespace

void frame(uint32_t digest) {
  if (s.mode == Mode::Record) {
    ++s.frames;
    keepFrame(digest);
    return;
  }
  if (!playing()) return;
  Record r;
  if (!expect(Kind::Frame, r)) return;
  ++s.frames;
  s.readsThisFrame = 0;
  keepFrame(digest);
  if (s.reader && checkDue(s.frames, s.reader->header().checkInterval)) s.liveDigests.push_back(digest);
}

void noteWindow(HWND window) { s.windows.push_back(window); }

void noteDataFile(const char* name, const std::string& path) {
  // Only files of the data folder: a replay is played back with the data of another folder.
  if (!s.writer || !name || !plainDataName(name)) return;
  if (!s.noted.insert(name).second) return;
  uint64_t digest;
  if (digestFile(path, digest)) s.header.files.push_back(DataFile{name, digest});
}

void noteRenderer(const std::string& renderer) {
  if (s.writer) s.header.renderer = renderer;
  if (!s.reader || renderer == s.reader->header().renderer) return;
  s.comparePictures = false;
  std::fprintf(stderr,
               "kestra: the replay's pictures were drawn by \"%s\", here \"%s\" draws them: they are not compared\n",
               s.reader->header().renderer.c_str(), renderer.c_str());
}

uint32_t pictureDigest(const uint32_t* pixels, size_t count) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < count; ++i) h = (h ^ (pixels[i] & 0xFFFFFFu)) * 0xFF51AFD7ED558CCDull;
  h ^= h >> 29;
  return uint32_t(h ^ (h >> 32));
}

}  // namespace kestra::replay
