// Time, module handles and code page 936 text.
#include <SDL.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kestra/hooks.h"
#include "kestra/host.h"
#include "kestra/warm_up.h"
#include "kestra/win32_layer.h"
#include "kestra/win32_testing.h"

namespace {

DWORD systemTicks() {
  using namespace std::chrono;
  // Milliseconds of a monotonic clock, wrapping at 2^32 as the platform's tick count does.
  return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

kestra::TickSource tickSource = systemTicks;

int programInstance;  // its address is the program's module handle

}  // namespace

namespace kestra {

void setTickSource(TickSource source) { tickSource = source ? source : systemTicks; }

DWORD layerTickCount() { return tickSource(); }

void shutDown() { SDL_Quit(); }

std::string convertText(const char* to, const char* from, const std::string& text,
                        const std::string& replacement) {
  std::string out;
  // Code page 936 and UTF-8 agree on ASCII, the only text most paths and names hold.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
  if (ascii && (std::strcmp(to, "CP936") == 0 || std::strcmp(to, "UTF-8") == 0) &&
      (std::strcmp(from, "CP936") == 0 || std::strcmp(from, "UTF-8") == 0))
    return text;
  iconv_t cd = iconv_open(to, from);
  // Code page 936 is GBK: musl's iconv (the browser build's C library) knows it by that name only.
  if (cd == (iconv_t)-1 && (std::strcmp(to, "CP936") == 0 || std::strcmp(from, "CP936") == 0))
    cd = iconv_open(std::strcmp(to, "CP936") == 0 ? "GBK" : to, std::strcmp(from, "CP936") == 0 ? "GBK" : from);
  if (cd == (iconv_t)-1) return out;
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    if (r == (size_t)-1 && errno != E2BIG) {
      out += replacement;
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

// A byte that is not code page 936 text shows as a replacement character.
std::string cp936ToUtf8(const char* text) {
  return text ? convertText("UTF-8", "CP936", text, "\xEF\xBF\xBD") : std::string();
}

}  // namespace kestra

DWORD WINAPI GetTickCount() { return kestra::hooks::clock().tick(tickSource()); }

// The program's first pause is the warm-up's time (warm_up.h).
void WINAPI Sleep(DWORD milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  kestra::warmup::run();
  // A replay's clock comes from its file, and its pace from the recorded ticks.
  if (!kestra::hooks::clock().sleepWaits()) return;
  kestra::host::waitUntil(end);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  return moduleName ? nullptr : reinterpret_cast<HMODULE>(&programInstance);
}
