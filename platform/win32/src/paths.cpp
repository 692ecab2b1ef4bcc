// File names as the programs write them: '\' separates folders and letter case does not matter.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kestra/replay.h"
#include "kestra/win32_layer.h"

namespace kestra {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name but for letter case, or "".
std::string findIgnoringCase(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return "";
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string resolvePath(const char* windowsPath) {
  std::string path = windowsPath ? windowsPath : "";
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty() || exists(path)) return path;

  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  std::string resolved = path[0] == '/' ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty()) continue;
    std::string candidate = resolved + part;
    if (!exists(candidate) && part != "." && part != "..") {
      std::string match = findIgnoringCase(resolved, part);
      if (match.empty()) return path;
      candidate = resolved + match;
    }
    resolved = candidate + (i + 1 < parts.size() ? "/" : "");
  }
  return resolved;
}

namespace {

bool acceptable(const struct stat& st, long long maxBytes) {
  return S_ISREG(st.st_mode) && st.st_size >= 0 && st.st_size <= maxBytes;
}

}  // namespace

FILE* openRegularFile(const std::string& path, long long maxBytes) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !acceptable(st, maxBytes)) return nullptr;
  // The name may change between the check and the open: the open never waits (a pipe put in
  // its place would otherwise block until a writer comes), and what was opened is checked again.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &st) != 0 || !acceptable(st, maxBytes) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE* file = ::fdopen(fd, "r");
  if (!file) ::close(fd);
  return file;
}

FILE* openDataFile(const char* windowsPath, long long maxBytes) {
  std::string path = resolvePath(windowsPath);
  FILE* file = openRegularFile(path, maxBytes);
  // A replay depends on the data files the program reads from its working folder.
  if (file) replay::noteDataFile(windowsPath, path);
  return file;
}

}  // namespace kestra
