// The game as built, playing back recorded games at full speed (the fixtures were recorded by
// tools/record_fixtures), recording a game played with real input, and the pause.
#include <gtest/gtest.h>
#include <kestra/replay_format.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/x11_driver.h"

namespace {

namespace fs = std::filesystem;
using namespace kestra::replay;

using e2e::env;

fs::path fixture(const std::string& name) { return fs::path(env("KESTRA_FIXTURES")) / "replay" / name; }

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A folder of this test run: a copy of the game's data folder, with the wave file given (a
// fixture's name), and room for replay files.
struct Folder {
  fs::path path;
  explicit Folder(const std::string& waveFixture = "") {
    const std::string name = "kestra-replay-e2e-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    path = fs::temp_directory_path() / name;
    fs::remove_all(path);
    fs::copy(env("KESTRA_ASSETS"), path, fs::copy_options::recursive);
    if (!waveFixture.empty()) fs::copy_file(fixture(waveFixture), path / "a.txt", fs::copy_options::overwrite_existing);
  }
  ~Folder() { fs::remove_all(path); }
  static inline int serial = 0;
};

struct Played {
  int code;
  std::string stderrText;
};

Played replay(const fs::path& file, const Folder& folder, std::vector<std::string> settings = {},
              bool fast = true) {
  settings.insert(settings.end(), {"KESTRA_MESSAGEBOX=stderr", "KESTRA_WINDOWED=1"});
  std::vector<std::string> args = {"--replay", file.string()};
  if (fast) args.push_back("--fast");
  e2e::Program game(env("KESTRA_GAME"), folder.path.string(), settings, args);
  const int code = game.wait(240);
  return {code, game.stderrText()};
}

// The frames a replay file holds.
uint64_t framesOf(const fs::path& file) {
  Reader reader;
  std::string error;
  if (!reader.open(readBytes(file), error)) return 0;
  uint64_t frames = 0;
  Record r;
  while (reader.next(r, error)) frames += r.kind == Kind::Frame;
  return frames;
}

TEST(ReplayE2e, RecordedGamesPlayBackAtFullSpeedWithEveryPictureMatchingTwiceInARow) {
  struct Case {
    const char* replay;
    const char* waveFile;  // empty: the shipped one
  } cases[] = {
      {"waves.replay", ""},          // shots, hits and the advance through the first waves
      {"game_over.replay", "game_over_a.txt"},  // every life lost, and the game-over frames to the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replay);
    Folder folder(c.waveFile);
    const uint64_t frames = framesOf(fixture(c.replay));
    ASSERT_GT(frames, 1000u);
    // One picture in each check interval of 60 frames is checked.
    const std::string played = "played to its end: " + std::to_string(frames) + " frames, " +
                               std::to_string(frames / 60) + " pictures checked";
    for (int round = 0; round < 2; ++round) {
      Played run = replay(fixture(c.replay), folder);
      EXPECT_EQ(run.code, 0) << run.stderrText;
      EXPECT_NE(run.stderrText.find(played), std::string::npos) << run.stderrText;
    }
  }
}

// The first frames of the waves fixture, as a file cut short there, and the span of time they
// were recorded over (ms).
uint32_t firstFrames(const fs::path& out, uint64_t count) {
  Reader reader;
  std::string error;
  EXPECT_TRUE(reader.open(readBytes(fixture("waves.replay")), error)) << error;
  Writer writer(reader.header().version);
  Record r;
  uint64_t frames = 0;
  bool ticked = false;
  uint32_t first = 0, last = 0;
  while (frames < count && reader.next(r, error) && r.kind != Kind::End) {
    frames += r.kind == Kind::Frame;
    if (r.kind == Kind::Tick) {
      if (!ticked) first = r.value;
      ticked = true;
      last = r.value;
    }
    writer.add(r);
  }
  writeBytes(out, writer.bytes(reader.header(), false));
  return last - first;
}

TEST(ReplayE2e, APlaybackKeepsTheRecordedPace) {
  Folder folder;
  const fs::path file = folder.path / "first.replay";
  const uint32_t span = firstFrames(file, 360);
  ASSERT_GT(span, 5000u);
  // Presenting does not wait for the display: only the recorded times hold the game back.
  const auto start = std::chrono::steady_clock::now();
  Played run = replay(file, folder, {"KESTRA_PRESENT_WAIT=0"}, false);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.code, 4) << run.stderrText;
  EXPECT_NE(run.stderrText.find("The recording ends at frame 361"), std::string::npos) << run.stderrText;
  EXPECT_GE(seconds, span / 1000.0) << "recorded over " << span << " ms";
}

