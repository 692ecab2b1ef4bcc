// The audio output's messages: the sound library's own error printing and the one line that
// says the game plays without sound.
#pragma once

namespace kestra {

// Stops ALSA (loaded by SDL when it opens a device) from printing its errors on standard error:
// a machine without a sound card would get a screenful at each start.
void silenceAudioLibrary();

// Says once per process on standard error that no device opened and why (SDL's error).
void reportNoSound();

}  // namespace kestra
