/*
 * Turns the records of a replay into a compact byte stream and back. Writer encodes each record as
 * a tag and its fields into raw_, deflates that in batches and puts an uncompressed header in
 * front; Reader parses the header, inflates the rest as it is asked for and rebuilds one record
 * per call of next(). Ticks and device states are stored as differences from the previous ones, so
 * both sides keep the same running state and records must be read in the order they were written.
 * A change to a writer of fields needs the matching change in its reader.
 */
#include "kestra/replay_format.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kestra::replay {
namespace {

const char kMagic[] = "KESTRA-REPLAY\n";
// The terminating zero of the literal is not part of the file: 14 bytes are written and compared.
constexpr size_t kMagicBytes = sizeof kMagic - 1;
constexpr size_t kInflateChunk = 16384;
constexpr size_t kReadChunk = 16384;  // of a file read as it plays

// Tags of the stream. A tick equal to the previous one and a poll with no message are the
// common case and take one byte each.
enum Tag : uint8_t {
  // These numbers, 1 to 10, are stored in the files. Inserting or reordering a name shifts those
  // after it, and recordings already made would be read as other records.
  kTick = 1, kTickSame, kForeground, kPollEmpty, kPoll, kDevice, kAcquire, kFrame, kChecks, kEnd
};

// Seven bits a byte, lowest first, with the high bit set on every byte but the last: 300 becomes
// AC 02. Values below 128 take one byte, a full 64-bit value ten.
void putVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(uint8_t(v | 0x80));
    v >>= 7;
  }
  out.push_back(uint8_t(v));
}

// Interleaves the signs so that small negative numbers stay short as varints: 0, -1, 1, -2 become
// 0, 1, 2, 3. Without it -1 would take ten bytes.
uint64_t zigzag(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }
int64_t unzigzag(uint64_t v) { return int64_t(v >> 1) ^ -int64_t(v & 1); }

// The length goes first and unbounded; rawString refuses more than kMaxNameBytes, so headerBytes
// cuts its strings before they come here.
void putString(std::vector<uint8_t>& out, const std::string& s) {
  putVarint(out, s.size());
  out.insert(out.end(), s.begin(), s.end());
}

// Writers of each kind of record's tag and fields. Frame and End are their tag alone.

void putTick(std::vector<uint8_t>& out, uint32_t& previous, uint32_t tick) {
  if (tick == previous) {
    out.push_back(kTickSame);
  } else {
    out.push_back(kTick);
    // The subtraction is modulo 2^32 and then read as signed, so a clock that wraps or steps back
    // still gives a small number: from FFFFFFF0 to 00000010 is +32, stored as 64. getTick adds it
    // back with the same wrap.
    putVarint(out, zigzag(int32_t(tick - previous)));
  }
  previous = tick;
}

void putForeground(std::vector<uint8_t>& out, uint32_t window) {
  out.push_back(kForeground);
  putVarint(out, window);
}

void putPoll(std::vector<uint8_t>& out, const std::vector<Message>& messages) {
  if (messages.empty()) {
    out.push_back(kPollEmpty);
    return;
  }
  // Messages past kMaxMessages are dropped, because getPoll refuses a record that claims more.
  const size_t count = std::min<size_t>(messages.size(), kMaxMessages);
  out.push_back(kPoll);
  putVarint(out, count);
  for (size_t i = 0; i < count; ++i) {
    putVarint(out, messages[i].window);
    putVarint(out, messages[i].message);
    putVarint(out, messages[i].wParam);
    putVarint(out, zigzag(messages[i].lParam));
  }
}

