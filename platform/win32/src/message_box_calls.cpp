// MessageBoxA and MessageBoxW, on the layer's box (showMessageBox: message_box.cpp, or the
// page's dialog in the browser).
#include <cwchar>
#include <string>

#include "kestra/win32_layer.h"

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT) {
  // wchar_t holds UTF-32 here.
  auto utf8 = [](LPCWSTR wide, const char* none) {
    if (!wide) return std::string(none);
    const std::string bytes(reinterpret_cast<const char*>(wide), std::wcslen(wide) * sizeof(wchar_t));
    return kestra::convertText("UTF-8", "UTF-32LE", bytes, "\xEF\xBF\xBD");
  };
  return kestra::showMessageBox(owner, utf8(text, ""), utf8(caption, "Error"));
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT) {
  return kestra::showMessageBox(owner, kestra::cp936ToUtf8(text ? text : ""),
                                kestra::cp936ToUtf8(caption ? caption : "Error"));
}
