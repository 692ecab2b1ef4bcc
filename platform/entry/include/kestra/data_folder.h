// The folder a program works in: the game reads its data from its working folder, so a program
// started elsewhere moves to the data folder installed beside it.
#pragma once

#include <string>

namespace kestra {

// The folder to work in for a program at programPath started in workingFolder: the working
// folder itself when it holds the wave file "a.txt" (in any letter case), as a data folder
// does, complete or not; else the data folder beside the program, <program's folder>/../share/kestra,
// when that holds the wave file; else the working folder.
std::string dataFolderFor(const std::string& workingFolder, const std::string& programPath);

// Moves the process to dataFolderFor(its working folder, its own program file); stays where it
// is when that is the working folder or cannot be entered.
void enterDataFolder();

}  // namespace kestra
