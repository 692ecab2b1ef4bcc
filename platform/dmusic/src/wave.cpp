// WAV files as segment sound: SDL decodes every PCM layout it knows and converts it to the
// mixing format.
#include <SDL.h>

#include <cstring>

#include "dmusic_objects.h"
#include "kestra/dmusic_layer.h"
#include <dmusici.h>

namespace kestra {
namespace {

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// SDL gives up on a file of more chunks than this; walking them all through a file's stream
// costs a read each, so a hostile file of millions of empty chunks is refused at this count.
constexpr int kMaxChunks = 10000;

// True when the stream is a RIFF WAVE whose chunks (fmt and data among them) all lie inside
// it. SDL allocates a chunk's claimed length before reading it, so a lying header must not
// reach it. Leaves the stream at its start.
bool chunksFit(SDL_RWops* source) {
  Sint64 size = SDL_RWsize(source);
  uint8_t header[12];
  if (size < 12 || SDL_RWseek(source, 0, RW_SEEK_SET) != 0 || SDL_RWread(source, header, sizeof header, 1) != 1)
    return false;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return false;
  bool format = false, sound = false;
  Sint64 at = 12;
  for (int chunks = 0; at + 8 <= size; ++chunks) {
    if (chunks == kMaxChunks) return false;
    uint8_t chunk[8];
    if (SDL_RWseek(source, at, RW_SEEK_SET) != at || SDL_RWread(source, chunk, sizeof chunk, 1) != 1) return false;
    uint32_t length = le32(chunk + 4);
    if (length > size - at - 8) return false;
    format |= std::memcmp(chunk, "fmt ", 4) == 0;
    sound |= std::memcmp(chunk, "data", 4) == 0;
    at += 8 + Sint64(length) + (length & 1);
  }
  return format && sound && SDL_RWseek(source, 0, RW_SEEK_SET) == 0;
}

// Converts decoded sound to the mixing format; false when it would be too long, or holds no
// whole frame before or after the conversion. SDL's audio converter takes the whole sound at
// once (its audio stream drops the last few hundred frames when it resamples).
bool convert(const SDL_AudioSpec& spec, const uint8_t* sound, uint32_t length, std::vector<int16_t>& samples) {
  size_t frameBytes = size_t(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
  size_t frames = length / frameBytes;
  if (frames == 0) return false;
  // The converted length, before anything is allocated for it.
  if (double(frames) * kMixRate / spec.freq > double(kMaxSegmentFrames)) return false;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, kMixChannels, kMixRate) < 0)
    return false;
  if (!cvt.needed) {
    // Already the mixing format: one copy of whole frames, without a buffer between.
    const auto* first = reinterpret_cast<const int16_t*>(sound);
    samples.assign(first, first + frames * kMixChannels);
    return true;
  }
  cvt.len = int(frames * frameBytes);
  std::vector<uint8_t> buffer(size_t(cvt.len) * size_t(cvt.len_mult));
  std::memcpy(buffer.data(), sound, size_t(cvt.len));
  cvt.buf = buffer.data();
  if (SDL_ConvertAudio(&cvt) != 0) return false;
  // A sound shorter than one frame at the mixing rate comes out empty.
  size_t count = size_t(cvt.len_cvt) / (sizeof(int16_t) * kMixChannels) * kMixChannels;
  if (count == 0) return false;
  samples.resize(count);
  std::memcpy(samples.data(), buffer.data(), count * sizeof(int16_t));
  return true;
}

}  // namespace

HRESULT readWave(SDL_RWops* source, std::vector<int16_t>& samples) {
  samples.clear();
  if (!source || !chunksFit(source)) return DMUS_E_LOADER_FAILEDCREATE;
  SDL_AudioSpec spec;
  Uint8* sound = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV_RW(source, 0, &spec, &sound, &length)) return DMUS_E_LOADER_FAILEDCREATE;
  // Rates below 1 kHz or above 384 kHz and more than eight channels are no music file.
  bool ok = spec.freq >= 1000 && spec.freq <= 384000 && spec.channels >= 1 && spec.channels <= 8 &&
            convert(spec, sound, length, samples);
  SDL_FreeWAV(sound);
  if (!ok) samples.clear();
  return ok ? S_OK : DMUS_E_LOADER_FAILEDCREATE;
}

HRESULT readWave(const uint8_t* data, size_t size, std::vector<int16_t>& samples) {
  samples.clear();
  if (!data || size > size_t(INT32_MAX)) return DMUS_E_LOADER_FAILEDCREATE;
  SDL_RWops* source = SDL_RWFromConstMem(data, int(size));
  if (!source) return DMUS_E_LOADER_FAILEDCREATE;
  HRESULT hr = readWave(source, samples);
  SDL_RWclose(source);
  return hr;
}

}  // namespace kestra
