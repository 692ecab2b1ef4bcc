// The replay file's records written and read back, and files that are not what they claim.
#include <gtest/gtest.h>
#include <kestra/replay_format.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kestra::replay;

Record device(uint32_t slot, uint32_t hr, std::vector<uint8_t> state) {
  Record r = Record::of(Kind::Device, slot, hr);
  r.state = std::move(state);
  return r;
}

Record poll(std::vector<Message> messages) {
  Record r = Record::of(Kind::Poll);
  r.messages = std::move(messages);
  return r;
}

Record checks(std::vector<uint8_t> digests, uint32_t last, uint64_t draws = 0) {
  Record r = Record::of(Kind::Checks, last);
  r.state = std::move(digests);
  r.draws = draws;
  return r;
}

// What a game reads, with the values that stress the coding: ticks that wrap and go back,
// messages with wide parameters, states that change in runs, change size, and reads that fail.
std::vector<Record> sample() {
  std::vector<uint8_t> keys(256, 0), keysDown = keys, mouse(16, 0), mouseMoved = mouse;
  keysDown[1] = 0x80;
  keysDown[255] = 0x80;
  mouseMoved[0] = 0xFF, mouseMoved[1] = 0xFF, mouseMoved[2] = 0xFF, mouseMoved[3] = 0xFF, mouseMoved[12] = 0x80;
  return {
      Record::of(Kind::Acquire, 0, 0),
      Record::of(Kind::Acquire, 1, 0x8007001Eu),
      Record::of(Kind::Tick, 0xFFFFFFF0u),
      Record::of(Kind::Tick, 0xFFFFFFF0u),
      Record::of(Kind::Tick, 0x00000010u),  // wrapped
      Record::of(Kind::Tick, 0x00000001u),  // back
      Record::of(Kind::Foreground, 1),
      Record::of(Kind::Foreground, 0),
      poll({}),
      poll({{1, 0x0100, 0x1B, 0x00010001}, {0, 0x0012, ~0ull, -5}, {7, 0xFFFFFFFFu, 0, INT64_MIN}}),
      device(0, 0, keys),
      device(0, 0, keysDown),
      device(0, 0, keys),
      device(1, 0, mouse),
      device(1, 0, mouseMoved),
      device(1, 0x8007001Eu, {}),
      device(1, 0, std::vector<uint8_t>(20, 3)),  // another size
      device(1, 0, mouseMoved),
      Record::of(Kind::Frame),
      checks({0x12}, 0xABCDEF12u, 0x8000000000000001ull),
      Record::of(Kind::Frame),
      checks(std::vector<uint8_t>(60, 0x7F), 0xFFFFFF7Fu, 0),
  };
}

void expectSame(const Record& a, const Record& b) {
  EXPECT_EQ(int(a.kind), int(b.kind));
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.hr, b.hr);
  EXPECT_EQ(a.messages, b.messages);
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(a.draws, b.draws);
}

// Reads the expected records, then the end mark, and nothing after it.
void expectRecordsThenEnd(Reader& reader, const std::vector<Record>& expected) {
  std::string error;
  Record r;
  for (const Record& e : expected) {
    ASSERT_TRUE(reader.next(r, error)) << error;
    expectSame(r, e);
  }
  ASSERT_TRUE(reader.next(r, error));
  EXPECT_EQ(int(r.kind), int(Kind::End));
  EXPECT_FALSE(reader.next(r, error));
  EXPECT_EQ(error, "");
}

Header header() {
  Header h;
  h.checkInterval = 60;
  h.renderer = "llvmpipe, 4.5";
  h.files = {{"a.txt", 0x0123456789ABCDEFull}, {"myship_2.x", 42}, {"wav\\kestra_1.wav", 5}};
  return h;
}

