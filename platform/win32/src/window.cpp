// Windows, window classes and the message queue on SDL2.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "kestra/plain_window.h"
#include "kestra/hooks.h"
#include "kestra/settings.h"
#include "kestra/win32_layer.h"

namespace {

struct WindowClass {
  WNDPROC proc = nullptr;
};

struct Window {
  SDL_Window* sdl = nullptr;
  WNDPROC proc = nullptr;
  bool fullscreen = false;
  bool plain = false;     // a 2D window: it takes mouse and paint messages
  void* data = nullptr;   // the owner's object, for plain windows
};

std::map<std::string, WindowClass> classes;
std::vector<Window*> windows;
std::deque<MSG> queue;
bool quitPosted = false;
int quitCode = 0;
std::vector<kestra::EventListener> listeners;

Window* find(HWND handle) {
  auto* window = reinterpret_cast<Window*>(handle);
  return std::find(windows.begin(), windows.end(), window) != windows.end() ? window : nullptr;
}

HWND handleOf(Window* window) { return reinterpret_cast<HWND>(window); }

// Virtual-key code of an SDL key; 0 for keys the programs never see by code.
WPARAM virtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  switch (key) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    default: return 0;
  }
}

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = kestra::layerTickCount();
  queue.push_back(msg);
}

void setFullscreen(Window* window, bool on) {
  if (on) {
    // On X, full screen is a request to the window manager. With none running nobody answers it,
    // yet SDL takes the window for as large as the screen and the picture is drawn for that size
    // into a window that kept its own: so the window first covers the screen by itself.
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window->sdl)), &screen) == 0) {
      SDL_SetWindowBordered(window->sdl, SDL_FALSE);
      SDL_SetWindowPosition(window->sdl, screen.x, screen.y);
      SDL_SetWindowSize(window->sdl, screen.w, screen.h);
    }
  }
  if (SDL_SetWindowFullscreen(window->sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) {
    window->fullscreen = on;
    if (!on) {
      // The window of KESTRA_WINDOWED=1: title bar and border, whatever the popup style.
      SDL_SetWindowBordered(window->sdl, SDL_TRUE);
      SDL_SetWindowSize(window->sdl, 800, 600);
      SDL_SetWindowPosition(window->sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
}

// The SDL event that carries a message posted from another thread.
Uint32 crossThreadEvent() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

Window* plainWindow(uint32_t sdlId) {
  Window* w = find(kestra::windowFromSdlId(sdlId));
  return w && w->plain ? w : nullptr;
}

// P and the Pause key, without Ctrl, Alt or the logo key: the layer's own, never seen by the
// program as messages.
bool isPauseKey(const SDL_Keysym& key) {
  return (key.sym == SDLK_p || key.sym == SDLK_PAUSE) && !(key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI));
}

WPARAM mouseKeyFlags(Uint32 buttons) {
  WPARAM flags = 0;
  if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
  SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
  if (mod & KMOD_CTRL) flags |= MK_CONTROL;
  return flags;
}

// Mouse messages go only to plain windows: the game reads its mouse through DirectInput, and
// its window procedure has never seen them.
void translateMouse(const SDL_Event& event) {
  if (event.type == SDL_MOUSEMOTION) {
    if (Window* w = plainWindow(event.motion.windowID))
      post(handleOf(w), WM_MOUSEMOVE, mouseKeyFlags(event.motion.state), MAKELPARAM(event.motion.x, event.motion.y));
    return;
  }
  Window* w = plainWindow(event.button.windowID);
  if (!w) return;
  bool down = event.type == SDL_MOUSEBUTTONDOWN;
  UINT message;
  switch (event.button.button) {
    case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    default: return;
  }
  post(handleOf(w), message, mouseKeyFlags(SDL_GetMouseState(nullptr, nullptr)),
       MAKELPARAM(event.button.x, event.button.y));
}

void postPaint(HWND window) {
  for (const MSG& m : queue)
    if (m.hwnd == window && m.message == WM_PAINT) return;
  post(window, WM_PAINT, 0, 0);
}

// Turns one SDL event into window messages. Alt+Enter is the layer's own: it switches the
// window between full screen and a window and is never seen by the program.
void translate(const SDL_Event& event) {
  for (kestra::EventListener listener : listeners) listener(event);
  switch (event.type) {
    case SDL_QUIT:
      // A termination request (Ctrl+C, the session ending) closes every window.
      for (Window* w : windows) post(handleOf(w), WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        if (HWND w = kestra::windowFromSdlId(event.window.windowID)) post(w, WM_CLOSE, 0, 0);
      }
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        if (Window* w = plainWindow(event.window.windowID)) postPaint(handleOf(w));
      }
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      translateMouse(event);
      break;
    case SDL_KEYDOWN: {
      HWND target = kestra::windowFromSdlId(event.key.windowID);
      if (!target) break;
      if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT)) {
        // Only the program's window switches; a start window or a message box stays as it is.
        Window* w = find(target);
        if (!event.key.repeat && !w->plain) setFullscreen(w, !w->fullscreen);
        break;
      }
      if (isPauseKey(event.key.keysym) && !find(target)->plain) {
        if (!event.key.repeat) kestra::hooks::windowSystem().pauseKey();
        break;
      }
      WPARAM vk = virtualKey(event.key.keysym.sym);
      if (vk == 0) break;
      LPARAM lParam = 1 | (LPARAM(event.key.keysym.scancode & 0xFF) << 16);
      if (event.key.repeat) lParam |= LPARAM(1) << 30;
      post(target, WM_KEYDOWN, vk, lParam);
      break;
    }
    case SDL_KEYUP: {
      HWND target = kestra::windowFromSdlId(event.key.windowID);
      WPARAM vk = virtualKey(event.key.keysym.sym);
      if (target && vk) post(target, WM_KEYUP, vk, 1 | (LPARAM(3) << 30));
      break;
    }
    default:
      if (event.type == crossThreadEvent()) {
        HWND target = static_cast<HWND>(event.user.data1);
        if (find(target)) post(target, UINT(event.user.code), WPARAM(reinterpret_cast<uintptr_t>(event.user.data2)), 0);
      }
      break;
  }
}

