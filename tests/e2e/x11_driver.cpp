/*
 * Starts programs as child processes, reads the X screen they draw on, and sends them input or
 * close requests. Screen reads, pointer placement and close requests share one Xlib connection,
 * while xdotool runs as a separate command. A Program forks in its constructor and is then polled
 * through running(), which stores the exit status and takes the pid out of a shared set.
 * waitForAdopted() uses that set to reap just the children that no Program owns. Timed waits go
 * through eventually(), and the describe functions gather text for failure messages.
 */
#include "e2e/x11_driver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

// Xlib's default handler ends the process on a protocol error, which would take the whole test
// program with it.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }  // a window may go between two requests

// One connection for the whole test program, opened before the first program starts. It also
// keeps a server started without -noreset from resetting between two screen reads, a moment in
// which the server drops a program that connects.
Display* connection() {
  static Display* display = nullptr;
  // A failed open leaves the pointer null, so the next call tries again and callers have to cope
  // with null.
  if (!display) {
    display = XOpenDisplay(nullptr);
    if (display) XSetErrorHandler(ignoreErrors);
  }
  return display;
}

// The processes of the Program objects that run: the test's own children, not adopted ones.
std::set<pid_t>& programs() {
  static std::set<pid_t> running;
  return running;
}

// The processes whose parent is this one, from /proc.
std::vector<pid_t> children() {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = pid_t(std::atoi(entry->d_name));
    // atoi gives 0 for names such as "self", which are not processes.
    if (pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (command) state ppid ...: the command may hold spaces and parentheses.
    const size_t close = line.rfind(')');
    // A process that ended after readdir named it leaves the line empty, and it is passed over
    // here.
    if (close == std::string::npos) continue;
    // For "42 (a) b) S 7 ..." the rest is " S 7 ...", so state is S and parent is 7.
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid()) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

}  // namespace

// Orphaned descendants then become children of this process instead of init's, so children() can
// find them and waitpid can reap them. It has to be set before their parent ends.
void adoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

bool waitForAdopted(double seconds) {
  return eventually(seconds, [] {
    bool anyRunning = false;
    for (pid_t pid : children()) {
      // Reaping a Program's child here would take the exit status that running() needs.
      if (programs().count(pid)) continue;
      if (waitpid(pid, nullptr, WNOHANG) != pid) anyRunning = true;
    }
    return !anyRunning;
  });
}

Program::Program(const std::string& path, const std::string& dir, const std::vector<std::string>& env,
                 const std::vector<std::string>& args) {
  // Each program starts with the pointer at the screen's centre, where the server put it at
  // its start, whatever the tests before moved it to.
  if (Display* display = connection()) {
    XWindowAttributes root;
    XGetWindowAttributes(display, DefaultRootWindow(display), &root);
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, root.width / 2, root.height / 2);
    // Waits until the server has handled the warp, so the pointer is in place before the program
    // starts.
    XSync(display, False);
  }
  char name[] = "/tmp/kestra-e2e-stderr-XXXXXX";
  int fd = mkstemp(name);
  // mkstemp has replaced the X's in name by now, so the path is taken after the call.
  stderrPath_ = name;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fd, 2);
    // The directory changes before execv, so a relative program path is resolved against dir. The
    // codes 126 and 127 reach wait() like ordinary exit codes.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // putenv keeps the pointer it is given, so each "NAME=value" entry gets a copy of its own.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // _exit skips the exit handlers and stdio buffers that the child inherited from the test
    // program.
    _exit(127);
  }
  if (pid_ > 0) programs().insert(pid_);
  close(fd);
}

Program::~Program() {
  if (running()) {
    // The signal goes to this one process, not to those it started; the blocking waitpid then
    // leaves no zombie.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    programs().erase(pid_);
  }
  unlink(stderrPath_.c_str());
}

bool Program::running() {
  // A status of -1 means none has been collected. Once one is stored, waitpid is not asked again
  // about a pid that the system may have reused.
  if (status_ != -1 || pid_ <= 0) return false;
  int status;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    programs().erase(pid_);
    return false;
  }
  return true;
}

