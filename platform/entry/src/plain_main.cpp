// The process entry of a program written for WinMain (the launcher's).
#include <cstdlib>

#include "kestra/data_folder.h"
#include "kestra/run_win_main.h"
#include "kestra/win32_layer.h"

int main(int argc, char** argv) {
  // Typed in a terminal anywhere, the programs still work in their data folder.
  kestra::enterDataFolder();
  const int code = kestra::runWinMain(argc, argv);
  kestra::shutDown();
  // exit, not return: the same here, but in the browser a program that has waited (the page
  // resumes it) ends with its code only through exit.
  std::exit(code);
}
