// The process entry of a program written for WinMain.
#include <SDL.h>

#include <string>

#include <windows.h>

#include "kestra/data_folder.h"
#include "kestra/win32_layer.h"

int main(int argc, char** argv) {
  // Typed in a terminal anywhere, the programs still work in their data folder.
  kestra::enterDataFolder();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  int code = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
  // A program that could not show itself has failed, whatever its WinMain returns (the
  // launcher's returns 0 once its message loop ends, and it ends at once without a window).
  if (code == 0 && kestra::displayRefused()) code = 1;
  SDL_Quit();
  return code;
}
