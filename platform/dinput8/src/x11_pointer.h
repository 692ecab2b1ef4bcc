// The captured mouse's motion under X11 for pointers that place the pointer instead of moving
// it: a virtual machine's tablet, a VNC or remote-desktop viewer, a tool that warps the pointer.
//
// SDL 2.26's relative mouse mode on X11 takes its motion from XInput2's raw events, which carry
// what a device reported before the server moved the pointer. For a mouse that is its motion,
// unaccelerated and not held back by the window's edge, which is what DirectInput reads. Other
// pointers fail it two ways:
//   - a pointer placed without a device (XWarpPointer, as xdotool's mousemove and some remote
//     tools do) makes no raw event at all: SDL reports no motion;
//   - a device that reports positions puts them in its raw events, and SDL hands them on as if
//     they were motion (large numbers, nearly always positive). Such a device either says so (a
//     tablet's absolute axes, in the device's own units) or does not: XTest's absolute motion,
//     as x11vnc injects it, and the pointers of Xvnc and similar servers declare relative axes
//     but give the server screen positions.
// SDL's other way of relative mode, warping the pointer back to the window's centre after each
// move (SDL_HINT_MOUSE_RELATIVE_MODE_WARP), is no cure: a device that reports positions does not
// follow the warp, so each of its moves reads as the distance from the centre to where it went,
// not from where it was (in the right half of the window a step left reads as a move right); and
// a mouse would get the server's acceleration and lose what a fast move carries past the edge.
//
// So the mouse keeps SDL's relative mode, and this watch follows the XInput2 events that SDL
// passes on as SDL_SYSWMEVENT (SDL 2.26 has no other way to tell which device moved the pointer,
// or whether it moved at all) and corrects what SDL reported:
//   - a raw event that reads as a position (the device declares absolute axes, or its values are
//     where the pointer now stands) counts as the distance the pointer moved, not as SDL's
//     reading of it;
//   - a pointer move that no raw event caused counts as the distance the pointer moved;
//   - any other raw event is a mouse's motion and stays exactly as SDL reported it, also when
//     the edge of the window held the pointer back.
// A mouse's motion is misread as a position only when it takes the pointer onto the very numbers
// of that motion (near the screen's top-left corner, or onto the window's top-left pixel); it
// then counts the pointer's own distance, the same way, for that one event. Motion towards the
// top or the left, which the edge may hold back, is negative, and no position is.
//
// Elsewhere than X11 (Wayland, the browser) SDL's relative motion is used as it is.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <array>
#include <cstdint>

#if defined(SDL_VIDEO_DRIVER_X11) && __has_include(<X11/extensions/XInput2.h>)
#define KESTRA_X11_POINTER 1
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#endif

namespace kestra::input {

// Motion as DIMOUSESTATE counts it: x, y, wheel.
using MouseMotion = std::array<int32_t, 3>;

#if KESTRA_X11_POINTER

class X11Pointer {
 public:
  // Starts following the pointer of the window; the mouse has just been captured. Does nothing
  // when the window is not an X11 window or the X libraries' calls cannot be found.
  void start(SDL_Window* window) {
    stop();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    const Calls& x = calls();
    if (!x.loaded) return;
    display_ = info.info.x11.display;
    window_ = info.info.x11.window;
    int event = 0, error = 0;
    if (!x.queryExtension(display_, "XInputExtension", &opcode_, &event, &error)) return;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    if (!x.queryPointer(display_, window_, &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons)) return;
    sdlWindow_ = window;
    pointer_ = {rootX, rootY};
    origin_ = {rootX - windowX, rootY - windowY};
    devices_.clear();
    pending_.reset();
    sdlJustMoved_ = false;
    sysWmWas_ = SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    active_ = true;
  }

  void stop() {
    if (!active_) return;
    active_ = false;
    SDL_EventState(SDL_SYSWMEVENT, sysWmWas_);
  }

