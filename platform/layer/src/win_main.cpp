// The process entry of a program written for WinMain.
#include <SDL.h>

#include <string>

#include <windows.h>

#include "kestra/data_folder.h"

int main(int argc, char** argv) {
  // Typed in a terminal anywhere, the programs still work in their data folder.
  kestra::enterDataFolder();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  int code = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
  SDL_Quit();
  return code;
}
