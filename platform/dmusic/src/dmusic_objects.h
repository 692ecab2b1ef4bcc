// The layer's DirectMusic objects, as the other files of the area see them.
#pragma once

#include <dmusici.h>

#include <SDL_rwops.h>

#include <atomic>
#include <memory>
#include <vector>

#include "kestra/com_object.h"

namespace kestra {

// Interleaved mixing-format samples, shared by a segment and the performance playing it.
using Sound = std::shared_ptr<const std::vector<int16_t>>;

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

IUnknown* createLoader();
IUnknown* createPerformance();
IUnknown* createSegment();

}  // namespace kestra
