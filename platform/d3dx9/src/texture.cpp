// Textures from image files through SDL2_image, with a box-filtered mipmap chain. A file is
// decoded once: the textures made from it on one device share its image (kestra/texture_image.h).
#include <SDL.h>
#include <SDL_image.h>
#include <d3dx9.h>
#include <kestra/texture_image.h>
#include <kestra/files.h>
#include <kestra/win32_layer.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "image_size.h"

namespace {

constexpr long kMaxSide = 8192;
// An uncompressed 8192 x 8192 picture of 32-bit texels and its headers; a larger file cannot
// hold a texture the layer takes.
constexpr long long kMaxFileBytes = 8192ll * 8192 * 4 + 1024 * 1024;

bool imagesReady() {
  static bool ready = [] {
    int formats = IMG_INIT_PNG | IMG_INIT_JPG;
    return (IMG_Init(formats) & formats) != 0;
  }();
  return ready;
}

// Halves a level (each side rounded down, at least 1), averaging the texels it covers.
kestra::TexelLevel halve(const kestra::TexelLevel& src) {
  const UINT w = src.width, h = src.height;
  kestra::TexelLevel out{std::max(1u, w / 2), std::max(1u, h / 2), {}};
  out.texels.resize(size_t(out.width) * out.height);
  for (UINT y = 0; y < out.height; ++y)
    for (UINT x = 0; x < out.width; ++x) {
      UINT sum[4] = {0, 0, 0, 0}, n = 0;
      for (UINT dy = 0; dy < 2; ++dy)
        for (UINT dx = 0; dx < 2; ++dx) {
          UINT sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
          uint32_t t = src.texels[size_t(sy) * w + sx];
          for (int c = 0; c < 4; ++c) sum[c] += (t >> (8 * c)) & 0xFF;
          ++n;
        }
      uint32_t texel = 0;
      for (int c = 0; c < 4; ++c) texel |= ((sum[c] + n / 2) / n) << (8 * c);
      out.texels[size_t(y) * out.width + x] = texel;
    }
  return out;
}

// Which file on which device an image was made from: a file changed since has a new identity.
using FileKey = std::tuple<IDirect3DDevice9*, dev_t, ino_t, off_t, time_t, long>;

std::map<FileKey, std::weak_ptr<kestra::TextureImage>>& imageCache() {
  static std::map<FileKey, std::weak_ptr<kestra::TextureImage>> cache;
  return cache;
}

// Files that did not decode, by their identity and whether their name makes them TGA (the one
// format told by name): ten models naming one bad picture cost one attempt. A file changed
// since is tried again.
using FileIdentity = std::tuple<dev_t, ino_t, off_t, time_t, long, bool>;
constexpr size_t kMaxFailedFiles = 4096;

std::set<FileIdentity>& failedFiles() {
  static std::set<FileIdentity> failed;
  return failed;
}

}  // namespace

namespace kestra {

std::optional<std::vector<TexelLevel>> decodeImage(SDL_RWops* source, const std::string& name) {
  if (!source || !imagesReady()) return std::nullopt;
  auto format = imageFormat(source, name);
  if (!format) return std::nullopt;
  // Refuse a picture larger than a texture can be before the decoder allocates for it.
  auto declared = declaredImageSize(source, *format);
  if (!declared || declared->first <= 0 || declared->second <= 0 || declared->first > kMaxSide ||
      declared->second > kMaxSide)
    return std::nullopt;
  SDL_Surface* loaded = decodeAs(source, *format);
  if (!loaded) return std::nullopt;
  const int w = loaded->w, h = loaded->h;
  std::vector<TexelLevel> levels;
  if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide) {
    levels.push_back(TexelLevel{UINT(w), UINT(h), std::vector<uint32_t>(size_t(w) * h)});
    if (SDL_ConvertPixels(w, h, loaded->format->format, loaded->pixels, loaded->pitch, SDL_PIXELFORMAT_ARGB8888,
                          levels[0].texels.data(), w * 4) != 0)
      levels.clear();
  }
  SDL_FreeSurface(loaded);
  if (levels.empty()) return std::nullopt;
  while (levels.back().width > 1 || levels.back().height > 1) levels.push_back(halve(levels.back()));
  return levels;
}

}  // namespace kestra

HRESULT WINAPI D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR fileName, IDirect3DTexture9** texture) {
  if (!device || !fileName || !texture) return D3DERR_INVALIDCALL;
  if (!imagesReady()) return D3DERR_NOTAVAILABLE;
  // Only a regular file opens: a pipe or a device in the texture's place never blocks the load.
  FILE* file = kestra::openDataFile(fileName, kMaxFileBytes);
  if (!file) return D3DXERR_INVALIDDATA;
  struct stat st;
  if (fstat(fileno(file), &st) != 0) {
    std::fclose(file);
    return D3DXERR_INVALIDDATA;
  }
  auto& cache = imageCache();
  std::erase_if(cache, [](const auto& entry) { return entry.second.expired(); });
  const FileKey key{device, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  const std::string path = kestra::resolvePath(fileName);
  const bool tgaName = path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".tga") == 0;
  const FileIdentity identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, tgaName};
  auto& failed = failedFiles();
  if (failed.count(identity)) {
    std::fclose(file);
    return D3DXERR_INVALIDDATA;
  }
  std::shared_ptr<kestra::TextureImage> image;
  if (auto found = cache.find(key); found != cache.end()) image = found->second.lock();
  if (kestra::textureImageUsable(image, device)) {
    std::fclose(file);
  } else {
    SDL_RWops* source = SDL_RWFromFP(file, SDL_TRUE);
    if (!source) {
      std::fclose(file);
      return D3DXERR_INVALIDDATA;
    }
    auto levels = kestra::decodeImage(source, path);
    SDL_RWclose(source);
    if (!levels) {
      if (failed.size() == kMaxFailedFiles) failed.clear();
      failed.insert(identity);
      return D3DXERR_INVALIDDATA;
    }
    image = kestra::makeTextureImage(device, std::move(*levels));
    if (!image) return D3DXERR_INVALIDDATA;
    cache[key] = image;
  }
  IDirect3DTexture9* created = nullptr;
  HRESULT hr = kestra::createTextureFromImage(device, image, &created);
  if (FAILED(hr)) return hr;
  *texture = created;
  return D3D_OK;
}
