// The Windows folder, and 8-bit text of the ANSI code page (936) as UTF-16.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kestra/win32_layer.h"

namespace {

std::string windowsFolder() {
  const char* windir = std::getenv("WINDIR");
  std::string folder;
  if (windir && *windir) {
    folder = windir;
  } else {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return "";
    folder = cwd;
  }
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  // Linux names are UTF-8; the ANSI functions speak code page 936 ('?' where it has no
  // character, as the platform does).
  return kestra::convertText("CP936", "UTF-8", folder, "?");
}

}  // namespace

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  std::string folder = windowsFolder();
  if (folder.empty()) return 0;
  if (!buffer || folder.size() + 1 > size) return UINT(folder.size() + 1);
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return UINT(folder.size());
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wide,
                               int wideLength) {
  if (codePage != CP_ACP && codePage != 936) return 0;
  if (!text || length < -1 || wideLength < 0 || (wideLength > 0 && !wide)) return 0;
  std::string bytes = length == -1 ? std::string(text, std::strlen(text) + 1) : std::string(text, length);
  // Code page 936 holds only characters of the 16-bit range, so one wide character each, in
  // UTF-16 as in UTF-32.
  std::string utf16 = kestra::convertText("UTF-16LE", "CP936", bytes, std::string("\xFD\xFF", 2));
  size_t count = utf16.size() / 2;
  if (count > size_t(INT_MAX)) return 0;
  if (wideLength == 0) return int(count);
  if (count > size_t(wideLength)) return 0;
  for (size_t i = 0; i < count; ++i)
    wide[i] = WCHAR(uint8_t(utf16[2 * i]) | uint8_t(utf16[2 * i + 1]) << 8);
  return int(count);
}
