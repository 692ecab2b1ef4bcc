// The segment: a sound, its repeat count, and the performance it was downloaded to.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dmusic_objects.h"

namespace kestra {
namespace {

constexpr size_t kFrameBytes = kMixChannels * sizeof(int16_t);

}  // namespace

SoundData::SoundData(int file, int64_t dataAt, size_t frames) : file_(file), dataAt_(dataAt), frames_(frames) {
  // The first pass then plays from the page cache, not from the disk on the audio thread.
  posix_fadvise(file_, off_t(dataAt_), off_t(frames_ * kFrameBytes), POSIX_FADV_WILLNEED);
}

SoundData::~SoundData() {
  if (file_ >= 0) close(file_);
}

bool SoundData::read(size_t first, size_t count, int16_t* out) const {
  if (first > frames() || count > frames() - first) return false;
  if (file_ < 0) {
    if (count > 0) std::memcpy(out, samples_.data() + first * kMixChannels, count * kFrameBytes);
    return true;
  }
  auto* bytes = reinterpret_cast<char*>(out);
  size_t want = count * kFrameBytes;
  off_t at = off_t(dataAt_ + int64_t(first * kFrameBytes));
  while (want > 0) {
    const ssize_t got = pread(file_, bytes, want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got, at += got, want -= size_t(got);
  }
  return true;
}

HRESULT Segment::SetRepeats(DWORD repeats) {
  repeats_ = repeats;
  return S_OK;
}

HRESULT Segment::GetRepeats(DWORD* repeats) {
  if (!repeats) return E_POINTER;
  *repeats = repeats_;
  return S_OK;
}

HRESULT Segment::Download(IUnknown* audioPath) {
  if (!audioPath) return E_POINTER;
  bool hasAudio = false;
  uint64_t id = performanceId(audioPath, &hasAudio);
  if (id == 0) return E_INVALIDARG;
  // Without an audio device there is nothing to download to.
  if (!hasAudio) return E_FAIL;
  downloadedTo_ = id;
  return S_OK;
}

IUnknown* createSegment() {
  return static_cast<IDirectMusicSegment8*>(new Segment(std::make_shared<const SoundData>(std::vector<int16_t>())));
}

}  // namespace kestra
