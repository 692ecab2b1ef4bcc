// The background music: one WAV file from the folder "wav" under the Windows folder,
// played as a DirectMusic segment that repeats without end.
#pragma once

#include <dmusici.h>

#include <cstdint>

class MusicPlayer {
 public:
  IDirectMusicLoader8* loader = nullptr;            // owned
  IDirectMusicPerformance8* performance = nullptr;  // owned; plays on its default audio path
  IDirectMusicSegment8* segments[2] = {};           // owned; only slot 0 is ever loaded

  MusicPlayer() = default;

  // COM, the loader, and the performance with its stereo audio path. Results are not
  // examined: without a performance the game runs silent.
  void initialize();
  // Loads "kestra_1.wav" from <Windows folder>\wav into slot 0 and downloads it. When the
  // load fails, shows "Media not found, sample will now quit" and sets quitRequested.
  void loadMusic();
  // Plays slot index (0 or 1); repeat 1 makes it repeat without end first. An empty slot
  // plays nothing.
  void play(int32_t index, int32_t repeat);
  // Stops the music, closes the performance down (its audio thread ends), releases every
  // interface and balances initialize's CoInitialize. The game never calls it (its music ends
  // with the process); the tests do, between players.
  void shutDown();
};
