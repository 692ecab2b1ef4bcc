// Shows one of the programs' message boxes and exits with its answer, for the end-to-end tests.
// KESTRA_PROBE_BOX picks the box: chinese (the default), owned, latin or long (a missing texture's
// name of 100,000 characters).
#include <SDL.h>
#include <kestra/plain_window.h>
#include <kestra/win32_layer.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main() {
  const char* mode = std::getenv("KESTRA_PROBE_BOX");
  if (!mode) mode = "chinese";
  int answer = 0;
  if (std::strcmp(mode, "owned") == 0) {
    // An owner away from the screen's centre, painted grey, as a program's window.
    HWND owner = kestra::createPlainWindow("probe owner", 40, 60, 300, 200, SDL_WINDOW_BORDERLESS, DefWindowProcA, nullptr);
    if (!owner) return 100;
    SDL_Window* window = kestra::sdlWindow(owner);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_ShowWindow(window);
    SDL_SetRenderDrawColor(renderer, 60, 60, 60, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    answer = MessageBoxA(owner,
                         "SetCooperativeLevel() \xB2\xBB\xD6\xA7\xB3\xD6\xB5\xC4\xD0\xAD\xD7\xF7\xC4\xA3\xCA\xBD\n",
                         "Keyboard", MB_OK);
    SDL_DestroyRenderer(renderer);
    DestroyWindow(owner);
  } else if (std::strcmp(mode, "latin") == 0) {
    answer = MessageBoxA(nullptr, "Media not found, sample will now quit", "DirectMusic Tutorial", MB_OK);
  } else if (std::strcmp(mode, "long") == 0) {
    std::string name = "Textures\\";
    while (name.size() < 100000 - 4) name += char('a' + name.size() % 26);
    answer = MessageBoxA(nullptr, (name + ".bmp").c_str(), "Missing texture", MB_OK);
  } else {
    answer = MessageBoxA(nullptr, "\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA\xBB\xF2\xB4\xF2\xBF\xAA\xB4\xED\xCE\xF3",
                         "\xB4\xED\xCE\xF3", MB_OK);
  }
  SDL_Quit();
  return answer;
}