// The recording with the mouse read of one frame steered the other way.
void changeMouseRead(const fs::path& from, const fs::path& to, uint64_t frame) {
  Reader reader;
  std::string error;
  ASSERT_TRUE(reader.open(readBytes(from), error)) << error;
  Writer writer(reader.header().version);
  Record r;
  uint64_t frames = 0;
  bool changed = false;
  while (reader.next(r, error) && r.kind != Kind::End) {
    if (r.kind == Kind::Frame) ++frames;
    if (!changed && frames + 1 == frame && r.kind == Kind::Device && r.value == uint32_t(1)) {
      int32_t dx;
      std::memcpy(&dx, r.state.data(), 4);
      dx = dx > 0 ? -1 : 1;
      std::memcpy(r.state.data(), &dx, 4);
      changed = true;
    }
    writer.add(r);
  }
  ASSERT_TRUE(changed);
  writeBytes(to, writer.bytes(reader.header(), true));
}

TEST(ReplayE2e, AChangedInputStopsThePlaybackNamingTheFirstFrameThatDiffers) {
  // The mouse read of frame 300 steers the other way.
  Folder folder;
  ASSERT_NO_FATAL_FAILURE(changeMouseRead(fixture("waves.replay"), folder.path / "changed.replay", 300));
  Played run = replay(folder.path / "changed.replay", folder);
  EXPECT_EQ(run.code, 3) << run.stderrText;
  EXPECT_NE(run.stderrText.find("The replay differs at frame 300: its picture is not the recorded one. Pictures "
                                "are checked every 60 frames; frame 240's matched."),
            std::string::npos)
      << run.stderrText;
}

TEST(ReplayE2e, AFileForOtherDataAnotherVersionOrDamagedEndsWithAClearMessage) {
  const std::vector<uint8_t> good = readBytes(fixture("waves.replay"));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* otherWaveFile;
    int code;
    const char* message;
  };
  std::vector<uint8_t> otherVersion = good, cut(good.begin(), good.begin() + ptrdiff_t(good.size() * 2 / 3)),
                       garbage(good.size(), 0x5A), badStream = good;
  otherVersion[14] = 9;  // the version after the 14 bytes of the magic
  for (size_t i = good.size() / 2; i < good.size(); i += 7) badStream[i] ^= 0xA5;
  Case cases[] = {
      {"other data", good, "game_over_a.txt", 2, "it was recorded with other game data (a.txt differs)"},
      {"another version", otherVersion, "", 2, "it was made by another version of the game (replay format 9"},
      {"garbage", garbage, "", 2, "it is not a replay file"},
      {"cut short", cut, "", -2, "at frame "},
      {"damaged stream", badStream, "", -2, "at frame "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder(c.otherWaveFile);
    writeBytes(folder.path / "case.replay", c.bytes);
    Played run = replay(folder.path / "case.replay", folder);
    // A file cut short or damaged midway ends where it does: as refused (2), as differing (3)
    // or as a recording that ends before the game (4), never with a crash.
    if (c.code > 0) {
      EXPECT_EQ(run.code, c.code) << run.stderrText;
    } else {
      EXPECT_TRUE(run.code >= 2 && run.code <= 4) << run.code << run.stderrText;
    }
    EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find("Kestra replay: The re"), std::string::npos) << run.stderrText;
  }
}

// ---- another renderer ----

// Mesa's two software renderers here: their renderer strings differ, and so do their pictures
// in a few edge pixels, as another machine's driver would.
const char* const kRenderers[] = {"llvmpipe", "softpipe"};

