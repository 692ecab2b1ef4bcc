// The data folder a program works in.
#include "kestra/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "kestra/files.h"
#include "kestra/win32_layer.h"

namespace kestra {
namespace {

bool holdsWaveFile(const std::string& folder) {
  std::string path = resolvePath((folder + "/a.txt").c_str());
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string dataFolderFor(const std::string& workingFolder, const std::string& programPath) {
  if (holdsWaveFile(workingFolder)) return workingFolder;
  size_t slash = programPath.rfind('/');
  if (slash == std::string::npos) return workingFolder;
  std::string installed = programPath.substr(0, slash) + "/../share/kestra";
  return holdsWaveFile(installed) ? installed : workingFolder;
}

void enterDataFolder() {
  char cwd[PATH_MAX];
  // A working folder that was removed holds nothing: "." then names no wave file either.
  std::string here = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
  // The program file itself, its links resolved: a link to the program elsewhere (in ~/bin,
  // say) still finds the data folder beside the real one.
  char program[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return;
  program[length] = '\0';
  std::string folder = dataFolderFor(here, program);
  // A folder that cannot be entered leaves the program where it was started.
  if (folder != here && ::chdir(folder.c_str()) != 0) return;
}

}  // namespace kestra
