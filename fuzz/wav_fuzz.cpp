// Any bytes as a WAV file: the reader makes a segment's sound or fails, never reads outside the
// bytes, never holds more than ten minutes of sound, and agrees with SDL's loader decoding the
// whole file at once: whatever the reader takes, SDL decodes, to as many frames as the reader
// converted; whatever SDL decodes to a length the reader takes (within the rates, channels and
// length a segment holds), the reader takes, unless one of the file's chunks runs past its end.
// And a file the loader would play from itself (already in the mixing format) gives exactly the
// frames the reader decodes.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <kestra/dmusic_layer.h>

#include "dmusic_objects.h"

namespace {

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// True when every chunk after the RIFF header lies inside the bytes (the reader's own rule,
// stricter than SDL's, which decodes what there is of a cut data chunk).
bool chunksFit(const uint8_t* data, size_t size) {
  if (size < 12) return false;
  size_t at = 12;
  for (int chunks = 0; at + 8 <= size; ++chunks) {
    const uint32_t length = le32(data + at + 4);
    if (chunks == 10000 || length > size - at - 8) return false;
    at += 8 + size_t(length) + (length & 1);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<int16_t> samples;
  const HRESULT hr = kestra::readWave(data, size, samples);
  if (FAILED(hr) && !samples.empty()) std::abort();
  if (samples.size() % kestra::kMixChannels != 0 || samples.size() / 2 > kestra::kMaxSegmentFrames) std::abort();

  SDL_RWops* stream = SDL_RWFromConstMem(data, int(size));
  int64_t dataAt = 0;
  size_t fileFrames = 0;
  if (stream && kestra::mixingFormatData(stream, dataAt, fileFrames)) {
    const size_t bytes = fileFrames * kestra::kMixChannels * sizeof(int16_t);
    if (FAILED(hr) || samples.size() != fileFrames * kestra::kMixChannels || dataAt < 0 || size_t(dataAt) + bytes > size ||
        std::memcmp(samples.data(), data + dataAt, bytes) != 0)
      std::abort();
  }
  if (stream) SDL_RWclose(stream);

  // SDL allocates a chunk's claimed length before reading it: the comparison needs chunks that fit.
  if (!chunksFit(data, size)) {
    if (SUCCEEDED(hr)) std::abort();
    return 0;
  }
  SDL_AudioSpec spec;
  Uint8* sound = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(data, int(size)), 1, &spec, &sound, &length)) {
    if (SUCCEEDED(hr)) std::abort();
    return 0;
  }
  SDL_FreeWAV(sound);
  const uint64_t frames = length / (SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels);
  const uint64_t converted = spec.freq > 0 ? frames * kestra::kMixRate / uint64_t(spec.freq) : 0;
  const bool takes = spec.freq >= 1000 && spec.freq <= 384000 && spec.channels >= 1 && spec.channels <= 8 &&
                     converted >= 1 && converted <= kestra::kMaxSegmentFrames;
  if (takes != SUCCEEDED(hr)) std::abort();
  // At a rate whose pieces make no whole number of mixing-rate frames, a frame may be lost
  // where one large piece meets the next.
  const uint64_t got = samples.size() / 2;
  if (takes && (got > converted || got + 1 + converted / 65536 < converted)) std::abort();
  return 0;
}