// A failed read is its slot and result alone. A state is stored as the runs of bytes that differ
// from the slot's previous state (a state of another size is compared with zeros): its size, the
// number of runs, and for each run its distance from the end of the one before, its length and
// its bytes.
void putDevice(std::vector<uint8_t>& out, std::vector<uint8_t>& previous, const Record& r) {
  out.push_back(kDevice);
  putVarint(out, r.value % kDevices);
  putVarint(out, r.hr);
  // The slot's previous state stays as it was after a failed read. getDevice leaves its copy alone
  // in the same case, so the next difference is still taken from the same bytes on both sides.
  if (r.hr & 0x80000000u) return;
  const size_t size = std::min<size_t>(r.state.size(), kMaxStateBytes);
  // getDevice starts from zeros on the same condition. If only one side did so, the bytes skipped
  // between runs would differ.
  if (previous.size() != size) previous.assign(size, 0);
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < size;) {
    if (r.state[i] == previous[i]) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < size && r.state[end] != previous[end]) ++end;
    runs.emplace_back(i, end);
    i = end;
  }
  putVarint(out, size);
  putVarint(out, runs.size());
  size_t at = 0;
  // From 00 00 00 00 00 to 00 05 00 07 07 the runs are [1,2) and [3,5). After size 5 and count 2
  // come skip 1, length 1, 05, then skip 1, length 2, 07 07.
  for (auto [begin, end] : runs) {
    putVarint(out, begin - at);
    putVarint(out, end - begin);
    out.insert(out.end(), r.state.begin() + ptrdiff_t(begin), r.state.begin() + ptrdiff_t(end));
    at = end;
  }
  // The next state of this slot is compared with this one. An empty state is left out since its
  // data pointers may be null.
  if (size) std::memcpy(previous.data(), r.state.data(), size);
}

void putAcquire(std::vector<uint8_t>& out, uint32_t slot, uint32_t hr) {
  out.push_back(kAcquire);
  putVarint(out, slot % kDevices);
  putVarint(out, hr);
}

// Kept apart from the frames: a digest byte in every frame would stop deflate from matching one
// frame's reads with the next's, and double the file.
void putChecks(std::vector<uint8_t>& out, const std::vector<uint8_t>& digests, uint32_t last, uint64_t draws,
               uint32_t version) {
  // At least one digest is expected here: getChecks takes a count of zero for damage.
  const size_t count = std::min<size_t>(digests.size(), kMaxChecks);
  out.push_back(kChecks);
  putVarint(out, count);
  out.insert(out.end(), digests.begin(), digests.begin() + ptrdiff_t(count));
  for (int b = 0; b < 4; ++b) out.push_back(uint8_t(last >> (8 * b)));
  // The drawing digest exists from format 3 on; for an older version the loop writes nothing, as
  // getChecks reads nothing.
  for (int b = 0; b < 8 && version >= 3; ++b) out.push_back(uint8_t(draws >> (8 * b)));
}

// The header stays outside the deflate stream, so it can be built anew at each save and its
// version judged before anything is inflated. Digests are stored lowest byte first, whatever the
// machine's byte order.
std::vector<uint8_t> headerBytes(const Header& h) {
  std::vector<uint8_t> out(kMagic, kMagic + kMagicBytes);
  putVarint(out, h.version);
  putVarint(out, h.checkInterval);
  putString(out, h.renderer.substr(0, kMaxNameBytes));
  const size_t count = std::min<size_t>(h.files.size(), kMaxDataFiles);
  putVarint(out, count);
  for (size_t i = 0; i < count; ++i) {
    putString(out, h.files[i].name.substr(0, kMaxNameBytes));
    for (int b = 0; b < 8; ++b) out.push_back(uint8_t(h.files[i].digest >> (8 * b)));
  }
  return out;
}

}  // namespace

// Passing the result of one call as h of the next gives the same digest as one call over all the
// bytes, which is how digestFile works through a file in pieces.
uint64_t digestBytes(const void* data, size_t size, uint64_t h) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

bool plainDataName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  size_t start = 0;
  // The bound includes size() so that a trailing separator counts: for "a/" the second part starts
  // at 2, is empty, and the name is refused. A leading or doubled separator fails the same way.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (unsigned char c : part)
      if (c < 0x20 || c == 0x7F || c == ':') return false;
    start = end + 1;
  }
  return true;
}

Writer::Writer(uint32_t version) : version_(version) { deflateInit(&zs_, 9); }

Writer::~Writer() { deflateEnd(&zs_); }

// Records added after the final bytes() are ignored, since the deflate stream has ended by then.
void Writer::add(const Record& r) {
  if (closed_) return;
  switch (r.kind) {
    case Kind::Tick: putTick(raw_, previousTick_, r.value); break;
    case Kind::Foreground: putForeground(raw_, r.value); break;
    case Kind::Poll: putPoll(raw_, r.messages); break;
    case Kind::Device: putDevice(raw_, states_[r.value % kDevices], r); break;
    case Kind::Acquire: putAcquire(raw_, r.value, r.hr); break;
    case Kind::Frame: raw_.push_back(kFrame); break;
    case Kind::Checks: putChecks(raw_, r.state, r.value, r.draws, version_); break;
    case Kind::End: raw_.push_back(kEnd); break;
  }
  // Compressing in batches keeps raw_ small over a long game without a deflate call for every
  // record.
  if (raw_.size() >= 65536) deflateRaw(Z_NO_FLUSH);
}

