#include "shell/text_box.h"

#include <string>

namespace {

// The text in wide characters; empty when code page 936 is not to be had.
std::wstring wide936(const char* text) {
  const int needed = MultiByteToWideChar(936, 0, text, -1, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::wstring out(size_t(needed), L'\0');
  if (MultiByteToWideChar(936, 0, text, -1, &out[0], needed) != needed) return std::wstring();
  out.resize(size_t(needed - 1));  // the terminator
  return out;
}

}  // namespace

int showCodePage936Box(HWND owner, const char* text, const char* caption) {
  const std::wstring wideText = wide936(text), wideCaption = wide936(caption);
  // Without the code page the texts go as they are: the ANSI box shows them as best it can.
  if ((text[0] && wideText.empty()) || (caption[0] && wideCaption.empty())) return MessageBoxA(owner, text, caption, MB_OK);
  return MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), MB_OK);
}
