/*
 * Wraps WinMain: argv becomes its one command line, its result the exit code.
 */
#include "kestra/run_win_main.h"

#include <windows.h>

#include <string>

#include "kestra/win32_layer.h"

namespace kestra {

int runWinMain(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  const int code = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
  // Only a 0 turns into 1; a nonzero code from WinMain stands.
  return code == 0 && displayRefused() ? 1 : code;
}

}  // namespace kestra
