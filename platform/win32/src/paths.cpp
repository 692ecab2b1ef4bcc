// The data files opened by the names the programs write (resolvePath, files.h), and the Win32
// file calls on them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_set>

#include "kestra/files.h"
#include "kestra/hooks.h"
#include "kestra/win32_layer.h"

namespace kestra {
namespace {

// A descriptor of the data file that a name as the programs write it stands for, or -1. A
// replay depends on the data files the program reads from its working folder, so each one
// opened is noted.
int openDataDescriptor(const char* windowsPath, long long maxBytes) {
  std::string path = resolvePath(windowsPath);
  int fd = openRegularDescriptor(path, maxBytes);
  if (fd >= 0) hooks::dataFiles().dataFileOpened(windowsPath, path);
  return fd;
}

FILE* openStream(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, mode);
  if (!file) ::close(fd);
  return file;
}

}  // namespace

FILE* openDataFile(const char* windowsPath, long long maxBytes) {
  return openStream(openDataDescriptor(windowsPath, maxBytes), "r");
}

}  // namespace kestra

// A file handle is the address of one of these; the set of those open tells a handle from
// any other value, so a stale or made-up handle is refused instead of read through.
namespace {

struct OpenFile {
  int fd;
};

std::mutex openFilesLock;
std::unordered_set<OpenFile*> openFiles;

int descriptorOf(HANDLE handle) {
  std::lock_guard<std::mutex> hold(openFilesLock);
  auto found = openFiles.find(static_cast<OpenFile*>(handle));
  return found == openFiles.end() ? -1 : (*found)->fd;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD,
                          HANDLE) {
  if (!name || access != GENERIC_READ || creation != OPEN_EXISTING) return INVALID_HANDLE_VALUE;
  int fd = kestra::openDataDescriptor(name, std::numeric_limits<long long>::max());
  if (fd < 0) return INVALID_HANDLE_VALUE;
  auto* file = new OpenFile{fd};
  std::lock_guard<std::mutex> hold(openFilesLock);
  openFiles.insert(file);
  return file;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD high) {
  struct stat st;
  int fd = descriptorOf(file);
  if (fd < 0 || ::fstat(fd, &st) != 0) return INVALID_FILE_SIZE;
  uint64_t size = uint64_t(st.st_size);
  if (high) *high = DWORD(size >> 32);
  return DWORD(size);
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
  if (done) *done = 0;
  int fd = descriptorOf(file);
  if (fd < 0 || overlapped || (!buffer && count > 0)) return FALSE;
  DWORD total = 0;
  while (total < count) {
    ssize_t got = ::read(fd, static_cast<char*>(buffer) + total, count - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FALSE;
    if (got == 0) break;
    total += DWORD(got);
  }
  if (done) *done = total;
  return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE object) {
  OpenFile* file = static_cast<OpenFile*>(object);
  {
    std::lock_guard<std::mutex> hold(openFilesLock);
    if (openFiles.erase(file) == 0) return FALSE;
  }
  ::close(file->fd);
  delete file;
  return TRUE;
}
