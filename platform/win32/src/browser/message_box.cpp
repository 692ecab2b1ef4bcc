// The layer's message box in the browser: the page's own modal dialog, answered with OK. The
// program waits for the answer as a Windows program waits in MessageBox (the page runs on).
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "kestra/settings.h"
#include "kestra/win32_layer.h"

extern "C" void kestra_message_box(const char* utf8Caption, const char* utf8Text);  // library_kestra.js

namespace kestra {

int showMessageBox(HWND, const std::string& utf8Text, const std::string& utf8Caption) {
  // The box's words reach the page's output too, as the terminal hears them on Linux.
  std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
  if (!settings::messageBoxesToStandardError()) kestra_message_box(utf8Caption.c_str(), utf8Text.c_str());
  return IDOK;
}

}  // namespace kestra
