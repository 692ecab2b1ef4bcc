// ShellExecuteA in the browser: there are no processes to start. The one program the page holds
// besides the one running is the game (the launcher's Start Game); the page starts it in the
// same tab once this program has ended. A web address opens in a new tab.
#include <strings.h>

#include <cstring>
#include <string>

#include "kestra/win32_layer.h"
#include "kestra/win32_testing.h"

extern "C" {
// library_kestra.js: true when the page does it.
bool kestra_start_program(const char* name, const char* parameters);
bool kestra_open_address(const char* address);
}

namespace {

constexpr intptr_t kStarted = 42;  // any value above 32 means success

HINSTANCE result(intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

bool isWebAddress(const char* s) {
  return s && (strncasecmp(s, "http://", 7) == 0 || strncasecmp(s, "https://", 8) == 0) &&
         std::strpbrk(s, " \t\r\n") == nullptr;
}

// The program's name without its folder and without .exe.
std::string programName(const char* file) {
  std::string name = file;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0) name.resize(name.size() - 4);
  return name;
}

intptr_t openAddress(HWND owner, const char* address) {
  if (kestra_open_address(address)) return kStarted;
  kestra::showMessageBox(owner, "Cannot open " + std::string(address) + " in a browser: the page may not open tabs.",
                         "Web page");
  return SE_ERR_NOASSOC;
}

}  // namespace

namespace kestra {

int shellOpensPending() { return 0; }  // an address is opened at once

}  // namespace kestra

HINSTANCE WINAPI ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR, INT) {
  if (!file || !*file) {
    kestra::showMessageBox(owner, "No program or document was named.", "Error");
    return result(ERROR_FILE_NOT_FOUND);
  }
  if (operation && *operation && strcasecmp(operation, "open") != 0) {
    kestra::showMessageBox(owner, "Cannot start \"" + std::string(file) + "\": no program is associated with the action \"" +
                                      operation + "\".", programName(file));
    return result(SE_ERR_NOASSOC);
  }
  if (isWebAddress(file)) return result(openAddress(owner, file));
  if (strcasecmp(file, "IEXPLORE.EXE") == 0 || strcasecmp(file, "IEXPLORE") == 0) {
    if (isWebAddress(parameters)) return result(openAddress(owner, parameters));
    kestra::showMessageBox(owner, "Cannot open " + std::string(parameters ? parameters : "") +
                                      " in a browser: it is not a web address.", "Web page");
    return result(ERROR_FILE_NOT_FOUND);
  }
  const std::string name = programName(file);
  if (kestra_start_program(name.c_str(), parameters ? parameters : "")) return result(kStarted);
  kestra::showMessageBox(owner, "Cannot start \"" + std::string(file) + "\": the page has no program of that name.", name);
  return result(ERROR_FILE_NOT_FOUND);
}
