// ALSA's own messages kept off the terminal (audio_output.h).
#include <dlfcn.h>

#include "audio_output.h"

namespace kestra {
namespace {

// ALSA's error handler: file, line, function, error number, then a printf format and its values.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void silenceAudioLibrary() {
  // SDL loads ALSA itself when it needs it; the same library loaded here is the one SDL gets,
  // and this reference keeps it (and the handler set in it) for the life of the process. No
  // ALSA on the machine: nothing to silence.
  static void* const alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  using SetHandler = int (*)(AlsaErrorHandler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(ignoreAlsaError);
}

}  // namespace kestra
