// The replay file's records written and read back, and files that are not what they claim.
#include <gtest/gtest.h>
#include <kestra/replay_format.h>

#include <cstdio>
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

Record checks(std::vector<uint8_t> digests, uint32_t last) {
  Record r = Record::of(Kind::Checks, last);
  r.state = std::move(digests);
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
      checks({0x12}, 0xABCDEF12u),
      Record::of(Kind::Frame),
      checks(std::vector<uint8_t>(60, 0x7F), 0xFFFFFF7Fu),
  };
}

void expectSame(const Record& a, const Record& b) {
  EXPECT_EQ(int(a.kind), int(b.kind));
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.hr, b.hr);
  EXPECT_EQ(a.messages, b.messages);
  EXPECT_EQ(a.state, b.state);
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

TEST(ReplayFormat, RecordsAndHeaderComeBackAsWritten) {
  Writer writer;
  for (const Record& r : sample()) writer.add(r);
  Reader reader;
  std::string error;
  ASSERT_TRUE(reader.open(writer.bytes(header(), true), error)) << error;
  EXPECT_EQ(reader.header().renderer, header().renderer);
  EXPECT_EQ(reader.header().files, header().files);
  EXPECT_EQ(reader.header().checkInterval, 60u);
  expectRecordsThenEnd(reader, sample());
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
      {"other version", otherVersion, "another version of the game (replay format 1, this game reads format 2)"},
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

}  // namespace
