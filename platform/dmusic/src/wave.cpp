// WAV files as segment sound. SDL's loader decodes every layout it knows (PCM, float, A-law,
// mu-law, IMA and MS ADPCM), but only a whole file at once, and a compressed one grows about four
// times as it decodes. So the file's length in frames is read from its header first and a sound
// longer than a segment holds is refused before anything is decoded; then the data is handed to
// SDL's loader a piece at a time (whole ADPCM blocks or sample frames, each piece a small WAV
// file of its own with the file's fmt chunk) and each decoded piece goes through an audio stream
// into the mixing format. What stays is the mixing-format copy and one piece.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "dmusic_objects.h"
#include "kestra/dmusic_layer.h"
#include <dmusici.h>

namespace kestra {
namespace {

uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// SDL gives up on a file of more chunks than this; walking them all through a file's stream
// costs a read each, so a hostile file of millions of empty chunks is refused at this count.
constexpr int kMaxChunks = 10000;
// SDL reads no more of a fmt chunk than this (the longest MS ADPCM coefficient table).
constexpr uint32_t kMaxFormatBytes = 1046;
// About this many bytes of the file are decoded at a time.
constexpr uint32_t kPieceBytes = 64 * 1024;

enum Encoding : uint32_t { kPcm = 1, kMsAdpcm = 2, kFloat = 3, kALaw = 6, kMuLaw = 7, kImaAdpcm = 0x11, kExtensible = 0xFFFE };

// The chunks SDL's loader takes: the first fmt chunk (before the data), the first data chunk,
// both found among the chunks the RIFF length covers.
struct WaveLayout {
  std::vector<uint8_t> format;  // the fmt chunk's bytes, as many as SDL reads
  Sint64 dataAt = 0;
  uint32_t dataLength = 0;
};

// The layout of a RIFF WAVE stream whose chunks all lie inside it (SDL allocates a chunk's
// claimed length before reading it, so a lying header must not reach it); nullopt otherwise.
std::optional<WaveLayout> readLayout(SDL_RWops* source) {
  const Sint64 size = SDL_RWsize(source);
  uint8_t header[12];
  if (size < 12 || SDL_RWseek(source, 0, RW_SEEK_SET) != 0 || SDL_RWread(source, header, sizeof header, 1) != 1)
    return std::nullopt;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return std::nullopt;
  // SDL reads no chunk header at or past the end the RIFF length gives (none when it is 0).
  const uint32_t riffLength = le32(header + 4);
  const Sint64 riffEnd = 8 + Sint64(riffLength ? riffLength : UINT32_MAX);
  WaveLayout layout;
  bool format = false, sound = false;
  Sint64 at = 12;
  for (int chunks = 0; at + 8 <= size; ++chunks) {
    if (chunks == kMaxChunks) return std::nullopt;
    uint8_t chunk[8];
    if (SDL_RWseek(source, at, RW_SEEK_SET) != at || SDL_RWread(source, chunk, sizeof chunk, 1) != 1)
      return std::nullopt;
    const uint32_t length = le32(chunk + 4);
    if (length > size - at - 8) return std::nullopt;
    if (at < riffEnd && !sound && !format && std::memcmp(chunk, "fmt ", 4) == 0) {
      format = true;
      layout.format.resize(std::min(length, kMaxFormatBytes));
      if (!layout.format.empty() && SDL_RWread(source, layout.format.data(), layout.format.size(), 1) != 1)
        return std::nullopt;
    } else if (at < riffEnd && !sound && std::memcmp(chunk, "data", 4) == 0) {
      sound = true;
      layout.dataAt = at + 8;
      layout.dataLength = length;
    }
    at += 8 + Sint64(length) + (length & 1);
  }
  if (!format || !sound) return std::nullopt;
  return layout;
}

// The fields of a fmt chunk that size the decoded sound, read as SDL reads them.
struct WaveFormat {
  uint32_t encoding, channels, rate, blockAlign, bits, samplesPerBlock;
};

std::optional<WaveFormat> readFormat(const std::vector<uint8_t>& fmt) {
  if (fmt.size() < 16) return std::nullopt;
  const uint8_t* f = fmt.data();
  WaveFormat w{le16(f), le16(f + 2), le32(f + 4), le16(f + 12), le16(f + 14), 0};
  const uint32_t extension = fmt.size() >= 18 ? le16(f + 16) : 0;
  if (w.encoding == kExtensible) {
    // The sub-format names the encoding by a GUID whose first two bytes are its tag.
    static const uint8_t suffix[14] = {0, 0, 0, 0, 16, 0, 128, 0, 0, 170, 0, 56, 155, 113};
    if (fmt.size() < 40 || extension < 22 || std::memcmp(f + 26, suffix, sizeof suffix) != 0) return std::nullopt;
    w.encoding = le16(f + 24);
    w.samplesPerBlock = le16(f + 18);
  } else if ((w.encoding == kImaAdpcm && fmt.size() >= 20 && extension >= 2) || (w.encoding == kMsAdpcm && fmt.size() >= 22)) {
    w.samplesPerBlock = le16(f + 18);
  }
  return w;
}

// The number of sample frames SDL decodes from length bytes of data in that format; 0 for a
// format it does not take or a header it refuses.
uint64_t decodedFrames(const WaveFormat& w, uint32_t length) {
  if (w.blockAlign == 0 || w.channels == 0) return 0;
  const uint64_t blocks = length / w.blockAlign;
  switch (w.encoding) {
    case kPcm:
    case kFloat:
    case kALaw:
    case kMuLaw:
      return blocks;
    case kImaAdpcm:
    case kMsAdpcm: {
      // A block header of one or two samples per channel, then 4-bit samples.
      const uint32_t headerBytes = w.channels * (w.encoding == kImaAdpcm ? 4 : 7);
      const uint32_t headerSamples = w.encoding == kImaAdpcm ? 1 : 2;
      if (w.blockAlign < headerBytes) return 0;
      const uint64_t fit = uint64_t(w.blockAlign - headerBytes) * 8 / (4 * w.channels) + headerSamples;
      const uint64_t perBlock = w.samplesPerBlock ? w.samplesPerBlock : fit;
      return perBlock > fit ? 0 : blocks * perBlock;
    }
    default:
      return 0;
  }
}

// A WAV file of the layout's fmt chunk and the data bytes [from, from + length) of the source,
// in buffer (reused from piece to piece).
bool pieceFile(SDL_RWops* source, const WaveLayout& layout, uint32_t from, uint32_t length,
               std::vector<uint8_t>& buffer) {
  const uint32_t fmtLength = uint32_t(layout.format.size());
  const uint32_t fmtPadded = fmtLength + (fmtLength & 1);
  const size_t headerBytes = 12 + 8 + fmtPadded + 8;
  buffer.assign(headerBytes + length, 0);
  uint8_t* p = buffer.data();
  std::memcpy(p, "RIFF", 4);
  put32(p + 4, uint32_t(buffer.size() - 8));
  std::memcpy(p + 8, "WAVEfmt ", 8);
  put32(p + 16, fmtLength);
  if (fmtLength) std::memcpy(p + 20, layout.format.data(), fmtLength);
  std::memcpy(p + 20 + fmtPadded, "data", 4);
  put32(p + 24 + fmtPadded, length);
  const Sint64 at = layout.dataAt + from;
  return SDL_RWseek(source, at, RW_SEEK_SET) == at &&
         (length == 0 || SDL_RWread(source, p + headerBytes, length, 1) == 1);
}

// Moves what the stream has ready to the end of samples; false past limit frames.
bool drain(SDL_AudioStream* stream, std::vector<int16_t>& samples, size_t limit) {
  const int ready = SDL_AudioStreamAvailable(stream);
  if (ready <= 0) return ready == 0;
  const size_t had = samples.size();
  samples.resize(had + size_t(ready) / sizeof(int16_t));
  const int got = SDL_AudioStreamGet(stream, samples.data() + had, ready);
  if (got < 0) return false;
  samples.resize(had + size_t(got) / sizeof(int16_t));
  return samples.size() / kMixChannels <= limit;
}

// SDL's audio stream resamples each piece put into it on its own: it gives the whole number of
// output frames the piece makes and starts the next piece at output time 0. So pieces are put
// in units whose frames make a whole number of output frames (the phase carries on exactly), and
// each unit is larger than the input the resampler keeps back for its filter (else the stream
// cuts it into its own smaller pieces). For a rate with no small such unit, a large unit loses
// under one output frame per unit.
uint32_t unitFrames(uint32_t rate) {
  uint32_t a = rate, b = kMixRate;
  while (b) a = std::exchange(b, a % b);
  const uint32_t whole = rate / a;
  const uint32_t keptBack = 512 * rate / kMixRate + 1;
  const uint32_t least = std::max(keptBack + 1, 4096u);
  return whole <= 1u << 17 ? (least + whole - 1) / whole * whole : least;
}

// Input frames of silence that push the resampler's last window out of the stream. The stream
// keeps up to 512 output frames' worth of input back for its filter, and its flush gives them out
// only when its own staging buffer holds something, which a large last piece leaves empty. The
// converted sound is then cut to its length (what converting it whole gives).
uint32_t tailFrames(uint32_t rate) { return 2 * (512 * rate / kMixRate + 512) + 2048; }

// Converts decoded pieces to the mixing format as they come.
class Converter {
 public:
  Converter(std::vector<int16_t>& samples, uint64_t frames, uint32_t rate) : samples_(samples), rate_(rate) {
    // Room for the whole converted sound and the tail once, so that it is never copied to grow.
    const uint64_t tail = uint64_t(tailFrames(rate)) * kMixRate / rate;
    limit_ = size_t(std::min<uint64_t>(frames * kMixRate / rate, kMaxSegmentFrames) + tail + 1024);
    samples_.reserve(limit_ * kMixChannels);
  }
  ~Converter() {
    if (stream_) SDL_FreeAudioStream(stream_);
  }
  bool put(const SDL_AudioSpec& spec, const Uint8* sound, Uint32 length) {
    if (!stream_) {
      spec_ = spec;
      frameBytes_ = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
      stream_ = SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_S16SYS, kMixChannels, kMixRate);
      if (!stream_ || frameBytes_ == 0) return false;
    }
    input_ += length / frameBytes_;
    pending_.insert(pending_.end(), sound, sound + length);
    const size_t unit = size_t(unitFrames(rate_)) * frameBytes_;
    const size_t ready = pending_.size() / unit * unit;
    if (ready == 0) return true;
    if (SDL_AudioStreamPut(stream_, pending_.data(), int(ready)) != 0) return false;
    pending_.erase(pending_.begin(), pending_.begin() + long(ready));
    return drain(stream_, samples_, limit_);
  }
  bool finish() {
    if (!stream_) return false;
    // A file whose block align is smaller than its frames (a wrong header SDL still plays) can
    // end in part of a frame: SDL drops it, and the stream takes only whole frames.
    pending_.resize(pending_.size() - pending_.size() % frameBytes_);
    pending_.resize(pending_.size() + size_t(tailFrames(rate_)) * frameBytes_, spec_.format == AUDIO_U8 ? 0x80 : 0);
    if (SDL_AudioStreamPut(stream_, pending_.data(), int(pending_.size())) != 0 || SDL_AudioStreamFlush(stream_) != 0 ||
        !drain(stream_, samples_, limit_))
      return false;
    const size_t length = std::min(size_t(input_ * kMixRate / rate_), samples_.size() / kMixChannels);
    samples_.resize(length * kMixChannels);
    return length > 0 && length <= kMaxSegmentFrames;
  }