// A game of frames frames played by the scripted chaser, recorded into file on the renderer.
void recordOn(const char* renderer, const Folder& folder, const fs::path& file, int frames) {
  e2e::Program player(env("KESTRA_SCRIPTED_PLAYER"), folder.path.string(),
                      {"KESTRA_MESSAGEBOX=stderr", "KESTRA_WINDOWED=1", std::string("GALLIUM_DRIVER=") + renderer},
                      {"--player", "chase", "--frames", std::to_string(frames), "--record", file.string()});
  ASSERT_EQ(player.wait(240), 0) << player.stderrText();
}

// A recording made on one renderer plays to its end on the other, its drawing checked in every
// interval where its pictures cannot be; the same recording with one mouse read changed stops
// within the interval of the change, on either renderer.
TEST(ReplayE2e, ARecordingPlaysOnAnotherRendererWithWhatTheGameDrewChecked) {
  constexpr int kFrames = 200;
  constexpr uint64_t kChangedFrame = 90;
  for (const char* recordedOn : kRenderers) {
    SCOPED_TRACE(std::string("recorded on ") + recordedOn);
    Folder folder;
    const fs::path file = folder.path / "game.replay", changed = folder.path / "changed.replay";
    recordOn(recordedOn, folder, file, kFrames);
    const uint64_t frames = framesOf(file);
    ASSERT_GE(frames, uint64_t(kFrames));
    ASSERT_NO_FATAL_FAILURE(changeMouseRead(file, changed, kChangedFrame));
    for (const char* playedOn : kRenderers) {
      SCOPED_TRACE(std::string("played on ") + playedOn);
      const bool same = std::strcmp(recordedOn, playedOn) == 0;
      const std::vector<std::string> settings = {std::string("GALLIUM_DRIVER=") + playedOn};
      Played run = replay(file, folder, settings);
      EXPECT_EQ(run.code, 0) << run.stderrText;
      const std::string checks = std::to_string(frames / 60);
      const std::string played = "played to its end: " + std::to_string(frames) + " frames, " +
                                 (same ? checks : "0") + " pictures checked, " + checks + " drawing checks";
      EXPECT_NE(run.stderrText.find(played), std::string::npos) << run.stderrText;
      const std::string notCompared = "the pictures are not compared; what the game draws is checked instead";
      EXPECT_EQ(run.stderrText.find(notCompared) != std::string::npos, !same) << run.stderrText;

      Played wrong = replay(changed, folder, settings);
      EXPECT_EQ(wrong.code, 3) << wrong.stderrText;
      EXPECT_NE(wrong.stderrText.find("The replay differs at frame 120: the game drew something else than the "
                                      "recording in frames 61 to 120."),
                std::string::npos)
          << wrong.stderrText;
    }
  }
}

// A recording of format 2 holds no drawing checks: on another renderer only its reads are
// checked, and it plays to its end (here, the end of the first 130 frames of the fixture, past
// two intervals' checks).
TEST(ReplayE2e, AnEarlierRecordingPlaysOnAnotherRendererWithItsReadsChecked) {
  Folder folder;
  const fs::path file = folder.path / "first.replay";
  firstFrames(file, 130);
  Played run = replay(file, folder, {"GALLIUM_DRIVER=softpipe"});
  EXPECT_EQ(run.code, 4) << run.stderrText;
  EXPECT_NE(run.stderrText.find("The recording ends at frame 131"), std::string::npos) << run.stderrText;
  EXPECT_NE(run.stderrText.find("only what the game reads is checked (a recording of format 2 holds no drawing "
                                "checks)"),
            std::string::npos)
      << run.stderrText;
}

// ---- real input ----

bool frameShown(uint32_t band) {
  e2e::Screenshot s = e2e::grabScreen();
  return s.width >= 800 && s.at(50, 300) == band && s.at(750, 300) == band;
}

// White pixels of the word in the middle of the screen.
int whiteInTheMiddle(const e2e::Screenshot& s) {
  int n = 0;
  if (s.width < 800) return 0;
  for (int y = 250; y < 350; ++y)
    for (int x = 250; x < 550; ++x) n += s.at(x, y) == 0xFFFFFF;
  return n;
}