  // Sees every event, in the order SDL makes them; adds its corrections to motion.
  void observe(const SDL_Event& e, MouseMotion& motion) {
    if (!active_) return;
    if (e.type == SDL_MOUSEMOTION) {
      // SDL sends the motion it reads from a raw event just before it passes that event on.
      sdlMotion_ = {e.motion.xrel, e.motion.yrel};
      sdlJustMoved_ = true;
      return;
    }
    const bool sdlMoved = sdlJustMoved_;
    sdlJustMoved_ = false;
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    const XGenericEventCookie& cookie = e.syswm.msg->msg.x11.event.xcookie;
    // The cookie's data is there only while SDL hands the event on, which is when a watch sees it.
    if (cookie.type != GenericEvent || cookie.extension != opcode_ || !cookie.data) return;
    // Out of relative mode (a message box in front) SDL's motion is the pointer's own already.
    const bool relative = SDL_GetRelativeMouseMode();
    if (cookie.evtype == XI_RawMotion) {
      if (relative) rawMotion(*static_cast<const XIRawEvent*>(cookie.data), sdlMoved, motion);
    } else if (cookie.evtype == XI_Motion) {
      pointerMotion(*static_cast<const XIDeviceEvent*>(cookie.data), relative, motion);
    }
  }

  // Settles the last raw event before a read: when the pointer has not moved after it, no
  // pointer event will come for it (the server sends a device's raw event and the pointer's
  // move together).
  void settle(MouseMotion& motion) {
    if (!pending_) return;
    if (readsAsPosition(*pending_, pointer_)) subtract(motion, pending_->sdl);
    pending_.reset();
  }

 private:
  using Position = std::array<int, 2>;

  // The few Xlib and XInput2 calls this needs, found in the libraries SDL has loaded for its
  // X11 video driver, so that the layer adds no link to them.
  struct Calls {
    using QueryPointer = int (*)(Display*, ::Window, ::Window*, ::Window*, int*, int*, int*, int*, unsigned int*);
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    using QueryDevice = XIDeviceInfo* (*)(Display*, int, int*);
    using FreeDeviceInfo = void (*)(XIDeviceInfo*);
    QueryPointer queryPointer = nullptr;
    QueryExtension queryExtension = nullptr;
    QueryDevice queryDevice = nullptr;
    FreeDeviceInfo freeDeviceInfo = nullptr;
    bool loaded = false;
  };

  static const Calls& calls() {
    static const Calls c = [] {
      Calls found;
      void* x11 = SDL_LoadObject("libX11.so.6");
      void* xi = SDL_LoadObject("libXi.so.6");
      if (!x11 || !xi) return found;
      found.queryPointer = reinterpret_cast<Calls::QueryPointer>(SDL_LoadFunction(x11, "XQueryPointer"));
      found.queryExtension = reinterpret_cast<Calls::QueryExtension>(SDL_LoadFunction(x11, "XQueryExtension"));
      found.queryDevice = reinterpret_cast<Calls::QueryDevice>(SDL_LoadFunction(xi, "XIQueryDevice"));
      found.freeDeviceInfo = reinterpret_cast<Calls::FreeDeviceInfo>(SDL_LoadFunction(xi, "XIFreeDeviceInfo"));
      found.loaded = found.queryPointer && found.queryExtension && found.queryDevice && found.freeDeviceInfo;
      return found;
    }();
    return c;
  }

  // A device's raw event: its x and y (valuators 0 and 1) and what SDL counted for it.
  struct Raw {
    Time time = 0;
    int source = 0;
    bool hasXY = false;
    double x = 0, y = 0;
    bool positions = false;  // the device declares absolute x and y
    std::array<int32_t, 2> sdl{};
  };

