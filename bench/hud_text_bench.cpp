// The HUD's text meshes: D3DXCreateText of the score with the game's arguments, alone and with
// the GDI context and font that drawText makes around it, and the whole HUD step of a frame
// with all three texts. Needs a display (Xvfb will do). Goal: 20 us or less per score text.
#include <benchmark/benchmark.h>
#include <d3dx9.h>
#include <kestra/win32_layer.h>
#include <kestra/win32_testing.h>

#include <cstdlib>
#include <cstring>

#include "play/game_rules.h"
#include "render/frame.h"
#include "shell/game_globals.h"
#include "shell/shell.h"

namespace {

DWORD fixedTick() { return 1000; }

// The game's own window and device, made once for every benchmark of the run.
IDirect3DDevice9* benchDevice() {
  static IDirect3DDevice9* device = [] {
    setenv("KESTRA_WINDOWED", "1", 1);
    setenv("KESTRA_PRESENT_WAIT", "0", 1);
    if (!createGameWindow(nullptr)) return static_cast<IDirect3DDevice9*>(nullptr);
    createDevice();
    return globals.device;
  }();
  return device;
}

HFONT gameFont() {
  LOGFONTA lf;
  std::memset(&lf, 0, sizeof lf);
  lf.lfHeight = 25;
  lf.lfWidth = 12;
  lf.lfWeight = 1000;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(lf.lfFaceName, "Tahoma");
  return CreateFontIndirectA(&lf);
}

void BM_CreateScoreText(benchmark::State& state) {
  IDirect3DDevice9* device = benchDevice();
  if (!device) return state.SkipWithError("no display");
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = gameFont();
  HGDIOBJ previous = SelectObject(dc, font);
  for (auto _ : state) {
    ID3DXMesh* mesh = nullptr;
    if (FAILED(D3DXCreateText(device, dc, "1234567890", 0.001f, 0.08f, &mesh, nullptr, nullptr)))
      return state.SkipWithError("D3DXCreateText failed");
    mesh->Release();
  }
  SelectObject(dc, previous);
  DeleteObject(font);
  DeleteDC(dc);
}
BENCHMARK(BM_CreateScoreText);

// As drawText builds it: a new context and font around each mesh.
void BM_CreateScoreTextWithGdi(benchmark::State& state) {
  IDirect3DDevice9* device = benchDevice();
  if (!device) return state.SkipWithError("no display");
  for (auto _ : state) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = gameFont();
    HGDIOBJ previous = SelectObject(dc, font);
    ID3DXMesh* mesh = nullptr;
    D3DXCreateText(device, dc, "1234567890", 0.001f, 0.08f, &mesh, nullptr, nullptr);
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    if (!mesh) return state.SkipWithError("D3DXCreateText failed");
    mesh->Release();
  }
}
BENCHMARK(BM_CreateScoreTextWithGdi);

// The HUD step of one frame with "LEVEL 12", "GAME OVER" and a ten-digit score, drawn.
void BM_HudStepAllThreeTexts(benchmark::State& state) {
  IDirect3DDevice9* device = benchDevice();
  if (!device) return state.SkipWithError("no display");
  kestra::setTickSource(fixedTick);
  globals = GameGlobals{};
  globals.device = device;
  GameRules rules(device);
  rules.waveLoadTime = 1000;
  rules.score = 1234567890;
  device->BeginScene();
  setup2DPass();
  setup3DPass();
  for (auto _ : state) drawHud(rules, 12, 1);
  device->EndScene();
  kestra::setTickSource(nullptr);
  globals.device = nullptr;
}
BENCHMARK(BM_HudStepAllThreeTexts);

}  // namespace

BENCHMARK_MAIN();
