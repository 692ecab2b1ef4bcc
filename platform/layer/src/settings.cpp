// The layer's settings and the user's folders (see settings.h).
#include "kestra/settings.h"

#include <cstdlib>
#include <cstring>

namespace kestra::settings {
namespace {

bool is(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, value) == 0;
}

// XDG's variable when it names an absolute folder, else home/fallback; then the program's own.
std::string userFolder(const char* xdg, const char* fallback) {
  if (const char* v = std::getenv(xdg); v && v[0] == '/') return std::string(v) + "/kestra";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + fallback + "/kestra";
  return "";
}

}  // namespace

bool windowed() { return is("KESTRA_WINDOWED", "1"); }
bool presentWait() { return !is("KESTRA_PRESENT_WAIT", "0"); }
bool offscreenBackBuffer() { return is("KESTRA_BACK_BUFFER", "offscreen"); }
Gl glProfile() { return is("KESTRA_GL", "es") ? Gl::es : Gl::desktop; }
bool messageBoxesToStandardError() { return is("KESTRA_MESSAGEBOX", "stderr"); }

Recording recording() {
  const char* v = std::getenv("KESTRA_RECORD");
  if (v && std::strcmp(v, "0") == 0) return {false, ""};
  if (v && *v && std::strcmp(v, "1") != 0) return {true, v};
  return {true, ""};
}

bool cachesOn() { return !is("KESTRA_CACHES", "0") && !is("KESTRA_VARIANT_CACHE", "0"); }

std::string virtualPadPipe() {
  const char* v = std::getenv("KESTRA_VIRTUAL_PAD");
  return v ? v : "";
}

std::string frameTimesFile() {
  const char* v = std::getenv("KESTRA_FRAME_TIMES");
  return v ? v : "";
}

std::string cacheFolder() { return userFolder("XDG_CACHE_HOME", "/.cache"); }
std::string stateFolder() { return userFolder("XDG_STATE_HOME", "/.local/state"); }

}  // namespace kestra::settings
