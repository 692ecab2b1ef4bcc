// ShellExecuteA: programs are started directly with posix_spawn and an argument vector (never
// through a shell, so no character of a name or parameter can change what runs); web addresses
// go to the desktop's opener, xdg-open. A start that fails is reported as the desktop's shell
// reports it, in a box naming the program or address and the reason, and the caller gets the
// shell's error code as well. The opener's outcome comes later (it may run a browser in its
// foreground until the browser ends), so its box comes through the message loop.
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestra/plain_window.h"
#include "kestra/files.h"
#include "kestra/win32_layer.h"
#include "kestra/win32_testing.h"

extern char** environ;

namespace {

constexpr intptr_t kStarted = 42;  // any value above 32 means success
// A message of the layer's own hidden windows (from WM_APP, 0x8000, on messages are private).
constexpr UINT kOpenerEnded = 0x8001;
// What the box quotes at most of the opener's error output.
constexpr size_t kOpenerErrorsKept = 4096;

HINSTANCE result(intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

bool isWebAddress(const char* s) {
  return s && (strncasecmp(s, "http://", 7) == 0 || strncasecmp(s, "https://", 8) == 0) &&
         std::strpbrk(s, " \t\r\n") == nullptr;
}

bool endsWithExe(const std::string& name) {
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0;
}

bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The parameter string split as a program's start-up code splits its command line: blanks
// separate, double quotes group, a backslash before a quote makes it literal.
std::vector<std::string> splitParameters(const char* parameters) {
  std::vector<std::string> out;
  if (!parameters) return out;
  std::string current;
  bool inQuotes = false, any = false;
  for (const char* p = parameters; *p; ++p) {
    if (*p == '\\' && p[1] == '"') {
      current += '"';
      ++p;
      any = true;
    } else if (*p == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((*p == ' ' || *p == '\t') && !inQuotes) {
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += *p;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

// A failed start: the shell's code and the reason the box gives.
struct Failure {
  intptr_t code;
  std::string reason;
};

Failure failureOf(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
      if (path.find('/') == std::string::npos) return {ERROR_FILE_NOT_FOUND, "no program of that name is installed"};
      // The file is there but what it needs to run (its interpreter) is not.
      if (isFile(path)) return {ERROR_FILE_NOT_FOUND, "a program it needs to run is missing"};
      return {ERROR_FILE_NOT_FOUND, "the file does not exist"};
    case ENOTDIR: return {ERROR_PATH_NOT_FOUND, "a part of its path is not a folder"};
    case EACCES:
    case EPERM: return {SE_ERR_ACCESSDENIED, "it may not be run (permission denied: it is not executable)"};
    case ENOEXEC: return {ERROR_BAD_FORMAT, "it is not a program this system can run"};
    default: return {SE_ERR_OOM, std::strerror(error)};
  }
}

intptr_t reportProgram(HWND owner, const std::string& asked, const std::string& path, const Failure& failure) {
  kestra::showMessageBox(owner, "Cannot start \"" + path + "\": " + failure.reason + ".", baseName(asked));
  return failure.code;
}

intptr_t reportAddress(HWND owner, const std::string& address, const std::string& reason, intptr_t code) {
  kestra::showMessageBox(owner, "Cannot open " + address + " in a browser: " + reason + ".", "Web page");
  return code;
}

// Starts the program; search: look the name up on PATH; errorOutput: a descriptor for the
// program's standard error (-1: the caller's), and standard output then goes nowhere. Returns
// the process id, or the errno of a start that failed (posix_spawn waits until the new program
// has been loaded, so a file that cannot run is known here) as a negative number.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, const char* directory, bool search,
            int errorOutput = -1) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (directory) posix_spawn_file_actions_addchdir_np(&actions, directory);
  if (errorOutput >= 0) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorOutput, STDERR_FILENO);
  }
  pid_t pid = 0;
  int error = search ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                     : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error != 0 ? -error : pid;
}

// A started program is reaped by a thread of its own, so that nothing is left behind while the
// caller runs on.
intptr_t startProgram(HWND owner, const std::string& asked, const std::string& path,
                      const std::vector<std::string>& arguments, const char* directory, bool search) {
  pid_t pid = spawn(path, arguments, directory, search);
  if (pid < 0) return reportProgram(owner, asked, path, failureOf(-pid, path));
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return kStarted;
}

// What the opener's watcher has seen.
struct OpenerVerdict {
  std::mutex guard;
  std::condition_variable changed;
  bool ended = false;
  int status = 0;
  std::string errors;
};

std::atomic<int> opensPending{0};

// Reads the opener's error output until every writer has closed it (a browser it started may
// keep it) and reaps the opener; its exit status and what it wrote until then are the verdict,
// told to the window `notify` when there is one.
void watchOpener(pid_t pid, int errors, std::shared_ptr<OpenerVerdict> verdict, HWND notify) {
  fcntl(errors, F_SETFL, O_NONBLOCK);
  std::string kept;
  bool open = true, ended = false;
  auto drain = [&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(errors, buffer, sizeof buffer)) > 0)
      kept.append(buffer, std::min(size_t(n), kOpenerErrorsKept - std::min(kept.size(), kOpenerErrorsKept)));
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) open = false;
  };
  while (open || !ended) {
    if (open) {
      pollfd p{errors, POLLIN, 0};
      poll(&p, 1, ended ? -1 : 50);
      drain();
    }
    if (ended) continue;
    int status = 0;
    pid_t r = waitpid(pid, &status, open ? WNOHANG : 0);
    if (r == 0 || (r < 0 && errno == EINTR)) continue;
    if (open) drain();  // what it wrote before it ended
    ended = true;
    {
      std::lock_guard<std::mutex> lock(verdict->guard);
      verdict->ended = true;
      verdict->status = r == pid ? status : -1;
      verdict->errors = kept;
    }
    verdict->changed.notify_all();
    if (notify) kestra::postFromAnyThread(notify, kOpenerEnded, 0);
  }
  close(errors);
}

