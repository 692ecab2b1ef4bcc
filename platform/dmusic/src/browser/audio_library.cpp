// The browser's sound is Web Audio, which prints nothing of its own (audio_output.h).
#include "../audio_output.h"

namespace kestra {

void silenceAudioLibrary() {}

}  // namespace kestra
