// The layer's DirectMusic objects, as the other files of the area see them.
#pragma once

#include <dmusici.h>

#include <SDL_rwops.h>

#include <atomic>
#include <memory>
#include <vector>

#include "kestra/com_object.h"
#include "kestra/dmusic_layer.h"

namespace kestra {

// A segment's sound in the mixing format (interleaved 16-bit samples), shared by the segment
// and the performance playing it: decoded into memory, or, when its file already holds the
// mixing format (as the game's music does), read from the file as it plays, so that the music
// is not held in memory whole.
class SoundData {
 public:
  explicit SoundData(std::vector<int16_t> samples) : samples_(std::move(samples)) {}
  // The frames of a file's data at dataAt; the descriptor is the sound's from here on.
  SoundData(int file, int64_t dataAt, size_t frames);
  ~SoundData();
  SoundData(const SoundData&) = delete;
  SoundData& operator=(const SoundData&) = delete;

  size_t frames() const { return file_ >= 0 ? frames_ : samples_.size() / kMixChannels; }
  // Copies count frames from frame first on into out; false when the file no longer holds
  // them (it was cut while it played).
  bool read(size_t first, size_t count, int16_t* out) const;

 private:
  std::vector<int16_t> samples_;
  int file_ = -1;
  int64_t dataAt_ = 0;
  size_t frames_ = 0;
};
using Sound = std::shared_ptr<const SoundData>;

class Segment final : public ComObject<IDirectMusicSegment8, IID_IDirectMusicSegment8> {
 public:
  explicit Segment(Sound sound) : sound_(std::move(sound)) {}

  HRESULT SetRepeats(DWORD repeats) override;
  HRESULT GetRepeats(DWORD* repeats) override;
  HRESULT Download(IUnknown* audioPath) override;

  const Sound& sound() const { return sound_; }
  // True once the segment was downloaded to the performance with this id.
  bool downloadedTo(uint64_t performance) const { return downloadedTo_ == performance; }

 private:
  Sound sound_;
  std::atomic<DWORD> repeats_{0};
  std::atomic<uint64_t> downloadedTo_{0};
};

// The id of a performance object (0 for anything that is not one), and whether it has its
// audio device open.
uint64_t performanceId(IUnknown* object, bool* hasAudio);

// Reads a WAV stream as readWave reads a file's bytes; the stream stays open.
HRESULT readWave(SDL_RWops* source, std::vector<int16_t>& samples);

// Where the frames of a WAV stream lie when its data is already in the mixing format (plain
// 16-bit PCM, two channels, at the mixing rate, frames of four bytes) and readWave would give
// them unchanged: false for any other stream (readWave decodes those).
bool mixingFormatData(SDL_RWops* source, int64_t& dataAt, size_t& frames);

IUnknown* createLoader();
IUnknown* createPerformance();
IUnknown* createSegment();

}  // namespace kestra
