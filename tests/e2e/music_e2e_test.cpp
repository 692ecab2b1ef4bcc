// The game's music as a player hears it: the game as built, under an X server, its audio
// written by SDL's disk driver into a file that the tests read.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/x11_driver.h"
#include "support/audio_capture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 22050;  // the performance's mixing rate: samples in the file are stereo

using e2e::env;

// The size of the last screen read (0 x 0 when the display could not be read), for the failure
// messages.
std::string screenRead = "none";

// The game's frame is on the screen: the two side bands.
bool frameShown() {
  e2e::Screenshot s = e2e::grabScreen();
  screenRead = std::to_string(s.width) + " x " + std::to_string(s.height);
  return s.width >= 800 && s.height >= 600 && s.at(50, 300) == 0x000028 && s.at(750, 300) == 0x000028;
}

// The ship's explosion: orange pixels near the bottom of the playfield.
bool explosionShown() {
  e2e::Screenshot s = e2e::grabScreen();
  int n = 0;
  for (int y = 520; y < 600 && s.height >= 600; ++y)
    for (int x = 100; x < 700; ++x) {
      uint32_t c = s.at(x, y);
      n += ((c >> 16) & 0xFF) > 180 && ((c >> 8) & 0xFF) > 60 && ((c >> 8) & 0xFF) < 220 && (c & 0xFF) < 120;
    }
  return n > 40;
}

// How many samples from start on repeat loop exactly (wrapping at its end).
size_t loopedSamples(const std::vector<int16_t>& out, size_t start, const std::vector<int16_t>& loop) {
  size_t i = 0;
  while (start + i < out.size() && out[start + i] == loop[i % loop.size()]) ++i;
  return i;
}

// A folder of this run's own, so that runs of other builds beside it touch none of its files.
fs::path freshFolder() {
  std::string pattern = (fs::temp_directory_path() / "kestra-music-e2e-XXXXXX").string();
  return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

class MusicE2e : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.empty()); }
  void TearDown() override {
    game_.reset();
    if (!root_.empty()) fs::remove_all(root_);
  }
  // Starts the game in folder; later settings win over the disk driver's.
  void start(const std::string& folder, const std::vector<std::string>& settings) {
    std::vector<std::string> all = {"KESTRA_MESSAGEBOX=stderr", "SDL_AUDIODRIVER=disk",
                                    "SDL_DISKAUDIOFILE=" + audio_.string()};
    all.insert(all.end(), settings.begin(), settings.end());
    game_ = std::make_unique<e2e::Program>(env("KESTRA_GAME"), folder, all);
  }
  // A Windows folder whose music is the samples.
  std::string windowsFolder(const std::vector<int16_t>& samples) {
    fs::create_directories(root_ / "Windows" / "wav");
    std::ofstream(root_ / "Windows" / "wav" / "kestra_1.wav", std::ios::binary) << test::waveBytes(kRate, 2, samples);
    return (root_ / "Windows").string();
  }
  std::vector<int16_t> played() const { return test::readSamples(audio_); }
  size_t playedSamples() const {
    std::error_code error;
    auto bytes = fs::file_size(audio_, error);
    return error ? 0 : size_t(bytes / 2);
  }
  // Waits until the game's frame is on the screen or the game has ended; true for the frame.
  // audioAtFrame: the samples played when the frame was seen, read before the screenshot.
  bool frameSeen(size_t* audioAtFrame = nullptr) {
    bool seen = false;
    e2e::eventually(60, [&] {
      size_t audio = playedSamples();
      seen = frameShown();
      if (seen && audioAtFrame) *audioAtFrame = audio;
      return seen || !game_->running();
    });
    return seen;
  }

  fs::path root_ = freshFolder();
  fs::path audio_ = root_ / "played.raw";
  std::unique_ptr<e2e::Program> game_;
};

TEST_F(MusicE2e, TheMusicStartsRightBeforeTheFirstFrameAndLoopsSampleExactly) {
  // A loop of a quarter second whose every sample is distinct.
  std::vector<int16_t> loop = test::rampLoop(5513);
  start(env("KESTRA_ASSETS"), {"WINDIR=" + windowsFolder(loop)});
  size_t atFirstFrame = 0;
  ASSERT_TRUE(frameSeen(&atFirstFrame)) << "screen read: " << screenRead << "\n" << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
  // Several passes of the loop, then Escape.
  ASSERT_TRUE(e2e::eventually(30, [&] {
    std::vector<int16_t> s = played();
    return s.size() > test::firstSound(s) + 8 * loop.size();
  }));
  ASSERT_TRUE(e2e::xdotool("key Escape"));
  EXPECT_EQ(game_->wait(10), 0) << game_->stderrText();

  std::vector<int16_t> out = played();
  size_t start = test::firstSound(out);
  // The device opens at start-up and is silent through the second's pause: the music
  // starts with play, after it, and had played for a few seconds at most when the frame
  // was first seen.
  EXPECT_GT(start, size_t(kRate / 4) * 2);
  EXPECT_LT(atFirstFrame, start + size_t(4 * kRate) * 2);
  // From its first sample on, the file's samples over and over, until the shutdown stops it.
  size_t looped = loopedSamples(out, start, loop);
  EXPECT_GE(looped, 8 * loop.size());
  EXPECT_EQ(test::firstSound(out, start + looped), out.size()) << "sound after the loop broke off";
}

