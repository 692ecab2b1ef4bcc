// The file services (see files.h).
#include "kestra/files.h"
#include "kestra/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kestra {
namespace {

bool acceptable(const struct stat& st, long long maxBytes) {
  return S_ISREG(st.st_mode) && st.st_size >= 0 && st.st_size <= maxBytes;
}

std::string failed(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool writeAll(int fd, const void* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, static_cast<const char*>(bytes) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// A temporary file beside path that no other save uses: hidden, named with this process's id
// and a number of its own, so two threads or two processes never write the same one. A file of
// the same name is one that a killed process of the same id left: it is removed first.
int makeTemporary(const std::string& path, std::string& temporary) {
  static std::atomic<unsigned> serial{0};
  temporary = folderOf(path) + "/." + nameOf(path) + "." + std::to_string(::getpid()) + "-" +
              std::to_string(serial++) + ".tmp";
  ::unlink(temporary.c_str());
  // The mode before the user's umask, as any new file of the user's gets.
  return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// After a rename the folder's entry is flushed too, so that the new file survives a power cut.
void flushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int openRegularDescriptor(const std::string& path, long long maxBytes) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !acceptable(st, maxBytes)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !acceptable(st, maxBytes) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

FILE* openRegularFile(const std::string& path, long long maxBytes) {
  const int fd = openRegularDescriptor(path, maxBytes);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "rb");
  if (!file) ::close(fd);
  return file;
}

bool makeFolders(const std::string& folder, std::string& why) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error) return true;
  why = "cannot make " + folder + ": " + error.message();
  return false;
}

bool replaceWhole(const std::string& path, const void* bytes, size_t size, std::string& why) {
  if (path.empty()) {
    why = "no file is named";
    return false;
  }
  if (!makeFolders(folderOf(path), why)) return false;
  std::string temporary;
  const int fd = makeTemporary(path, temporary);
  if (fd < 0) {
    why = failed("cannot make", temporary);
    return false;
  }
  bool ok = writeAll(fd, bytes, size);
  if (!ok) why = failed("cannot write", temporary);
  if (ok && ::fsync(fd) != 0) {
    why = failed("cannot flush", temporary);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    why = failed("cannot write", temporary);
    ok = false;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    why = failed("cannot rename into", path);
    ok = false;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  flushFolder(folderOf(path));
  host::fileReplaced();
  return true;
}

namespace {

bool existsAt(const std::string& path) {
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
  if (path.empty() || existsAt(path)) return path;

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
    if (!existsAt(candidate) && part != "." && part != "..") {
      std::string match = findIgnoringCase(resolved, part);
      if (match.empty()) return path;
      candidate = resolved + match;
    }
    resolved = candidate + (i + 1 < parts.size() ? "/" : "");
  }
  return resolved;
}

}  // namespace kestra