 private:
  std::vector<int16_t>& samples_;
  uint32_t rate_;
  size_t limit_ = 0;
  SDL_AudioSpec spec_{};
  uint32_t frameBytes_ = 0;
  SDL_AudioStream* stream_ = nullptr;
  std::vector<Uint8> pending_;  // decoded input short of a whole unit
  uint64_t input_ = 0;
};

// Decodes the data a piece at a time and converts it to the mixing format as it goes.
bool decode(SDL_RWops* source, const WaveLayout& layout, const WaveFormat& format, uint64_t frames,
            std::vector<int16_t>& samples) {
  const uint32_t step = std::max(1u, kPieceBytes / format.blockAlign) * format.blockAlign;
  std::vector<uint8_t> piece;
  Converter converter(samples, frames, format.rate);
  for (uint32_t from = 0; from < layout.dataLength;) {
    const uint32_t length = std::min(step, layout.dataLength - from);
    SDL_AudioSpec spec;
    Uint8* sound = nullptr;
    Uint32 soundLength = 0;
    if (!pieceFile(source, layout, from, length, piece) ||
        !SDL_LoadWAV_RW(SDL_RWFromConstMem(piece.data(), int(piece.size())), 1, &spec, &sound, &soundLength))
      return false;
    const bool ok = converter.put(spec, sound, soundLength);
    SDL_FreeWAV(sound);
    if (!ok) return false;
    from += length;
  }
  return converter.finish();
}

}  // namespace