// Gives the exit code, or -1 when the time runs out or a signal ended the program. A timeout
// leaves the program running.
int Program::wait(double seconds) {
  eventually(seconds, [&] { return !running(); });
  if (running() || status_ == -1) return -1;
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

void Program::signal(int sig) {
  if (running()) kill(pid_, sig);
}

std::string Program::describe() {
  // This is the raw wait status, not the exit code: exit code 3 shows as 768, and death by signal
  // 9 as 9.
  if (!running()) return "the program has ended (status " + std::to_string(status_) + ")\n";
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::string text = "the program runs, /proc stat: " + line + "\n";
  // gdb halts the program while it reads up to eight innermost frames of each thread, then
  // detaches. Without gdb the text is just the stat line.
  const std::string command = "gdb -nx -batch -p " + std::to_string(pid_) +
                              " -ex 'thread apply all bt 8' 2>/dev/null | grep -E '^(Thread|#)' | cut -c1-160 | head -80";
  if (FILE* gdb = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, gdb)) text += buffer;
    pclose(gdb);
  }
  return text;
}

std::string Program::stderrText() const {
  std::ifstream in(stderrPath_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Screenshot::savePpm(const std::string& path) const {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (uint32_t p : pixels) {
    char rgb[3] = {char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF)};
    out.write(rgb, 3);
  }
}

Screenshot grabScreen() {
  Screenshot shot;
  Display* display = connection();
  if (!display) return shot;
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                            AllPlanes, ZPixmap);
  if (image) {
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.resize(size_t(shot.width) * shot.height);
    // The mask drops the unused top byte, so 0xFF000028 compares equal to the colour 0x000028.
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) shot.pixels[size_t(y) * shot.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
  }
  return shot;
}

bool xdotool(const std::string& arguments) {
  // The arguments pass through the shell, so callers quote patterns such as '^KESTRA' themselves.
  std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

namespace {

// Goes down the whole window tree, since a window manager may put a program's window inside a
// frame of its own.
void collectWindows(Display* display, Window window, const std::string& prefix, std::vector<Window>& out) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    // True when the name starts with the prefix: "KESTRA" matches "KESTRA 2" but not "My KESTRA".
    if (std::string(name).rfind(prefix, 0) == 0) out.push_back(window);
    XFree(name);
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) collectWindows(display, children[i], prefix, out);
    if (children) XFree(children);
  }
}

}  // namespace

// Asks the matching windows to close and returns how many were asked; it does not wait for them to
// go.
int closeWindows(const std::string& titlePrefix) {
  Display* display = connection();
  if (!display) return 0;
  std::vector<Window> windows;
  collectWindows(display, DefaultRootWindow(display), titlePrefix, windows);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  for (Window w : windows) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &event);
  }
  // XSendEvent only queues the requests on the connection; the flush sends them.
  XFlush(display);
  return int(windows.size());
}

namespace {

std::string windowName(Display* display, Window window) {
  // None and PointerRoot are special focus values, not windows whose name could be fetched.
  if (window == None) return "none";
  if (window == PointerRoot) return "pointer root";
  char* name = nullptr;
  std::string text = "0x" + [&] {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%lx", window);
    return std::string(hex);
  }();
  if (XFetchName(display, window, &name) && name) {
    text += " \"" + std::string(name) + "\"";
    XFree(name);
  }
  return text;
}

}  // namespace

std::string describeDisplay() {
  const Screenshot shot = grabScreen();
  std::string text = "screen " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
  // The sampled points reach x 750 and y 580 at most, so a smaller or failed screenshot is not
  // indexed.
  if (shot.width >= 800 && shot.height >= 600) {
    char pixels[128];
    std::snprintf(pixels, sizeof pixels, ", pixels (50,300) %06x (310,210) %06x (400,580) %06x", shot.at(50, 300),
                  shot.at(310, 210), shot.at(400, 580));
    text += pixels;
    // Where a folder is named, the screen itself is kept there for a look.
    if (const char* folder = std::getenv("KESTRA_E2E_SHOTS")) {
      // The process id and the clock reading keep repeated calls from overwriting earlier
      // pictures.
      const std::string path = std::string(folder) + "/screen-" + std::to_string(getpid()) + "-" +
                               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".ppm";
      shot.savePpm(path);
      text += ", kept as " + path;
    }
  }
  Display* display = connection();
  if (!display) return text + ", display not opened";
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  text += ", focus " + windowName(display, focus) + ", mapped windows:";
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  // Looks at the root's direct children only, so a window inside a frame is represented by that
  // frame.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
        text += " " + windowName(display, children[i]);
    }
    if (children) XFree(children);
  }
  return text;
}

bool eventually(double seconds, const std::function<bool()>& condition) {
  // The steady clock keeps a change of the system time from stretching or cutting the wait.
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look after the deadline, so the condition runs at least once even with zero seconds.
  return condition();
}

}  // namespace e2e