// A completely filled chunk may mean that more output is waiting, so deflate is called again until
// it leaves room. When finishing, the loop also goes on while deflate reports Z_OK, until the
// stream's end is out. Only then may raw_ be cleared, as zs_ points into it.
void Writer::deflateRaw(int flush) {
  zs_.next_in = raw_.data();
  zs_.avail_in = uInt(raw_.size());
  uint8_t chunk[16384];
  int rc;
  do {
    zs_.next_out = chunk;
    zs_.avail_out = sizeof chunk;
    rc = deflate(&zs_, flush);
    compressed_.insert(compressed_.end(), chunk, chunk + (sizeof chunk - zs_.avail_out));
  } while (zs_.avail_out == 0 || (flush == Z_FINISH && rc == Z_OK));
  raw_.clear();
}

// Can be called repeatedly during a recording: compressed_ keeps growing and each call returns the
// whole file so far. After a final call, further calls add nothing to the stream.
std::vector<uint8_t> Writer::bytes(const Header& header, bool final) {
  if (!closed_) {
    if (final) add(Record::of(Kind::End));
    // A sync flush ends the output on a whole record, so a file saved now reads to here.
    deflateRaw(final ? Z_FINISH : Z_SYNC_FLUSH);
    closed_ = final;
  }
  // The version in the header must be the one add() encoded with, whatever the caller's header
  // says, because it decides whether checks carry a drawing digest.
  Header written = header;
  written.version = version_;
  std::vector<uint8_t> out = headerBytes(written);
  out.insert(out.end(), compressed_.begin(), compressed_.end());
  return out;
}

Reader::~Reader() {
  if (zsOpen_) inflateEnd(&zs_);
}

bool Reader::open(std::vector<uint8_t> bytes, std::string& error) {
  in_ = std::move(bytes);
  // All the input is already in in_, so fill() has nothing to fetch.
  sourceEnd_ = true;
  return parseHeader(error);
}

bool Reader::open(FILE* file, std::string& error) {
  // The reader owns the file from here on, also when the header is then refused.
  file_.reset(file);
  return parseHeader(error);
}

// The next piece of the file into in_; false at its end (or on a read error).
bool Reader::fill() {
  // Replaces in_, so it may be called only when the old piece is used up, and a zlib input pointer
  // into it must be set again afterwards, as byte() does.
  if (sourceEnd_ || !file_) return false;
  in_.resize(kReadChunk);
  in_.resize(std::fread(in_.data(), 1, in_.size(), file_.get()));
  inPos_ = 0;
  if (in_.empty()) sourceEnd_ = true;
  if (std::ferror(file_.get())) damaged_ = true;  // a stream that cannot be read on is damaged
  return !in_.empty();
}

bool Reader::rawByte(uint8_t& b) {
  if (inPos_ >= in_.size() && !fill()) return false;
  b = in_[inPos_++];
  return true;
}

// Fails on the end of input, on a value above max and on a tenth byte that still asks for another,
// so damaged input cannot keep it looping. After a failure v holds no usable value.
bool Reader::rawVarint(uint64_t& v, uint64_t max) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    uint8_t b;
    if (!rawByte(b)) return false;
    v |= uint64_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return v <= max;
  }
  return false;
}

bool Reader::rawString(std::string& s) {
  uint64_t n;
  if (!rawVarint(n, kMaxNameBytes)) return false;
  s.clear();
  for (uint64_t i = 0; i < n; ++i) {
    uint8_t b;
    if (!rawByte(b)) return false;
    s.push_back(char(b));
  }
  return true;
}

