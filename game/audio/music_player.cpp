#include "audio/music_player.h"

#include <cstring>

#include "shell/game_globals.h"

void MusicPlayer::initialize() {
  CoInitialize(nullptr);
  CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                   reinterpret_cast<void**>(&loader));
  CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                   reinterpret_cast<void**>(&performance));
  if (performance)
    performance->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_SHARED_STEREOPLUSREVERB, 64, DMUS_AUDIOF_ALL,
                           nullptr);
}

void MusicPlayer::loadMusic() {
  if (!loader) return;
  char folder[MAX_PATH] = {};
  UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
  // "\wav" must fit behind the folder; a folder too long for the buffer finds no music.
  bool fits = length > 0 && length + std::strlen("\\wav") < MAX_PATH;
  if (fits) std::strcat(folder, "\\wav");
  WCHAR wideFolder[MAX_PATH] = {};
  if (fits) MultiByteToWideChar(CP_ACP, 0, folder, -1, wideFolder, MAX_PATH);
  loader->SetSearchDirectory(GUID_DirectMusicAllTypes, wideFolder, FALSE);

  WCHAR fileName[MAX_PATH] = L"kestra_1.wav";
  HRESULT hr = fits ? loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, fileName,
                                                 reinterpret_cast<void**>(&segments[0]))
                    : E_FAIL;
  if (FAILED(hr)) {
    MessageBoxA(nullptr, "Media not found, sample will now quit", "DirectMusic Tutorial", MB_OK);
    globals.quitRequested = 1;
    return;
  }
  if (performance) segments[0]->Download(performance);
}

void MusicPlayer::play(int32_t index, int32_t repeat) {
  if (index < 0 || index > 1 || !segments[index]) return;
  if (repeat == 1) segments[index]->SetRepeats(DMUS_SEG_REPEAT_INFINITE);
  if (performance) performance->PlaySegment(segments[index], 0, 0, nullptr);
}

void MusicPlayer::shutDown() {
  if (performance) {
    performance->Stop(nullptr, nullptr, 0, 0);
    performance->CloseDown();
  }
  for (IDirectMusicSegment8*& segment : segments) {
    if (segment) segment->Release();
    segment = nullptr;
  }
  if (performance) performance->Release();
  performance = nullptr;
  if (loader) loader->Release();
  loader = nullptr;
  CoUninitialize();
}