// While a replay plays, the player's input is not the program's: a close request or Escape
// stops the playback, Alt+Enter still switches the full screen, the rest is let go.
void translateWhilePlaying(const SDL_Event& event) {
  const bool closing = event.type == SDL_QUIT ||
                       (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) ||
                       (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE);
  if (closing) kestra::hooks::windowSystem().playerStops();
  if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT))
    translate(event);
}

// Polls the window system into the queue, then hands the poll to the listener (a recording
// keeps what was queued, a playback queues the recorded messages instead).
void pumpEvents() {
  const size_t firstNew = queue.size();
  bool exposed = false;
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      exposed |= event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED;
      if (kestra::hooks::windowSystem().eventsReachTheProgram()) {
        translate(event);
      } else {
        translateWhilePlaying(event);
      }
    }
  }
  kestra::hooks::windowSystem().polled(queue, firstNew, exposed);
}

bool matches(const MSG& msg, HWND filter, UINT min, UINT max) {
  if (filter && msg.hwnd != filter) return false;
  if (min == 0 && max == 0) return true;
  return msg.message >= min && msg.message <= max;
}

}  // namespace

namespace kestra {

namespace {
bool refused = false;  // no display answered: said once, the later callers fail as quietly
}  // namespace

bool displayRefused() { return refused; }

bool ensureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  if (refused) return false;
  // A full-screen window that loses the focus stays as it is, as the game window does.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "kestra: cannot open the display: %s\n", SDL_GetError());
    refused = true;
    return false;
  }
  // When no display answers, SDL falls back on a driver that shows nothing. The program's window
  // would be one nobody sees and nobody can give the keyboard to, and the program would wait for
  // it for ever: such a driver is taken only when it is asked for by name (SDL_VIDEODRIVER).
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool showsNothing = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (showsNothing && !SDL_GetHint(SDL_HINT_VIDEODRIVER)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "kestra: cannot open the display: none answered (DISPLAY=%s, WAYLAND_DISPLAY=%s)\n",
                 x11 ? x11 : "unset", wayland ? wayland : "unset");
    refused = true;
    return false;
  }
  return true;
}