bool Reader::parseHeader(std::string& error) {
  for (size_t i = 0; i < kMagicBytes; ++i) {
    uint8_t b;
    if (!rawByte(b) || b != uint8_t(kMagic[i])) {
      error = "it is not a replay file";
      return false;
    }
  }
  uint64_t version, interval, count;
  if (!rawVarint(version, UINT32_MAX)) {
    error = "its header is damaged";
    return false;
  }
  // Judged before the other fields are read, since their layout is known only for these formats.
  if (version < kOldestFormat || version > kFormatVersion) {
    error = "it was made by another version of the game (replay format " + std::to_string(version) +
            ", this game reads formats " + std::to_string(kOldestFormat) + " to " + std::to_string(kFormatVersion) + ")";
    return false;
  }
  header_.version = uint32_t(version);
  if (!rawVarint(interval, 1u << 20) || interval == 0 || !rawString(header_.renderer) ||
      !rawVarint(count, kMaxDataFiles)) {
    error = "its header is damaged";
    return false;
  }
  header_.checkInterval = uint32_t(interval);
  for (uint64_t i = 0; i < count; ++i) {
    DataFile f;
    if (!rawString(f.name)) {
      error = "its header is damaged";
      return false;
    }
    for (int b = 0; b < 8; ++b) {
      uint8_t byte;
      if (!rawByte(byte)) {
        error = "its header is damaged";
        return false;
      }
      f.digest |= uint64_t(byte) << (8 * b);
    }
    // The game reads its data from its data folder only: a header naming anything else
    // (an absolute path, a way out with "..") is not one the game wrote.
    if (!plainDataName(f.name)) {
      error = "its header names a data file outside the data folder";
      return false;
    }
    header_.files.push_back(std::move(f));
  }
  if (inflateInit(&zs_) != Z_OK) {
    error = "no memory to read it";
    return false;
  }
  // Set only once inflateInit has succeeded; the destructor relies on it to know whether there is
  // a stream to end.
  zsOpen_ = true;
  // The last piece read for the header usually holds the start of the compressed stream too. That
  // remainder goes to inflate, and marking in_ as used up keeps the raw readers from taking it as
  // well.
  zs_.next_in = in_.data() + inPos_;
  zs_.avail_in = uInt(in_.size() - inPos_);
  inPos_ = in_.size();
  return true;
}

bool Reader::byte(uint8_t& b) {
  // A loop, because inflate may take input without giving any output. The end flag is looked at
  // only when out_ is used up, so bytes that came out together with the stream's end are still
  // handed out.
  while (outPos_ >= out_.size()) {
    if (streamEnd_ || damaged_ || !zsOpen_) return false;
    // Input runs out only at the end of the file: inflate is never left without input before.
    if (zs_.avail_in == 0 && fill()) {
      zs_.next_in = in_.data();
      zs_.avail_in = uInt(in_.size());
      inPos_ = in_.size();
    }
    out_.resize(kInflateChunk);
    outPos_ = 0;
    zs_.next_out = out_.data();
    zs_.avail_out = uInt(out_.size());
    int rc = inflate(&zs_, Z_NO_FLUSH);
    out_.resize(out_.size() - zs_.avail_out);
    if (rc == Z_STREAM_END || (rc == Z_BUF_ERROR && zs_.avail_in == 0)) {
      streamEnd_ = true;  // the end, or a file cut short at a whole piece of the stream
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      damaged_ = true;
    }
  }
  b = out_[outPos_++];
  return true;
}

bool Reader::varint(uint64_t& v, uint64_t max) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    uint8_t b;
    if (!byte(b)) return false;
    v |= uint64_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return v <= max;
  }
  return false;
}

// Makes the failure lasting: with damaged_ set, later calls of next() fail too instead of resuming
// in the middle of a record. Damage found in the stream itself takes precedence over what the
// caller was reading.
bool Reader::fail(std::string& error, const char* what) {
  error = damaged_ ? "its stream is damaged" : what;
  damaged_ = true;
  return false;
}

// The fields of each kind of record: every count and size is checked against its bound before
// it is used.

const char* Reader::getTick(Record& r) {
  uint64_t difference;
  if (!varint(difference, UINT64_MAX)) return "a tick count is cut short";
  previousTick_ += uint32_t(unzigzag(difference));
  r = Record::of(Kind::Tick, previousTick_);
  return nullptr;
}

const char* Reader::getForeground(Record& r) {
  uint64_t window;
  if (!varint(window, UINT32_MAX)) return "a window answer is damaged";
  r = Record::of(Kind::Foreground, uint32_t(window));
  return nullptr;
}