// The last line the opener wrote, as the reason to give.
std::string lastLine(const std::string& text) {
  size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return "";
  size_t start = text.find_last_of("\r\n", end);
  start = start == std::string::npos ? 0 : start + 1;
  std::string line = text.substr(start, end + 1 - start);
  return line.size() > 300 ? line.substr(0, 300) + "..." : line;
}

// The opener's outcome: nothing when it opened the address, else the box and the shell's code.
intptr_t tellOutcome(HWND owner, const std::string& address, OpenerVerdict& verdict) {
  std::unique_lock<std::mutex> lock(verdict.guard);
  const int status = verdict.status;
  const std::string errors = verdict.errors;
  lock.unlock();
  if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return kStarted;
  std::string reason = lastLine(errors);
  if (reason.empty())
    reason = status >= 0 && WIFEXITED(status) ? "xdg-open ended with status " + std::to_string(WEXITSTATUS(status))
                                              : "xdg-open did not finish";
  // xdg-open's status 2: the file or address does not exist; the others: no way to open it.
  bool missing = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 2;
  return reportAddress(owner, address, reason, missing ? ERROR_FILE_NOT_FOUND : SE_ERR_NOASSOC);
}

// An address whose outcome is still to come: a hidden window of the layer hears the watcher
// on the program's own thread and shows the box there.
struct PendingOpen {
  HWND owner;
  std::string address;
  std::shared_ptr<OpenerVerdict> verdict;
};

LRESULT CALLBACK pendingOpenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kOpenerEnded) {
    std::unique_ptr<PendingOpen> pending(static_cast<PendingOpen*>(kestra::windowData(window)));
    DestroyWindow(window);
    if (pending) tellOutcome(pending->owner, pending->address, *pending->verdict);
    --opensPending;
    return 0;
  }
  if (message == WM_CLOSE) return 0;  // it goes when the opener has ended
  return DefWindowProcA(window, message, wParam, lParam);
}

// Hands the address to xdg-open with its error output kept from the terminal. With no display
// to carry its outcome later, waits for it.
intptr_t openAddress(HWND owner, const std::string& address, const char* directory) {
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) return reportAddress(owner, address, std::strerror(errno), SE_ERR_OOM);
  pid_t pid = spawn("xdg-open", {address}, directory, true, channel[1]);
  close(channel[1]);
  if (pid < 0) {
    close(channel[0]);
    if (-pid == ENOENT)
      return reportAddress(owner, address, "the desktop's opener xdg-open is not installed (package xdg-utils)",
                           SE_ERR_NOASSOC);
    return reportAddress(owner, address, "xdg-open cannot be started: " + std::string(std::strerror(-pid)),
                         SE_ERR_NOASSOC);
  }
  auto verdict = std::make_shared<OpenerVerdict>();
  auto* pending = new PendingOpen{owner, address, verdict};
  HWND notify = kestra::createPlainWindow("opener", 0, 0, 1, 1, SDL_WINDOW_BORDERLESS, pendingOpenProc, pending);
  if (!notify) delete pending;
  if (notify) ++opensPending;
  std::thread(watchOpener, pid, channel[0], verdict, notify).detach();
  if (notify) return kStarted;
  std::unique_lock<std::mutex> lock(verdict->guard);
  verdict->changed.wait(lock, [&] { return verdict->ended; });
  lock.unlock();
  return tellOutcome(owner, address, *verdict);
}

}  // namespace

namespace kestra {

int shellOpensPending() { return opensPending; }

}  // namespace kestra

HINSTANCE WINAPI ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT) {
  const std::string asked = file ? file : "";
  if (asked.empty()) {
    kestra::showMessageBox(owner, "No program or document was named.", "Error");
    return result(ERROR_FILE_NOT_FOUND);
  }
  if (operation && *operation && strcasecmp(operation, "open") != 0)
    return result(reportProgram(owner, asked, asked,
                                {SE_ERR_NOASSOC, "no program is associated with the action \"" + std::string(operation) + "\""}));
  if (directory && !*directory) directory = nullptr;
  std::string folder = directory ? kestra::resolvePath(directory) : std::string();
  if (directory && !isFolder(folder))
    return result(reportProgram(owner, asked, asked, {ERROR_PATH_NOT_FOUND, "the folder \"" + folder + "\" does not exist"}));
  const char* dir = directory ? folder.c_str() : nullptr;

  // The browser, or a web address as the file: the user's browser through the desktop's opener.
  if (isWebAddress(file)) return result(openAddress(owner, file, dir));
  if (strcasecmp(file, "IEXPLORE.EXE") == 0 || strcasecmp(file, "IEXPLORE") == 0) {
    if (isWebAddress(parameters)) return result(openAddress(owner, parameters, dir));
    return result(reportAddress(owner, parameters ? parameters : "", "it is not a web address", ERROR_FILE_NOT_FOUND));
  }

  std::string path = kestra::resolvePath(file);
  // A Windows program X.exe is the program X here.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 && endsWithExe(path)) path = kestra::resolvePath(std::string(file, std::strlen(file) - 4).c_str());
  std::vector<std::string> arguments = splitParameters(parameters);
  if (path.find('/') == std::string::npos && !isFile(path))
    return result(startProgram(owner, asked, path, arguments, dir, true));
  if (isFolder(path)) return result(reportProgram(owner, asked, path, {SE_ERR_NOASSOC, "it is a folder, not a program"}));
  // The child changes to the working folder before it starts the program.
  if (path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  return result(startProgram(owner, asked, path, arguments, dir, false));
}
