// DirectInput 8's keyboard and mouse on SDL2. An event watch keeps each device's state as
// SDL's events arrive (also events pushed by tests). Exclusive foreground devices work only
// while their window has the keyboard focus; losing it makes reads fail with
// DIERR_INPUTLOST until the device is acquired again in the foreground. The mouse in that
// mode is SDL's relative mouse mode, so the pointer is captured while the game is in front;
// under X11 the motion of pointers that place the pointer rather than move it is taken from the
// pointer itself (x11_pointer.h).
// Game controllers add to the system mouse and keyboard (kestra/gamepad.h).
#include <SDL.h>
#include <dinput.h>
#include <kestra/com_object.h>
#include <kestra/gamepad.h>
#include <kestra/hooks.h>
#include <kestra/win32_layer.h>

#include <array>
#include <cstring>

#include "x11_pointer.h"

const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID DIPROP_BUFFERSIZE = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const DIDATAFORMAT c_dfDIKeyboard = {24, 16, 2, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse = {24, 16, 2, sizeof(DIMOUSESTATE), 7, nullptr};

namespace kestra {
namespace {

// DirectInput scan codes of SDL's scan codes; 0 for keys the programs never read.
uint8_t scanCode(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return uint8_t(DIK_1 + (s - SDL_SCANCODE_1));
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) return uint8_t(DIK_F1 + (s - SDL_SCANCODE_F1));
  static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return letters[s - SDL_SCANCODE_A];
  switch (s) {
    case SDL_SCANCODE_ESCAPE: return DIK_ESCAPE;
    case SDL_SCANCODE_0: return DIK_0;
    case SDL_SCANCODE_BACKSPACE: return DIK_BACK;
    case SDL_SCANCODE_TAB: return DIK_TAB;
    case SDL_SCANCODE_RETURN: return DIK_RETURN;
    case SDL_SCANCODE_LCTRL: return DIK_LCONTROL;
    case SDL_SCANCODE_LSHIFT: return DIK_LSHIFT;
    case SDL_SCANCODE_SPACE: return DIK_SPACE;
    case SDL_SCANCODE_UP: return DIK_UP;
    case SDL_SCANCODE_LEFT: return DIK_LEFT;
    case SDL_SCANCODE_RIGHT: return DIK_RIGHT;
    case SDL_SCANCODE_DOWN: return DIK_DOWN;
    default: return 0;
  }
}

enum class Kind { Keyboard, Mouse };

class Device final : public ComObject<IDirectInputDevice8A> {
 public:
  explicit Device(Kind kind) : kind_(kind) { SDL_AddEventWatch(&Device::watch, this); }

  HRESULT SetDataFormat(LPCDIDATAFORMAT format) override {
    if (acquired_) return DIERR_INVALIDPARAM;
    const DIDATAFORMAT* expected = kind_ == Kind::Keyboard ? &c_dfDIKeyboard : &c_dfDIMouse;
    if (format != expected) return DIERR_INVALIDPARAM;
    formatSet_ = true;
    return DI_OK;
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    const DWORD exclusivity = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
    const DWORD scope = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
    if (!sdlWindow(window) || (exclusivity != DISCL_EXCLUSIVE && exclusivity != DISCL_NONEXCLUSIVE) ||
        (scope != DISCL_FOREGROUND && scope != DISCL_BACKGROUND))
      return DIERR_INVALIDPARAM;
    // Taking a device away from every other program while it is not even in front is not
    // something this system offers.
    if (exclusivity == DISCL_EXCLUSIVE && scope == DISCL_BACKGROUND) return E_NOTIMPL;
    window_ = window;
    exclusive_ = exclusivity == DISCL_EXCLUSIVE;
    foregroundOnly_ = scope == DISCL_FOREGROUND;
    return DI_OK;
  }

  HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) override {
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
    if (&property == &DIPROP_BUFFERSIZE || property == DIPROP_BUFFERSIZE) {
      if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
      return DI_OK;  // buffered data is never read: the size is accepted and not used
    }
    return E_NOTIMPL;
  }

  // Acquire and GetDeviceState answer through the listener (a recording keeps the answers, a
  // playback gives the recorded ones instead).
  HRESULT Acquire() override { return hooks::inputDevices().acquire(slot(), [&] { return acquireNow(); }); }

  HRESULT acquireNow() {
    if (!formatSet_) return DIERR_INVALIDPARAM;
    if (foregroundOnly_ && focusWindow() != window_) return DIERR_OTHERAPPHASPRIO;
    if (acquired_ && !lost_) return DI_NOEFFECT;
    acquired_ = true;
    lost_ = false;
    motion_ = {};
    if (kind_ == Kind::Mouse && exclusive_) {
      SDL_SetRelativeMouseMode(SDL_TRUE);
      pointer_.start(sdlWindow(window_));
    }
    return DI_OK;
  }

  HRESULT Unacquire() override {
    if (!acquired_) return DI_NOEFFECT;
    releaseCapture();
    acquired_ = false;
    lost_ = false;
    return DI_OK;
  }

  HRESULT GetDeviceState(DWORD size, LPVOID data) override {
    return hooks::inputDevices().deviceState(slot(), size, data, [&] { return readState(size, data); });
  }

  HRESULT readState(DWORD size, LPVOID data) {
    if (!data) return DIERR_INVALIDPARAM;
    SDL_PumpEvents();  // the watch sees what has arrived since the last pass of the loop
    if (!acquired_) return DIERR_NOTACQUIRED;
    if (lost_) return DIERR_INPUTLOST;
    if (kind_ == Kind::Keyboard) {
      if (size != 256) return DIERR_INVALIDPARAM;
      std::memcpy(data, keys_.data(), 256);
      if (input::readGamepads().escape) static_cast<BYTE*>(data)[DIK_ESCAPE] |= 0x80;
      return DI_OK;
    }
    if (size != sizeof(DIMOUSESTATE)) return DIERR_INVALIDPARAM;
    pointer_.settle(motion_);
    DIMOUSESTATE state{};
    state.lX = motion_[0];
    state.lY = motion_[1];
    state.lZ = motion_[2];
    std::memcpy(state.rgbButtons, buttons_.data(), 4);
    const input::PadInput pad = input::readGamepads();
    state.lX += pad.motionX;
    if (pad.fire) state.rgbButtons[0] |= 0x80;
    std::memcpy(data, &state, sizeof state);
    motion_ = {};
    return DI_OK;
  }

 private:
  ~Device() override {
    SDL_DelEventWatch(&Device::watch, this);
    releaseCapture();
  }

  hooks::InputDevice slot() const {
    return kind_ == Kind::Keyboard ? hooks::InputDevice::Keyboard : hooks::InputDevice::Mouse;
  }

  void releaseCapture() {
    if (kind_ == Kind::Mouse && exclusive_ && acquired_ && !lost_) {
      pointer_.stop();
      SDL_SetRelativeMouseMode(SDL_FALSE);
    }
  }

  bool mine(Uint32 windowId) const { return window_ && windowFromSdlId(windowId) == window_; }

  static int SDLCALL watch(void* self, SDL_Event* event) {
    static_cast<Device*>(self)->observe(*event);
    return 0;
  }

  void observe(const SDL_Event& e) {
    if (kind_ == Kind::Mouse && acquired_ && !lost_) pointer_.observe(e, motion_);
    switch (e.type) {
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && mine(e.window.windowID) && foregroundOnly_ &&
            acquired_ && !lost_) {
          releaseCapture();
          lost_ = true;
          keys_.fill(0);
          buttons_.fill(0);
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (kind_ == Kind::Keyboard) {
          if (uint8_t code = scanCode(e.key.keysym.scancode)) keys_[code] = e.type == SDL_KEYDOWN ? 0x80 : 0;
        }
        break;
      case SDL_MOUSEMOTION:
        if (kind_ == Kind::Mouse && acquired_ && !lost_) {
          motion_[0] += e.motion.xrel;
          motion_[1] += e.motion.yrel;
        }
        break;
      case SDL_MOUSEWHEEL:
        if (kind_ == Kind::Mouse && acquired_ && !lost_) motion_[2] += e.wheel.y * 120;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (kind_ == Kind::Mouse) {
          // Left, right, middle: buttons 0, 1 and 2 of the state.
          int index = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                      : e.button.button == SDL_BUTTON_MIDDLE                                  ? 2 : 3;
          buttons_[size_t(index)] = e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
        }
        break;
      default:
        break;
    }
  }

  Kind kind_;
  HWND window_ = nullptr;
  bool formatSet_ = false, exclusive_ = false, foregroundOnly_ = false, acquired_ = false, lost_ = false;
  std::array<uint8_t, 256> keys_{};
  std::array<uint8_t, 4> buttons_{};
  input::MouseMotion motion_{};
  input::X11Pointer pointer_;
};

class DirectInput final : public ComObject<IDirectInput8A> {
 public:
  HRESULT CreateDevice(REFGUID device, IDirectInputDevice8A** created, LPUNKNOWN outer) override {
    if (!created) return DIERR_INVALIDPARAM;
    *created = nullptr;
    if (outer) return E_NOINTERFACE;
    if (device == GUID_SysKeyboard) {
      *created = new Device(Kind::Keyboard);
    } else if (device == GUID_SysMouse) {
      *created = new Device(Kind::Mouse);
    } else {
      return DIERR_DEVICENOTREG;
    }
    return DI_OK;
  }

};

}  // namespace
}  // namespace kestra

HRESULT WINAPI DirectInput8Create(HINSTANCE, DWORD version, REFIID iid, LPVOID* out, LPUNKNOWN outer) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return E_NOINTERFACE;
  if (version != 0x0800) return DIERR_INVALIDPARAM;
  if (!(iid == IID_IDirectInput8A)) return E_NOINTERFACE;
  if (!kestra::ensureVideo()) return DIERR_NOTINITIALIZED;
  kestra::input::startGamepads();  // without it, the game still has its mouse and keyboard
  // A pad's start button is the pause key, as P is.
  kestra::input::setPauseHandler([] { kestra::hooks::windowSystem().pauseKey(); });
  *out = static_cast<IDirectInput8A*>(new kestra::DirectInput());
  return DI_OK;
}