HRESULT readWave(SDL_RWops* source, std::vector<int16_t>& samples) {
  samples.clear();
  if (!source) return DMUS_E_LOADER_FAILEDCREATE;
  auto layout = readLayout(source);
  auto format = layout ? readFormat(layout->format) : std::nullopt;
  // Rates below 1 kHz or above 384 kHz and more than eight channels are no music file; a
  // sound longer than a segment holds is refused before it is decoded.
  if (!format || format->rate < 1000 || format->rate > 384000 || format->channels < 1 || format->channels > 8)
    return DMUS_E_LOADER_FAILEDCREATE;
  const uint64_t frames = decodedFrames(*format, layout->dataLength);
  if (frames == 0 || double(frames) * kMixRate / format->rate > double(kMaxSegmentFrames))
    return DMUS_E_LOADER_FAILEDCREATE;
  // A sound shorter than one frame at the mixing rate comes out empty.
  if (!decode(source, *layout, *format, frames, samples) || samples.empty()) {
    samples.clear();
    samples.shrink_to_fit();
    return DMUS_E_LOADER_FAILEDCREATE;
  }
  return S_OK;
}

bool mixingFormatData(SDL_RWops* source, int64_t& dataAt, size_t& frames) {
  if (!source) return false;
  auto layout = readLayout(source);
  // Only the plain 16-byte fmt chunk: an extended one is decoded as SDL reads it.
  if (!layout || layout->format.size() != 16) return false;
  auto format = readFormat(layout->format);
  if (!format || format->encoding != kPcm || format->channels != uint32_t(kMixChannels) ||
      format->rate != uint32_t(kMixRate) || format->bits != 16 || format->blockAlign != kMixChannels * 2)
    return false;
  const uint64_t count = decodedFrames(*format, layout->dataLength);
  if (count == 0 || count > kMaxSegmentFrames) return false;  // readWave refuses these
  dataAt = layout->dataAt;
  frames = size_t(count);
  return true;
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
