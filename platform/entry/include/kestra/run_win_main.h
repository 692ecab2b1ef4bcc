// The process entries of programs written for WinMain: the launcher's plain one
// (plain_main.cpp) and the game's, with its options and its session (game_main.cpp), both
// around runWinMain.
#pragma once

namespace kestra {

// Calls the program's WinMain with the command line of argv[1..] (joined by spaces, as Windows
// gives it), and returns its exit code, except that a program that could not show itself
// because no display answered ends with 1, whatever its WinMain returns (the launcher's
// returns 0 once its message loop ends, and it ends at once without a window).
int runWinMain(int argc, char** argv);

}  // namespace kestra
