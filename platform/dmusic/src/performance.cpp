// The performance: SDL's audio device and the primary segment, mixed on SDL's audio thread.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "audio_output.h"
#include "dmusic_objects.h"
#include "kestra/dmusic_layer.h"

namespace kestra {
namespace {

std::atomic<uint64_t> nextPerformanceId{1};

// What the audio thread plays. Written by the game's thread only under the device lock,
// which SDL holds while the callback runs; the callback only copies samples (from memory, or
// from the music file in the page cache), so the game's thread waits at most for one buffer's
// copy, never for the device.
struct Voice {
  Sound sound;
  size_t frame = 0;
  DWORD repeatsLeft = 0;
  bool active = false;
};

class Performance final : public ComObject<IDirectMusicPerformance8, IID_IDirectMusicPerformance8> {
 public:
  ~Performance() override { CloseDown(); }

  HRESULT InitAudio(IDirectMusic** music, IDirectSound** sound, HWND, DWORD defaultPathType, DWORD,
                    DWORD, DMUS_AUDIOPARAMS* audioParams) override {
    if (music || sound || audioParams) return E_NOTIMPL;
    if (defaultPathType != DMUS_APATH_SHARED_STEREOPLUSREVERB) return E_INVALIDARG;
    if (device_ != 0) return E_FAIL;
    silenceAudioLibrary();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      reportNoSound();
      return E_FAIL;
    }
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_S16SYS;
    want.channels = kMixChannels;
    want.samples = 1024;
    want.callback = [](void* self, Uint8* stream, int length) {
      static_cast<Performance*>(self)->mix(reinterpret_cast<int16_t*>(stream), size_t(length) / 4);
    };
    want.userdata = this;
    // No changes allowed: SDL converts the mixing format to the device's own.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
      reportNoSound();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return E_FAIL;
    }
    SDL_PauseAudioDevice(device_, 0);
    return S_OK;
  }

  HRESULT PlaySegment(IDirectMusicSegment* segment, DWORD flags, int64_t startTime,
                      IDirectMusicSegmentState** segmentState) override {
    if (!segment) return E_POINTER;
    if (flags != 0 || startTime != 0 || segmentState) return E_NOTIMPL;
    auto* ours = dynamic_cast<Segment*>(segment);
    if (!ours) return E_INVALIDARG;
    if (device_ == 0 || !ours->downloadedTo(id_)) return DMUS_E_NOT_DOWNLOADED_TO_PORT;
    DWORD repeats = 0;
    ours->GetRepeats(&repeats);
    ours->AddRef();
    Voice next{ours->sound(), 0, repeats, ours->sound()->frames() > 0};
    SDL_LockAudioDevice(device_);
    std::swap(voice_, next);
    IDirectMusicSegment* previous = playing_;
    playing_ = ours;
    SDL_UnlockAudioDevice(device_);
    if (previous) previous->Release();
    return S_OK;
  }

  HRESULT Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState*, MUSIC_TIME time, DWORD flags) override {
    if (time != 0 || flags != 0) return E_NOTIMPL;
    if (device_ == 0) return S_OK;
    Voice dropped;  // its sound is freed outside the lock
    IDirectMusicSegment* stopped = nullptr;
    SDL_LockAudioDevice(device_);
    if (!segment || segment == playing_) {
      std::swap(voice_, dropped);
      stopped = playing_;
      playing_ = nullptr;
    }
    SDL_UnlockAudioDevice(device_);
    if (stopped) stopped->Release();
    return S_OK;
  }

  HRESULT IsPlaying(IDirectMusicSegment* segment, IDirectMusicSegmentState*) override {
    if (device_ == 0) return S_FALSE;
    SDL_LockAudioDevice(device_);
    bool playing = voice_.active && (!segment || segment == playing_);
    SDL_UnlockAudioDevice(device_);
    return playing ? S_OK : S_FALSE;
  }

  HRESULT CloseDown() override {
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);  // waits for the audio thread to end
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      device_ = 0;
    }
    voice_ = Voice{};
    if (playing_) playing_->Release();
    playing_ = nullptr;
    return S_OK;
  }

  uint64_t id() const { return id_; }
  bool hasAudio() const { return device_ != 0; }

 private:
  // Fills frames of stereo output: the voice's sound from where it stands, from its start
  // again at its end while repeats are left, then silence.
  void mix(int16_t* out, size_t frames) {
    size_t done = 0;
    while (done < frames && voice_.active) {
      const SoundData& sound = *voice_.sound;
      size_t total = sound.frames();
      size_t count = std::min(frames - done, total - voice_.frame);
      if (!sound.read(voice_.frame, count, out + done * kMixChannels)) {
        voice_.active = false;  // a music file cut while it plays ends the music
        break;
      }
      done += count;
      voice_.frame += count;
      if (voice_.frame == total) {
        voice_.frame = 0;
        if (voice_.repeatsLeft == DMUS_SEG_REPEAT_INFINITE) continue;
        if (voice_.repeatsLeft > 0) {
          --voice_.repeatsLeft;
        } else {
          voice_.active = false;
        }
      }
    }
    std::memset(out + done * kMixChannels, 0, (frames - done) * kMixChannels * sizeof(int16_t));
  }

  const uint64_t id_ = nextPerformanceId++;
  SDL_AudioDeviceID device_ = 0;
  Voice voice_;
  IDirectMusicSegment* playing_ = nullptr;  // holds a reference while it is the primary segment
};

}  // namespace

uint64_t performanceId(IUnknown* object, bool* hasAudio) {
  IDirectMusicPerformance8* asked = nullptr;
  if (FAILED(object->QueryInterface(IID_IDirectMusicPerformance8, reinterpret_cast<void**>(&asked))))
    return 0;
  auto* performance = dynamic_cast<Performance*>(asked);
  uint64_t id = performance ? performance->id() : 0;
  if (hasAudio) *hasAudio = performance && performance->hasAudio();
  asked->Release();
  return id;
}

IUnknown* createPerformance() { return static_cast<IDirectMusicPerformance8*>(new Performance); }

}  // namespace kestra