const char* Reader::getPoll(Record& r) {
  uint64_t count;
  if (!varint(count, kMaxMessages)) return "a poll holds too many messages";
  // next() has just emptied r, so the messages are appended to an empty list.
  r.kind = Kind::Poll;
  for (uint64_t i = 0; i < count; ++i) {
    Message m;
    uint64_t window, message, lParam;
    if (!varint(window, UINT32_MAX) || !varint(message, UINT32_MAX) || !varint(m.wParam, UINT64_MAX) ||
        !varint(lParam, UINT64_MAX))
      return "a window message is damaged";
    m.window = uint32_t(window);
    m.message = uint32_t(message);
    m.lParam = unzigzag(lParam);
    r.messages.push_back(m);
  }
  return nullptr;
}

const char* Reader::getDevice(Record& r) {
  uint64_t slot, hr;
  if (!varint(slot, kDevices - 1) || !varint(hr, UINT32_MAX)) return "a device read is damaged";
  r = Record::of(Kind::Device, uint32_t(slot), uint32_t(hr));
  if (r.hr & 0x80000000u) return nullptr;
  uint64_t size, runs;
  if (!varint(size, kMaxStateBytes) || !varint(runs, size)) return "a device state is damaged";
  // A reference on purpose: the runs below are applied to the slot's kept state in place, which
  // makes it the base for the slot's next record.
  std::vector<uint8_t>& state = states_[r.value];
  if (state.size() != size) state.assign(size_t(size), 0);
  size_t at = 0;
  for (uint64_t i = 0; i < runs; ++i) {
    uint64_t skip, length;
    // Each bound is what remains of the state, so at never passes size. With size 5 and at 2, a
    // skip of 1 is within 3 and leaves a length of at most 2. The order matters: size - at - skip
    // would wrap if skip had not been checked first.
    if (!varint(skip, size - at) || !varint(length, size - at - skip) || length == 0)
      return "a device state is damaged";
    at += size_t(skip);
    for (uint64_t k = 0; k < length; ++k)
      if (!byte(state[at++])) return "a device state is cut short";
  }
  r.state = state;
  return nullptr;
}

const char* Reader::getAcquire(Record& r) {
  uint64_t slot, hr;
  if (!varint(slot, kDevices - 1) || !varint(hr, UINT32_MAX)) return "a device answer is damaged";
  r = Record::of(Kind::Acquire, uint32_t(slot), uint32_t(hr));
  return nullptr;
}

const char* Reader::getChecks(Record& r) {
  uint64_t count;
  if (!varint(count, kMaxChecks) || count == 0) return "a picture check is damaged";
  r.kind = Kind::Checks;
  r.state.resize(size_t(count));
  for (uint8_t& b : r.state)
    if (!byte(b)) return "a picture check is cut short";
  // The low byte comes first, as putChecks wrote it; the bytes are or-ed into the fresh record
  // next() made.
  for (int i = 0; i < 4; ++i) {
    uint8_t b;
    if (!byte(b)) return "a picture check is cut short";
    r.value |= uint32_t(b) << (8 * i);
  }
  for (int i = 0; i < 8 && header_.version >= 3; ++i) {
    uint8_t b;
    if (!byte(b)) return "a drawing check is cut short";
    r.draws |= uint64_t(b) << (8 * i);
  }
  return nullptr;
}

// True with a record, or false: with an empty error when the stream simply ends, with a message
// when it is damaged. A recording saved in mid-game ends without an End record, a finished one
// gives Kind::End first and false on the following call.
bool Reader::next(Record& r, std::string& error) {
  error.clear();
  if (damaged_) return fail(error, "its stream is damaged");
  uint8_t tag;
  if (!byte(tag)) return damaged_ ? fail(error, "its stream is damaged") : false;
  // Clears what the caller's record held from the read before; the readers that fill single fields
  // depend on it.
  r = Record{};
  const char* problem = nullptr;
  switch (tag) {
    case kTick: problem = getTick(r); break;
    case kTickSame: r = Record::of(Kind::Tick, previousTick_); break;
    case kForeground: problem = getForeground(r); break;
    case kPollEmpty: r.kind = Kind::Poll; break;
    case kPoll: problem = getPoll(r); break;
    case kDevice: problem = getDevice(r); break;
    case kAcquire: problem = getAcquire(r); break;
    case kFrame: r.kind = Kind::Frame; break;
    case kChecks: problem = getChecks(r); break;
    case kEnd:
      r.kind = Kind::End;
      streamEnd_ = true;  // whatever follows End is not read
      outPos_ = out_.size();
      break;
    default: problem = "its stream holds an unknown record";
  }
  return problem ? fail(error, problem) : true;
}

}  // namespace kestra::replay
