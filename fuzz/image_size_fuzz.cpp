// The texture loader's header check against SDL_image's decoders: for any bytes, under each
// name the loader tells formats by, a picture that decodes has the size the check read, and a
// picture whose size the check could not read does not decode. Decoding is tried only where the
// loader itself would decode (a read size within 8192 on a side) or where the check read
// nothing, so a mismatch shows up as an abort, not as the decoder's gigabyte.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "../platform/d3dx9/src/image_size.h"

namespace {

void check(const uint8_t* data, size_t size, const char* name) {
  SDL_RWops* source = SDL_RWFromConstMem(data, int(size));
  if (!source) return;
  auto format = kestra::imageFormat(source, name);
  std::optional<std::pair<long, long>> declared;
  if (format) declared = kestra::declaredImageSize(source, *format);
  const bool taken = declared && declared->first > 0 && declared->second > 0 && declared->first <= 8192 &&
                     declared->second <= 8192;
  if (format && (taken || !declared)) {
    SDL_Surface* surface = kestra::decodeAs(source, *format);
    if (surface) {
      if (!declared || surface->w != declared->first || surface->h != declared->second) {
        std::fprintf(stderr, "%s: the check read %ld x %ld, the decoder %d x %d\n", name,
                     declared ? declared->first : -1, declared ? declared->second : -1, surface->w, surface->h);
        std::abort();
      }
      SDL_FreeSurface(surface);
    }
  }
  SDL_RWclose(source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG), true);
  (void)ready;
  for (const char* name : {"t.png", "t.tga"}) check(data, size, name);
  return 0;
}
