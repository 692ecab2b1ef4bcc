// The audio output's messages.
#include "audio_output.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>

namespace kestra {

void reportNoSound() {
  static std::atomic<bool> reported{false};
  if (reported.exchange(true)) return;
  std::fprintf(stderr, "kestra: no sound device (%s); the game plays without sound\n", SDL_GetError());
}

}  // namespace kestra