TEST_F(MusicE2e, TheMusicGoesOnThroughTheGameOverCountdown) {
  // The game's own folder and music (found through the data folder: no WINDIR), with the
  // hostile first wave of the game-over run: the ship is rammed at its start and at the
  // right edge, then 500 frames of "game over" and the program ends by itself.
  fs::path folder = root_ / "game";
  fs::copy(env("KESTRA_ASSETS"), folder, fs::copy_options::recursive);
  std::ofstream(folder / "a.txt") << "1100 3 1 1 1 6 1 2 1 1 1 1 6 1 2 \n";
  std::vector<int16_t> music = test::readSamples(folder / "wav" / "kestra_1.wav", 44);
  start(folder.string(), {});
  ASSERT_TRUE(frameSeen()) << "screen read: " << screenRead << "\n" << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
  // The two divers at x 50 take two lives; then to the right edge for the rest, steering right
  // until the game has ended by itself.
  ASSERT_TRUE(e2e::eventually(30, explosionShown));
  ASSERT_TRUE(e2e::eventually(120, [&] {
    if (!game_->running()) return true;
    e2e::xdotool("mousemove_relative -- 5 0");
    return false;
  }));
  ASSERT_EQ(game_->wait(1), 0) << game_->stderrText();

  std::vector<int16_t> out = played();
  size_t start = test::firstSound(out);
  ASSERT_LT(start, out.size());
  size_t looped = loopedSamples(out, start, music);
  // The music played unchanged to within two device buffers (1024 frames each) of the end.
  EXPECT_GE(start + looped + 2 * 1024 * 2, out.size());
  EXPECT_GT(looped, size_t(5 * kRate) * 2);
}

TEST_F(MusicE2e, AMissingMusicFileShowsTheBoxAndEndsWithoutAFrame) {
  fs::create_directories(root_ / "Windows");  // empty
  start(env("KESTRA_ASSETS"), {"WINDIR=" + (root_ / "Windows").string()});
  bool sawFrame = false;
  EXPECT_TRUE(e2e::eventually(20, [&] {
    sawFrame = sawFrame || frameShown();
    return !game_->running();
  }));
  EXPECT_EQ(game_->wait(1), 0);
  EXPECT_FALSE(sawFrame);
  std::string errors = game_->stderrText();
  const std::string box = "DirectMusic Tutorial: Media not found, sample will now quit\n";
  size_t first = errors.find(box);
  ASSERT_NE(first, std::string::npos) << errors;
  EXPECT_EQ(errors.find(box, first + 1), std::string::npos) << errors;
  EXPECT_EQ(test::firstSound(played()), played().size());  // not a sound
}

TEST_F(MusicE2e, WithoutAnAudioDeviceTheGameRunsSilentAndSaysSoOnce) {
  // A driver SDL does not have, and ALSA asked for a card no machine has: ALSA's own error
  // lines stay off the terminal.
  const std::vector<std::vector<std::string>> cases = {
      {"SDL_AUDIODRIVER=no-such-driver"},
      {"SDL_AUDIODRIVER=alsa", "ALSA_CARD=KestraNoSuchCard"},
  };
  for (const std::vector<std::string>& settings : cases) {
    SCOPED_TRACE(settings[0]);
    start(env("KESTRA_ASSETS"), settings);
    ASSERT_TRUE(frameSeen()) << "screen read: " << screenRead << "\n" << e2e::describeDisplay() << "\n" << game_->describe() << game_->stderrText();
    ASSERT_TRUE(e2e::xdotool("key Escape"));
    EXPECT_EQ(game_->wait(10), 0) << game_->stderrText();
    const std::string errors = game_->stderrText();
    if (errors.empty() && settings[0] == "SDL_AUDIODRIVER=alsa") {
      std::cout << "ALSA opened a device here: nothing to say\n";
      continue;
    }
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.rfind("kestra: no sound device", 0), 0u) << errors;
    EXPECT_NE(errors.find("; the game plays without sound\n"), std::string::npos) << errors;
  }
}

}  // namespace
