// The loader: finds a file in its search folder and makes a segment of it.
#include <SDL.h>
#include <fcntl.h>

#include <cstdio>
#include <limits>
#include <string>

#include "dmusic_objects.h"
#include "kestra/dmusic_layer.h"
#include "kestra/files.h"
#include "kestra/win32_layer.h"

namespace kestra {
namespace {

// A file larger than this is no music file the game would play.
constexpr long kMaxFileBytes = 256L << 20;

// Wide text is UTF-32 here (wchar_t of 32 bits), UTF-16 where wchar_t has 16.
std::string utf8(const WCHAR* text) {
  static_assert(sizeof(WCHAR) == 4 || sizeof(WCHAR) == 2);
  size_t length = 0;
  while (text[length]) ++length;
  const char* wideEncoding = sizeof(WCHAR) == 4 ? "UTF-32LE" : "UTF-16LE";
  char* converted = SDL_iconv_string("UTF-8", wideEncoding, reinterpret_cast<const char*>(text),
                                     (length + 1) * sizeof(WCHAR));
  std::string result = converted ? converted : "";
  SDL_free(converted);
  return result;
}

// The file as a stream, or null when it cannot be opened. Only a regular file opens (the
// layer's data-file rules), so a pipe or device named like the music never blocks the load.
// The sound is decoded from the stream itself: a copy of the file's bytes in memory first would
// only add its size to the load's peak. descriptor: the file's, for a sound played from it.
SDL_RWops* openFile(const std::string& path, int& descriptor) {
  FILE* file = openDataFile(path.c_str(), std::numeric_limits<long long>::max());
  if (!file) return nullptr;
  descriptor = fileno(file);
  SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
  if (!stream) std::fclose(file);
  return stream;
}

// The file's sound: played from the file when the file holds the mixing format already (a
// descriptor of its own, so the stream can close), else decoded into memory.
HRESULT readSound(SDL_RWops* stream, int descriptor, Sound& sound) {
  int64_t dataAt = 0;
  size_t frames = 0;
  if (mixingFormatData(stream, dataAt, frames)) {
    const int own = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own >= 0) {
      sound = std::make_shared<const SoundData>(own, dataAt, frames);
      return S_OK;
    }
  }
  std::vector<int16_t> samples;
  HRESULT hr = readWave(stream, samples);
  if (SUCCEEDED(hr)) sound = std::make_shared<const SoundData>(std::move(samples));
  return hr;
}

class Loader final : public ComObject<IDirectMusicLoader8, IID_IDirectMusicLoader8> {
 public:
  HRESULT SetSearchDirectory(REFGUID, WCHAR* path, BOOL) override {
    if (!path) return E_POINTER;
    folder_ = utf8(path);
    return S_OK;
  }

  HRESULT LoadObjectFromFile(REFGUID classId, REFIID iid, WCHAR* filePath, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!filePath) return E_POINTER;
    if (!(classId == CLSID_DirectMusicSegment)) return REGDB_E_CLASSNOTREG;
    std::string name = utf8(filePath);
    if (name.empty()) return DMUS_E_LOADER_FAILEDOPEN;
    bool absolute = name[0] == '/' || name[0] == '\\';
    std::string path = resolvePath((absolute || folder_.empty() ? name : folder_ + "\\" + name).c_str());

    int descriptor = -1;
    SDL_RWops* stream = openFile(path, descriptor);
    if (!stream) return DMUS_E_LOADER_FAILEDOPEN;
    Sint64 size = SDL_RWsize(stream);
    Sound sound;
    HRESULT hr = DMUS_E_LOADER_FAILEDOPEN;
    if (size > kMaxFileBytes) hr = DMUS_E_LOADER_FAILEDCREATE;
    else if (size >= 0) hr = readSound(stream, descriptor, sound);
    SDL_RWclose(stream);
    if (FAILED(hr)) return hr;
    Segment* segment = new Segment(std::move(sound));
    hr = segment->QueryInterface(iid, object);
    segment->Release();
    return hr;
  }

 private:
  std::string folder_;  // as given: '\' separators are resolved with the file name
};

}  // namespace

IUnknown* createLoader() { return static_cast<IDirectMusicLoader8*>(new Loader); }

}  // namespace kestra
