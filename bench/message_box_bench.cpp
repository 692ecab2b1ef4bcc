// What a long message box costs: MessageBoxA with a text of N characters without a blank (as a
// model's texture name reaches the missing-file box), shown under X and answered as soon as it
// has been drawn. Prints the CPU time and wall time of the call and the process's peak resident
// memory before and after it. One process per measurement: the peak of a process only grows.
// "chinese" makes the text Chinese characters (code page 936), drawn with the CJK face.
//   xvfb-run -a -s "-screen 0 800x600x24 -noreset" build/bin/message_box_bench [characters [chinese]]
#include <SDL.h>
#include <kestra/win32_layer.h>
#include <time.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "process_memory.h"

namespace {

using bench::statusMb;

double seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const long characters = argc > 1 ? std::atol(argv[1]) : 100000;
  if (characters <= 0) {
    std::fprintf(stderr, "usage: %s [characters]\n", argv[0]);
    return 2;
  }
  const bool chinese = argc > 2 && std::strcmp(argv[2], "chinese") == 0;
  std::string text;
  if (chinese) {
    for (long i = 0; i < characters; ++i) text += "\xCE\xC4";  // one character, two bytes
  } else {
    text = "Textures\\";
    for (long i = 0; long(text.size()) < characters - 4; ++i) text += char('a' + i % 26);
    text += ".bmp";
  }
  if (!kestra::ensureVideo()) return 1;
  // The box takes this termination request as its answer once it has drawn itself: the
  // request closes every window, the box's own included.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  const double peakBefore = statusMb("VmHWM");
  const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = seconds(CLOCK_MONOTONIC);
  int answer = MessageBoxA(nullptr, text.c_str(), "Missing file", MB_OK);
  const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, wall = seconds(CLOCK_MONOTONIC) - wall0;
  std::printf("characters %ld  answer %d  cpu %.3f s  wall %.3f s  peak before %.1f MB  peak after %.1f MB\n",
              chinese ? characters : long(text.size()), answer, cpu, wall, peakBefore, statusMb("VmHWM"));
  SDL_Quit();
  return answer == IDOK ? 0 : 1;
}
