// The replay file: a header that names what the game depends on, then a deflated stream of
// records, one for each answer the program read from outside, in the order it read them.
//
//   "KESTRA-REPLAY\n"  version  check interval  renderer  data files (name, 64-bit digest)...
//   zlib stream: records until End; a stream cut short (the program was killed) just ends.
//
// Numbers are LEB128 varints; signed ones zigzag-coded. Ticks are stored as the difference
// from the previous tick, device states as the bytes that changed since that device's previous
// state, so a minute of play deflates to a few kilobytes.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kestra::replay {

// 2: one picture checked in each check interval; 3: and a digest of what the game drew in it.
// Files of format 2 still play (their pictures where the renderer is the same, their reads).
constexpr uint32_t kFormatVersion = 3;
constexpr uint32_t kOldestFormat = 2;
constexpr uint32_t kMaxMessages = 64;       // window messages in one poll
constexpr uint32_t kMaxStateBytes = 1024;   // one device state
constexpr uint32_t kDevices = 4;            // device slots: keyboard, mouse, two spare
constexpr uint32_t kMaxDataFiles = 256;
constexpr uint32_t kMaxNameBytes = 1024;
constexpr uint32_t kMaxChecks = 4096;       // frames of one picture check

struct DataFile {
  std::string name;  // as the program named it
  uint64_t digest = 0;
  bool operator==(const DataFile& o) const { return name == o.name && digest == o.digest; }
};

struct Header {
  uint32_t version = kFormatVersion;
  uint32_t checkInterval = 60;  // frames between two picture checks; the check's frame is the
                                // only one whose picture is digested
  std::string renderer;         // the GL renderer that drew the recorded pictures
  std::vector<DataFile> files;
};

enum class Kind : uint8_t {
  Tick = 1,     // value: the tick count
  Foreground,   // value: window serial (0: none of the program's windows)
  Poll,         // messages: what the window system posted during one poll of the queue
  Device,       // value: device slot; hr; state (when hr succeeded): the whole state read
  Acquire,      // value: device slot; hr
  Frame,        // a frame was presented
  Checks,       // state: 8 bits of the picture digest of each checked frame since the last
                // check (one: every checkInterval-th frame is checked); value: the whole
                // digest of the last of them; draws (format 3): the drawing digest of every
                // frame since the last check
  End,          // the program ended normally
};

struct Message {
  uint32_t window = 0;  // serial
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  bool operator==(const Message& o) const {
    return window == o.window && message == o.message && wParam == o.wParam && lParam == o.lParam;
  }
};

struct Record {
  Kind kind = Kind::End;
  uint32_t value = 0;
  uint32_t hr = 0;
  std::vector<Message> messages;
  std::vector<uint8_t> state;
  uint64_t draws = 0;

  static Record of(Kind kind, uint32_t value = 0, uint32_t hr = 0) {
    Record r;
    r.kind = kind;
    r.value = value;
    r.hr = hr;
    return r;
  }
};

// 64-bit FNV-1a, for data files; a digest can be carried on over the next piece of a file. It is
// part of the file's format, and its two lines are written here: zlib has no 64-bit digest.
constexpr uint64_t kDigestStart = 0xCBF29CE484222325ull;
uint64_t digestBytes(const void* data, size_t size, uint64_t digest = kDigestStart);

// The drawing digest of a check interval (format 3): each frame's drawing digest added in
// order. Part of the file's format.
constexpr uint64_t kDrawingStart = 0x243F6A8885A308D3ull;
inline uint64_t addDrawing(uint64_t interval, uint64_t frame) {
  uint64_t h = (interval ^ frame) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 31);
}

// A name a header may give a data file: relative to the data folder and inside it, folders
// separated by '/' or '\\', no part empty, "." or "..", no ':' (a drive) and no control character.
bool plainDataName(const std::string& name);

// Writes records as they come; bytes() gives a complete file of everything so far.
class Writer {
 public:
  // Writes a file of that format (an older one, to write a recording read from it again).
  explicit Writer(uint32_t version = kFormatVersion);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void add(const Record& record);
  // Header and stream so far; final adds End and closes the stream (no record may follow). The
  // header's version is the writer's.
  std::vector<uint8_t> bytes(const Header& header, bool final);

 private:
  void deflateRaw(int flush);
  z_stream zs_{};
  std::vector<uint8_t> raw_, compressed_;
  uint32_t version_;
  uint32_t previousTick_ = 0;
  std::array<std::vector<uint8_t>, kDevices> states_;
  bool closed_ = false;
};

// Reads a replay from a file as it plays, or from bytes in memory. A damaged file gives a
// message in error; every count and size is checked before it is used, and the stream is read
// and inflated a piece at a time as records are asked for.
class Reader {
 public:
  Reader() = default;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader();
  // Parses the header; false with error set when the bytes are not a replay of a format this
  // game reads (kOldestFormat to kFormatVersion).
  bool open(std::vector<uint8_t> bytes, std::string& error);
  // The same from an open file, which the reader then owns (and closes): only the header is
  // read now, the stream as it is asked for.
  bool open(FILE* file, std::string& error);
  const Header& header() const { return header_; }
  // The next record. False at the stream's end: error is empty when the stream simply ended
  // (cut short, or after End), else it says what is wrong.
  bool next(Record& record, std::string& error);

 private:
  bool parseHeader(std::string& error);
  bool fill();
  bool rawByte(uint8_t& b);
  bool rawVarint(uint64_t& v, uint64_t max);
  bool rawString(std::string& s);
  bool byte(uint8_t& b);
  bool varint(uint64_t& v, uint64_t max);
  bool fail(std::string& error, const char* what);
  // The fields of each kind of record after its tag: nullptr when whole, else what is wrong.
  const char* getTick(Record& r);
  const char* getForeground(Record& r);
  const char* getPoll(Record& r);
  const char* getDevice(Record& r);
  const char* getAcquire(Record& r);
  const char* getChecks(Record& r);
  std::unique_ptr<FILE, int (*)(FILE*)> file_{nullptr, std::fclose};
  std::vector<uint8_t> in_;  // the file's bytes read and not yet used: a piece, or all in memory
  size_t inPos_ = 0;
  bool sourceEnd_ = false;
  Header header_;
  z_stream zs_{};
  bool zsOpen_ = false, streamEnd_ = false, damaged_ = false;
  std::vector<uint8_t> out_;
  size_t outPos_ = 0;
  uint32_t previousTick_ = 0;
  std::array<std::vector<uint8_t>, kDevices> states_;
};

}  // namespace kestra::replay