// Escape during a playback at the recorded pace stops it at once.
TEST(RealInput, EscapeStopsAPlayback) {
  Folder folder;
  e2e::Program game(env("KESTRA_GAME"), folder.path.string(), {"KESTRA_MESSAGEBOX=stderr"},
                    {"--replay", fixture("waves.replay").string()});
  ASSERT_TRUE(e2e::eventually(20, [] { return frameShown(0x000028); }))
      << e2e::describeDisplay() << "\n" << game.describe() << game.stderrText();
  ASSERT_TRUE(e2e::xdotool("key Escape"));
  // The whole recording takes far longer than this at its pace.
  EXPECT_EQ(game.wait(5), 0) << game.describe() << game.stderrText();
  EXPECT_NE(game.stderrText().find("kestra: replay stopped by the player at frame "), std::string::npos)
      << game.stderrText();
}

class RealGame : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = folder_.path / "real.replay";
    game_ = std::make_unique<e2e::Program>(
        env("KESTRA_GAME"), folder_.path.string(),
        std::vector<std::string>{"KESTRA_MESSAGEBOX=stderr", "KESTRA_RECORD=" + record_.string()});
    ASSERT_TRUE(e2e::eventually(20, [] { return frameShown(0x000028); }))
        << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
  }
  // Escape ends the game, whose recording then plays back to its end.
  void endAndReplay() {
    ASSERT_TRUE(e2e::xdotool("key Escape"));
    ASSERT_EQ(game_->wait(20), 0) << game_->stderrText();
    EXPECT_NE(game_->stderrText().find("kestra: recorded "), std::string::npos) << game_->stderrText();
    Played run = replay(record_, folder_);
    EXPECT_EQ(run.code, 0) << run.stderrText;
    EXPECT_NE(run.stderrText.find("played to its end"), std::string::npos) << run.stderrText;
  }
  Folder folder_;
  fs::path record_;
  std::unique_ptr<e2e::Program> game_;
};

TEST_F(RealGame, SteeredAndFiredWithTheMouseIsRecordedAndReplaysIdentically) {
  for (int i = 0; i < 20; ++i) e2e::xdotool("mousemove_relative -- 4 0");
  ASSERT_TRUE(e2e::xdotool("mousedown 1"));
  // A bolt flies up the playfield.
  EXPECT_TRUE(e2e::eventually(5, [] {
    e2e::Screenshot s = e2e::grabScreen();
    for (int y = 300; y < 540; ++y)
      for (int x = 100; x < 700; ++x)
        if (s.at(x, y) != 0 && s.at(x, y) != 0xFFFFFF) return true;
    return false;
  }));
  for (int i = 0; i < 20; ++i) e2e::xdotool("mousemove_relative -- -4 0");
  e2e::xdotool("mouseup 1");
  endAndReplay();
}

TEST_F(RealGame, PPausesWithPausedShownAndResumesAndThePausedGameReplays) {
  ASSERT_TRUE(e2e::xdotool("key p"));
  // The last picture, dimmed (the bands at half their blue), with the word over it.
  ASSERT_TRUE(e2e::eventually(10, [] { return frameShown(0x000014) && whiteInTheMiddle(e2e::grabScreen()) > 200; }));
  e2e::Screenshot paused = e2e::grabScreen();
  paused.savePpm("replay_e2e_paused.ppm");
  // The game stands still: the mouse steers nothing, the stars stay where they are.
  for (int i = 0; i < 10; ++i) e2e::xdotool("mousemove_relative -- 4 0");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e2e::grabScreen().pixels, paused.pixels) << "look " << i;
  ASSERT_TRUE(e2e::xdotool("key Pause"));
  ASSERT_TRUE(e2e::eventually(10, [] { return frameShown(0x000028) && whiteInTheMiddle(e2e::grabScreen()) < 50; }));
  e2e::grabScreen().savePpm("replay_e2e_resumed.ppm");
  endAndReplay();
}

}  // namespace