// Both formats the game reads: format 2's checks hold no drawing digest.
TEST(ReplayFormat, RecordsAndHeaderComeBackAsWritten) {
  for (uint32_t version : {kOldestFormat, kFormatVersion}) {
    SCOPED_TRACE(version);
    Writer writer(version);
    for (const Record& r : sample()) writer.add(r);
    Reader reader;
    std::string error;
    ASSERT_TRUE(reader.open(writer.bytes(header(), true), error)) << error;
    EXPECT_EQ(reader.header().version, version);
    EXPECT_EQ(reader.header().renderer, header().renderer);
    EXPECT_EQ(reader.header().files, header().files);
    EXPECT_EQ(reader.header().checkInterval, 60u);
    std::vector<Record> expected = sample();
    for (Record& r : expected)
      if (version < 3) r.draws = 0;
    expectRecordsThenEnd(reader, expected);
  }
}

TEST(ReplayFormat, AFileSavedWhileRecordingReadsToWhereItWasSaved) {
  Writer writer;
  std::vector<Record> records = sample();
  for (size_t i = 0; i < 10; ++i) writer.add(records[i]);
  std::vector<uint8_t> saved = writer.bytes(header(), false);
  for (size_t i = 10; i < records.size(); ++i) writer.add(records[i]);
  Reader reader;
  std::string error;
  ASSERT_TRUE(reader.open(saved, error)) << error;
  Record r;
  for (size_t i = 0; i < 10; ++i) {
    ASSERT_TRUE(reader.next(r, error)) << i << error;
    expectSame(r, records[i]);
  }
  EXPECT_FALSE(reader.next(r, error));
  EXPECT_EQ(error, "") << "a file saved midway simply ends";
}