SDL_Window* sdlWindow(HWND handle) {
  Window* w = find(handle);
  return w ? w->sdl : nullptr;
}

HWND windowFromSdlId(uint32_t id) {
  for (Window* w : windows)
    if (SDL_GetWindowID(w->sdl) == id) return handleOf(w);
  return nullptr;
}

HWND createPlainWindow(const std::string& title, int x, int y, int width, int height, uint32_t sdlFlags,
                       WNDPROC proc, void* data) {
  if (!proc || !ensureVideo()) return nullptr;
  // SDL would put a 2D window's pixels on screen through an OpenGL texture; these windows take
  // the display's own image transfer (on X, shared memory) and never touch OpenGL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* sdl = SDL_CreateWindow(title.c_str(), x, y, std::max(width, 1), std::max(height, 1),
                                     (sdlFlags & ~Uint32(SDL_WINDOW_OPENGL)) | SDL_WINDOW_HIDDEN);
  if (!sdl) {
    std::fprintf(stderr, "kestra: cannot create a window: %s\n", SDL_GetError());
    return nullptr;
  }
  auto* window = new Window{sdl, proc, false, true, data};
  windows.push_back(window);
  hooks::windowSystem().windowCreated(handleOf(window));
  return handleOf(window);
}

bool postFromAnyThread(HWND window, UINT message, WPARAM wParam) {
  if (!SDL_WasInit(SDL_INIT_EVENTS) || crossThreadEvent() == Uint32(-1)) return false;
  SDL_Event event{};
  event.type = crossThreadEvent();
  event.user.code = Sint32(message);
  event.user.data1 = window;
  event.user.data2 = reinterpret_cast<void*>(uintptr_t(wParam));
  return SDL_PushEvent(&event) == 1;
}

void* windowData(HWND handle) {
  Window* w = find(handle);
  return w ? w->data : nullptr;
}

// Polls in short naps instead of SDL's blocking wait: that wait names a window that another
// thread's event may wake through the display, and a window destroyed meanwhile (a form closed
// by its own click) turned the wake-up into an X error that ended the program.
bool waitForEvents(int timeoutMs) {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  constexpr Uint32 kNapMs = 5;
  const Uint32 start = SDL_GetTicks();
  SDL_Event event;
  while (!SDL_PollEvent(&event)) {
    if (timeoutMs >= 0 && SDL_GetTicks() - start >= Uint32(timeoutMs)) return false;
    SDL_Delay(kNapMs);
  }
  translate(event);
  while (SDL_PollEvent(&event)) translate(event);
  return true;
}

void addEventListener(EventListener listener) {
  if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
    listeners.push_back(listener);
}

void invalidateWindow(HWND handle) {
  if (Window* w = find(handle); w && w->plain) postPaint(handle);
}

}  // namespace kestra

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  if (classes.count(wc->lpszClassName)) return 0;
  classes[wc->lpszClassName] = WindowClass{wc->lpfnWndProc};
  return ATOM(classes.size());
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
  return className && classes.erase(className) ? TRUE : FALSE;
}

HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND, HMENU, HINSTANCE, LPVOID) {
  if (!className || !classes.count(className)) return nullptr;
  if (!kestra::ensureVideo()) return nullptr;
  const bool windowed = kestra::settings::windowed();
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (windowed) {
    x = SDL_WINDOWPOS_CENTERED;
    y = SDL_WINDOWPOS_CENTERED;
    width = 800;
    height = 600;
  } else {
    if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  std::string title = kestra::cp936ToUtf8(windowName ? windowName : "");
  // A window's own back buffer with alpha and depth lets the device draw into it directly when
  // their sizes agree (a Direct3D back buffer keeps its alpha); without such a visual the
  // device draws off-screen.
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_Window* sdl = SDL_CreateWindow(title.c_str(), x, y, std::max(width, 1), std::max(height, 1), flags);
  if (!sdl) {
    SDL_GL_ResetAttributes();
    sdl = SDL_CreateWindow(title.c_str(), x, y, std::max(width, 1), std::max(height, 1), flags);
  }
  if (!sdl) {
    std::fprintf(stderr, "kestra: cannot create a window: %s\n", SDL_GetError());
    return nullptr;
  }
  auto* window = new Window{sdl, classes[className].proc, !windowed};
  windows.push_back(window);
  HWND handle = handleOf(window);
  kestra::hooks::windowSystem().windowCreated(handle);
  window->proc(handle, WM_CREATE, 0, 0);
  if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return handle;
}

BOOL WINAPI ShowWindow(HWND handle, int command) {
  Window* w = find(handle);
  if (!w) return FALSE;
  BOOL wasVisible = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
  if (command == SW_HIDE) {
    SDL_HideWindow(w->sdl);
  } else {
    SDL_ShowWindow(w->sdl);
    // Showing a top-level window makes it the active window, as on the platform.
    SDL_RaiseWindow(w->sdl);
    SDL_SetWindowInputFocus(w->sdl);
  }
  return wasVisible;
}

BOOL WINAPI IsWindowVisible(HWND handle) {
  Window* w = find(handle);
  return w && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND handle) { return find(handle) ? TRUE : FALSE; }

BOOL WINAPI DestroyWindow(HWND handle) {
  Window* w = find(handle);
  if (!w) return FALSE;
  w->proc(handle, WM_DESTROY, 0, 0);
  windows.erase(std::find(windows.begin(), windows.end(), w));
  queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const MSG& m) { return m.hwnd == handle; }),
              queue.end());
  SDL_DestroyWindow(w->sdl);
  delete w;
  return TRUE;
}

HWND kestra::focusWindow() {
  SDL_Window* focus = SDL_GetKeyboardFocus();
  return focus ? windowFromSdlId(SDL_GetWindowID(focus)) : nullptr;
}

// The listener may answer otherwise (paused, the program's window is not in front for it).
HWND WINAPI GetForegroundWindow() { return kestra::hooks::windowSystem().foreground(kestra::focusWindow()); }

int WINAPI GetSystemMetrics(int index) {
  if (!kestra::ensureVideo()) return 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  switch (index) {
    case SM_CXSCREEN: return mode.w;
    case SM_CYSCREEN: return mode.h;
    default: return 0;
  }
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg) {
  pumpEvents();
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (!matches(*it, window, filterMin, filterMax)) continue;
    *msg = *it;
    if (removeMsg & PM_REMOVE) queue.erase(it);
    return TRUE;
  }
  // The quit message comes when nothing else is waiting, as on the platform.
  if (quitPosted && (filterMin == 0 && filterMax == 0)) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = WPARAM(quitCode);
    msg->time = kestra::layerTickCount();
    if (removeMsg & PM_REMOVE) quitPosted = false;
    return TRUE;
  }
  return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) { return msg && msg->message == WM_KEYDOWN; }

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  Window* w = find(msg->hwnd);
  return w ? w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window && !find(window)) return FALSE;
  post(window, message, wParam, lParam);
  return TRUE;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = find(window);
  return w ? w->proc(window, message, wParam, lParam) : 0;
}

void WINAPI PostQuitMessage(int exitCode) {
  quitPosted = true;
  quitCode = exitCode;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}

HICON WINAPI LoadIconA(HINSTANCE, LPCSTR name) { return reinterpret_cast<HICON>(const_cast<char*>(name)); }

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR name) {
  return reinterpret_cast<HCURSOR>(const_cast<char*>(name));
}

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD) {
  // The display mode is never changed (the device emulates 800x600 by scaling), so
  // restoring the default mode has nothing to undo.
  return mode ? -2 /* DISP_CHANGE_BADMODE */ : DISP_CHANGE_SUCCESSFUL;
}

BOOL WINAPI WaitMessage() {
  if (!queue.empty() || quitPosted) return TRUE;
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return FALSE;
  kestra::waitForEvents(-1);
  return TRUE;
}