  void rawMotion(const XIRawEvent& event, bool sdlMoved, MouseMotion& motion) {
    Raw raw;
    raw.time = event.time;
    raw.source = event.sourceid;
    // Values come for the axes set in the mask, in axis order.
    const bool hasX = event.valuators.mask_len > 0 && XIMaskIsSet(event.valuators.mask, 0);
    const bool hasY = event.valuators.mask_len > 0 && XIMaskIsSet(event.valuators.mask, 1);
    if (hasX) raw.x = event.raw_values[0];
    if (hasY) raw.y = event.raw_values[hasX ? 1 : 0];
    raw.hasXY = hasX && hasY;
    // A raw event can come twice over; SDL counts it once.
    if (pending_ && pending_->time == raw.time && pending_->source == raw.source && pending_->x == raw.x &&
        pending_->y == raw.y)
      return;
    settle(motion);
    raw.positions = reportsPositions(raw.source);
    if (sdlMoved) raw.sdl = sdlMotion_;
    pending_ = raw;
  }

  void pointerMotion(const XIDeviceEvent& event, bool relative, MouseMotion& motion) {
    const Position now = {int(std::floor(event.root_x)), int(std::floor(event.root_y))};
    if (event.event == window_) {
      origin_ = {int(std::floor(event.root_x - event.event_x)), int(std::floor(event.root_y - event.event_y))};
    }
    if (relative) {
      const std::array<int32_t, 2> moved = {now[0] - pointer_[0], now[1] - pointer_[1]};
      if (pending_ && pending_->time == event.time && pending_->source == event.sourceid) {
        // The device's raw event moved the pointer here.
        if (readsAsPosition(*pending_, now)) {
          subtract(motion, pending_->sdl);
          add(motion, moved);
        }
        pending_.reset();
      } else {
        settle(motion);
        add(motion, moved);  // placed without a device
      }
    }
    pointer_ = now;
  }

  // Whether a raw event's numbers are a position: the device says its axes are, or they are
  // where the pointer stands (inside the window, which the capture confines it to). Screen
  // positions are never negative.
  bool readsAsPosition(const Raw& raw, const Position& pointer) const {
    if (raw.positions) return true;
    if (!raw.hasXY || raw.x < 0 || raw.y < 0) return false;
    int width = 1, height = 1;
    SDL_GetWindowSize(sdlWindow_, &width, &height);
    const double x = std::clamp(raw.x, double(origin_[0]), double(origin_[0] + width - 1));
    const double y = std::clamp(raw.y, double(origin_[1]), double(origin_[1] + height - 1));
    return std::fabs(x - pointer[0]) < 1 && std::fabs(y - pointer[1]) < 1;
  }

  // Whether the device declares absolute x and y axes (asked once per device and capture).
  bool reportsPositions(int device) {
    auto known = devices_.find(device);
    if (known != devices_.end()) return known->second;
    bool absolute = false;
    int count = 0;
    if (XIDeviceInfo* info = calls().queryDevice(display_, device, &count)) {
      for (int i = 0; i < count; ++i)
        for (int c = 0; c < info[i].num_classes; ++c) {
          const auto* axis = reinterpret_cast<const XIValuatorClassInfo*>(info[i].classes[c]);
          if (axis->type == XIValuatorClass && axis->number < 2 && axis->mode == XIModeAbsolute) absolute = true;
        }
      calls().freeDeviceInfo(info);
    }
    devices_[device] = absolute;
    return absolute;
  }

  static void add(MouseMotion& motion, const std::array<int32_t, 2>& d) {
    motion[0] += d[0];
    motion[1] += d[1];
  }
  static void subtract(MouseMotion& motion, const std::array<int32_t, 2>& d) {
    motion[0] -= d[0];
    motion[1] -= d[1];
  }

  bool active_ = false;
  Uint8 sysWmWas_ = SDL_DISABLE;
  Display* display_ = nullptr;
  ::Window window_ = 0;
  int opcode_ = -1;
  SDL_Window* sdlWindow_ = nullptr;
  Position pointer_{}, origin_{};
  std::map<int, bool> devices_;
  std::optional<Raw> pending_;
  std::array<int32_t, 2> sdlMotion_{};
  bool sdlJustMoved_ = false;
};

#else

// Without X11, SDL's relative motion is all there is.
class X11Pointer {
 public:
  void start(SDL_Window*) {}
  void stop() {}
  void observe(const SDL_Event&, MouseMotion&) {}
  void settle(MouseMotion&) {}
};

#endif

}  // namespace kestra::input