TEST(ReplayFormat, FilesThatAreNotReplaysOfThisVersionAreRefusedWithAReason) {
  Writer writer;
  const std::vector<uint8_t> good = writer.bytes(header(), true);
  auto withData = [](const char* name) {
    Header h = header();
    h.files.push_back({name, 7});
    Writer w;
    return w.bytes(h, true);
  };
  std::vector<uint8_t> otherVersion = good, hugeCount = good;
  otherVersion[14] = 1;  // the format before a check digested one picture in its interval
  hugeCount.resize(16);  // magic, version, interval, then a renderer name 2^35 bytes long
  hugeCount.insert(hugeCount.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {"empty", {}, "it is not a replay file"},
      {"text", std::vector<uint8_t>(100, 'x'), "it is not a replay file"},
      {"other version", otherVersion, "another version of the game (replay format 1, this game reads formats 2 to 3)"},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 20), "its header is damaged"},
      {"huge length", hugeCount, "its header is damaged"},
      {"absolute data file", withData("/etc/passwd"), "names a data file outside the data folder"},
      {"data file above", withData("../a.txt"), "names a data file outside the data folder"},
      {"data file above, Windows", withData("wav\\..\\..\\a.txt"), "names a data file outside the data folder"},
      {"data file on a drive", withData("C:a.txt"), "names a data file outside the data folder"},
      {"empty data file name", withData(""), "names a data file outside the data folder"},
  };
  for (const Case& c : cases) {
    Reader reader;
    std::string error;
    EXPECT_FALSE(reader.open(c.bytes, error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

// A file is read a piece at a time as the records are asked for: a stream of many pieces
// reads as the same bytes held in memory do.
TEST(ReplayFormat, AFileReadAsItPlaysGivesWhatItsBytesHold) {
  Writer writer;
  std::mt19937 random(7);
  std::vector<Record> records;
  for (int i = 0; i < 3000; ++i) {  // changes deflate cannot shrink: several pieces of the file
    std::vector<uint8_t> keys(256);
    for (auto& k : keys) k = uint8_t(random());
    records.push_back(device(0, 0, keys));
    records.push_back(Record::of(Kind::Frame));
  }
  for (const Record& r : records) writer.add(r);
  const std::vector<uint8_t> bytes = writer.bytes(header(), true);
  ASSERT_GT(bytes.size(), 200000u);
  FILE* file = tmpfile();
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::rewind(file);
  Reader reader;
  std::string error;
  ASSERT_TRUE(reader.open(file, error)) << error;
  EXPECT_EQ(reader.header().files, header().files);
  expectRecordsThenEnd(reader, records);
}

// Every cut of a file and every byte changed: the reader ends, cleanly or with a reason, and
// never reads a record from beyond what it was given.
TEST(ReplayFormat, CutOrChangedFilesEndCleanlyOrWithAReason) {
  Writer writer;
  for (const Record& r : sample()) writer.add(r);
  const std::vector<uint8_t> good = writer.bytes(header(), true);
  auto readAll = [](const std::vector<uint8_t>& bytes, std::string& error) {
    Reader reader;
    size_t n = 0;
    if (!reader.open(bytes, error)) return n;
    Record r;
    while (reader.next(r, error)) ++n;
    return n;
  };
  size_t damaged = 0;
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::string error;
    const std::vector<uint8_t> part(good.begin(), good.begin() + ptrdiff_t(cut));
    EXPECT_LE(readAll(part, error), sample().size() + 1);  // and End
  }
  for (size_t i = 0; i < good.size(); ++i) {
    std::vector<uint8_t> changed = good;
    changed[i] ^= 0x41;
    std::string error;
    readAll(changed, error);
    damaged += !error.empty();
  }
  EXPECT_GT(damaged, good.size() / 2) << "most changes are seen";
}

// A header of no data file, then a stream made by zlib's own compress() (not the writer) that
// holds the given record bytes.
std::vector<uint8_t> fileOf(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> file = {'K', 'E', 'S', 'T', 'R', 'A', '-', 'R', 'E', 'P', 'L', 'A', 'Y', '\n', 2, 60, 0, 0};
  uLongf size = compressBound(uLong(stream.size()));
  std::vector<uint8_t> deflated(size);
  EXPECT_EQ(compress(deflated.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
  file.insert(file.end(), deflated.begin(), deflated.begin() + ptrdiff_t(size));
  return file;
}

// Each count and size of a record at its bound is read, one past it is refused with a reason, and
// so is a record whose fields end early. Tags: 1 tick, 3 foreground, 5 poll, 6 device, 7
// acquire, 9 checks.
TEST(ReplayFormat, RecordsBeyondTheirBoundsAreRefusedWithAReason) {
  auto poll = [](uint8_t count) {
    std::vector<uint8_t> s = {5, count};
    for (int i = 0; i < count; ++i) s.insert(s.end(), {1, 2, 3, 4});
    return s;
  };
  auto state = [](std::vector<uint8_t> sizeAndRuns, size_t bytes) {
    std::vector<uint8_t> s = {6, 0, 0};
    s.insert(s.end(), sizeAndRuns.begin(), sizeAndRuns.end());
    s.insert(s.end(), bytes, 0x80);
    return s;
  };
  auto checks = [](std::vector<uint8_t> count, size_t bytes) {
    std::vector<uint8_t> s = {9};
    s.insert(s.end(), count.begin(), count.end());
    s.insert(s.end(), bytes, 0x7F);
    return s;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    const char* error;  // "" when the record is read
    size_t size = 0;    // of the record's messages or state
  } cases[] = {
      {"tick cut", {1, 0x80}, "a tick count is cut short"},
      {"window 2^32", {3, 0x80, 0x80, 0x80, 0x80, 0x10}, "a window answer is damaged"},
      {"window 2^32 - 1", {3, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, ""},
      {"64 messages", poll(64), "", 64},
      {"65 messages", poll(65), "a poll holds too many messages"},
      {"message cut", {5, 1, 1, 2}, "a window message is damaged"},
      {"device slot 3", {6, 3, 0x80, 0x80, 0x80, 0x80, 0x08}, ""},
      {"device slot 4", {6, 4, 0}, "a device read is damaged"},
      {"state of 1024 bytes", state({0x80, 0x08, 1, 0, 0x80, 0x08}, 1024), "", 1024},
      {"state of 1025 bytes", state({0x81, 0x08, 1, 0, 0x81, 0x08}, 1025), "a device state is damaged"},
      {"more runs than bytes", state({4, 5}, 0), "a device state is damaged"},
      {"run to the state's end", state({4, 1, 3, 1}, 1), "", 4},
      {"run past the state", state({4, 1, 3, 2}, 2), "a device state is damaged"},
      {"run after the state", state({4, 1, 5, 1}, 1), "a device state is damaged"},
      {"second run after the state", {6, 0, 0, 4, 2, 0, 2, 0x80, 0x80, 3, 1, 0x80}, "a device state is damaged"},
      {"empty run", state({4, 1, 0, 0}, 0), "a device state is damaged"},
      {"run cut", state({4, 1, 0, 4}, 2), "a device state is cut short"},
      {"acquire slot 4", {7, 4, 0}, "a device answer is damaged"},
      {"4096 checks", checks({0x80, 0x20}, 4096 + 4), "", 4096},
      {"4097 checks", checks({0x81, 0x20}, 4097 + 4), "a picture check is damaged"},
      {"no check", checks({0}, 4), "a picture check is damaged"},
      {"check cut", checks({1}, 4), "a picture check is cut short"},
      {"unknown tag", {11}, "its stream holds an unknown record"},
  };
  for (const Case& c : cases) {
    Reader reader;
    std::string error;
    ASSERT_TRUE(reader.open(fileOf(c.stream), error)) << c.what << ": " << error;
    Record r;
    const bool read = reader.next(r, error);
    EXPECT_EQ(read, !*c.error) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    if (!read) continue;
    EXPECT_EQ(std::max(r.messages.size(), r.state.size()), c.size) << c.what;
    EXPECT_FALSE(reader.next(r, error)) << c.what << ": the stream holds one record";
  }
}

std::vector<uint8_t> readFixture(const char* name) {
  const char* fixtures = std::getenv("KESTRA_FIXTURES");
  std::ifstream in(std::filesystem::path(fixtures ? fixtures : "") / "replay" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The magic, the version, the interval, the renderer and the data files, in varints and bytes.
size_t headerBytesOf(const Header& h) {
  auto varint = [](uint64_t v) {
    size_t n = 1;
    for (; v >= 0x80; v >>= 7) ++n;
    return n;
  };
  size_t n = 14 + varint(h.version) + varint(h.checkInterval) + varint(h.renderer.size()) + h.renderer.size() +
             varint(h.files.size());
  for (const DataFile& f : h.files) n += varint(f.name.size()) + f.name.size() + 8;
  return n;
}

// The inflated stream after the header.
std::vector<uint8_t> streamOf(const std::vector<uint8_t>& file, size_t headerBytes) {
  z_stream zs{};
  EXPECT_EQ(inflateInit(&zs), Z_OK);
  zs.next_in = const_cast<uint8_t*>(file.data() + headerBytes);
  zs.avail_in = uInt(file.size() - headerBytes);
  std::vector<uint8_t> out;
  int rc = Z_OK;
  while (rc == Z_OK) {
    uint8_t piece[4096];
    zs.next_out = piece;
    zs.avail_out = sizeof piece;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.insert(out.end(), piece, piece + (sizeof piece - zs.avail_out));
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&zs);
  return out;
}

// Games the game recorded, their records written again: the same header and the same stream,
// byte for byte, so files written before and after a change of the writer are the same files.
TEST(ReplayFormat, RecordedGamesWrittenAgainAreTheSameBytes) {
  for (const char* name : {"waves.replay", "game_over.replay"}) {
    const std::vector<uint8_t> recorded = readFixture(name);
    ASSERT_FALSE(recorded.empty()) << name;
    Reader reader;
    std::string error;
    ASSERT_TRUE(reader.open(recorded, error)) << name << ": " << error;
    Writer writer(reader.header().version);
    Record r;
    size_t records = 0;
    while (reader.next(r, error) && r.kind != Kind::End) {
      writer.add(r);
      ++records;
    }
    ASSERT_EQ(error, "") << name;
    ASSERT_EQ(int(r.kind), int(Kind::End)) << name << " ends normally";
    EXPECT_GT(records, 1000u) << name;
    const std::vector<uint8_t> again = writer.bytes(reader.header(), true);
    const size_t headerBytes = headerBytesOf(reader.header());
    ASSERT_TRUE(std::equal(again.begin(), again.begin() + ptrdiff_t(headerBytes), recorded.begin())) << name;
    EXPECT_TRUE(streamOf(again, headerBytes) == streamOf(recorded, headerBytes)) << name;
  }
}

}  // namespace
