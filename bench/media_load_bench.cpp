// Time and peak memory of loading one picture or one music file the way the game loads them,
// one process per measurement (the peak of a process only grows). Run the texture modes under X
// (Xvfb); the music mode needs no display.
//   build/bin/media_load_bench texture FILE [COUNT]  loads FILE as a texture COUNT times (10)
//   build/bin/media_load_bench jpeg-bomb OUT         writes the fill-byte JPEG of 20000 x 20000
//   build/bin/media_load_bench music FILE            loads FILE as a music segment
// Prints the result and time of each load, then the process's peak resident memory.
#include <SDL.h>
#include <SDL_image.h>
#include <d3dx9.h>
#include <dmusici.h>
#include <kestra/win32_layer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "process_memory.h"
#include "support/hostile_images.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::peakMb;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

int textures(const char* file, int count) {
  setenv("KESTRA_WINDOWED", "1", 1);
  setenv("KESTRA_PRESENT_WAIT", "0", 1);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.lpszClassName = "MediaLoadBench";
  RegisterClassExA(&wc);
  HWND window = CreateWindowExA(0, "MediaLoadBench", "bench", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                nullptr, nullptr);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 800;
  pp.BackBufferHeight = 600;
  pp.BackBufferFormat = D3DFMT_A8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = window;
  IDirect3DDevice9* device = nullptr;
  if (!window || !d3d ||
      d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                        &device) != D3D_OK) {
    std::fprintf(stderr, "no device (is there a display?)\n");
    return 1;
  }
  std::printf("device ready, peak %.1f MB\n", peakMb());
  const auto all = Clock::now();
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = D3DXCreateTextureFromFileA(device, file, &texture);
    std::printf("load %d: %s in %.3f s\n", i + 1, SUCCEEDED(hr) ? "texture" : "refused", since(start));
    if (texture) texture->Release();
  }
  std::printf("%d loads in %.3f s, peak %.1f MB\n", count, since(all), peakMb());
  device->Release();
  d3d->Release();
  DestroyWindow(window);
  return 0;
}

int jpegBomb(const char* out) {
  IMG_Init(IMG_INIT_JPG);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, 0xFF808080);
  const std::string small = std::string(out) + ".small.jpg";
  if (IMG_SaveJPG(s, small.c_str(), 90) != 0) return 1;
  SDL_FreeSurface(s);
  std::ifstream in(small, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(small.c_str());
  std::ofstream(out, std::ios::binary) << test::fillByteJpegBomb(bytes);
  return 0;
}

int music(const char* file) {
  if (CoInitialize(nullptr) != S_OK) return 1;
  IDirectMusicLoader8* loader = nullptr;
  CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                   reinterpret_cast<void**>(&loader));
  if (!loader) return 1;
  std::wstring name;
  for (const char* c = file; *c; ++c) name += wchar_t(uint8_t(*c));
  const auto start = Clock::now();
  IDirectMusicSegment8* segment = nullptr;
  HRESULT hr = loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8,
                                          name.data(), reinterpret_cast<void**>(&segment));
  std::printf("music: %s in %.3f s, peak %.1f MB\n", SUCCEEDED(hr) ? "segment" : "refused", since(start), peakMb());
  if (segment) segment->Release();
  loader->Release();
  CoUninitialize();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "texture") == 0) return textures(argv[2], argc > 3 ? std::atoi(argv[3]) : 10);
  if (argc == 3 && std::strcmp(argv[1], "jpeg-bomb") == 0) return jpegBomb(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "music") == 0) return music(argv[2]);
  std::fprintf(stderr, "usage: media_load_bench texture FILE [COUNT] | jpeg-bomb OUT | music FILE\n");
  return 2;
}
