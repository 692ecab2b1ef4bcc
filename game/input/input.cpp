#include "input/input.h"

#include <dinput.h>

#include "shell/game_globals.h"
#include "shell/text_box.h"

namespace {

// "SetCooperativeLevel() 不支持的协作模式\n" in code page 936.
const char kModeNotSupported[] =
    "SetCooperativeLevel() \xB2\xBB\xD6\xA7\xB3\xD6\xB5\xC4\xD0\xAD\xD7\xF7\xC4\xA3\xCA\xBD\n";

struct DeviceSetup {
  const GUID& guid;
  const DIDATAFORMAT& format;
  IDirectInputDevice8A*& device;
  void (*release)();
  const char* caption;
};

HRESULT setUp(HWND window, const DeviceSetup& setup) {
  HRESULT hr;
  if (!globals.directInput) {
    hr = DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                            reinterpret_cast<void**>(&globals.directInput), nullptr);
    if (FAILED(hr)) return hr;
  }
  hr = globals.directInput->CreateDevice(setup.guid, &setup.device, nullptr);
  if (FAILED(hr)) return hr;
  hr = setup.device->SetDataFormat(&setup.format);
  if (FAILED(hr)) return hr;
  hr = setup.device->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  if (hr == E_NOTIMPL) {
    setup.release();
    showCodePage936Box(window, kModeNotSupported, setup.caption);
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  DIPROPDWORD property{};
  property.diph.dwSize = sizeof(DIPROPDWORD);
  property.diph.dwHeaderSize = sizeof(DIPROPHEADER);
  property.diph.dwObj = 0;
  property.diph.dwHow = DIPH_DEVICE;
  property.dwData = 8;
  hr = setup.device->SetProperty(DIPROP_BUFFERSIZE, &property.diph);
  if (FAILED(hr)) return hr;
  setup.device->Acquire();
  return S_OK;
}

// After a failed read: acquire again for as long as the device answers that input was lost.
void reacquire(IDirectInputDevice8A* device) {
  while (device->Acquire() == DIERR_INPUTLOST) {
  }
}

void release(IDirectInputDevice8A*& device, IDirectInputDevice8A* other) {
  if (device) {
    device->Unacquire();
    device->Release();
    device = nullptr;
  }
  // The release that gives up the last device releases DirectInput too.
  if (globals.directInput && !other) {
    globals.directInput->Release();
    globals.directInput = nullptr;
  }
}

}  // namespace

HRESULT initKeyboard(HWND window) {
  return setUp(window, {GUID_SysKeyboard, c_dfDIKeyboard, globals.keyboardDevice, releaseKeyboard, "Keyboard"});
}

HRESULT initMouse(HWND window) {
  return setUp(window, {GUID_SysMouse, c_dfDIMouse, globals.mouseDevice, releaseMouse, "Mouse"});
}

void readMouse() {
  if (!globals.mouseDevice) return;
  DIMOUSESTATE state{};
  if (FAILED(globals.mouseDevice->GetDeviceState(sizeof state, &state))) {
    reacquire(globals.mouseDevice);
    return;
  }
  // Only the sign of the motion counts: one step per frame, however far the mouse went.
  globals.steerRight = 0;
  globals.steerLeft = 0;
  if (state.lX > 0) {
    globals.steerRight = 1;
  } else if (state.lX < 0) {
    globals.steerLeft = 1;
  }
  globals.fireHeld = (state.rgbButtons[0] & 0x80) ? 1 : 0;
}

void readKeyboard() {
  if (!globals.keyboardDevice) return;
  BYTE keys[256];
  if (FAILED(globals.keyboardDevice->GetDeviceState(sizeof keys, keys))) {
    reacquire(globals.keyboardDevice);
    return;
  }
  globals.quitRequested = (keys[DIK_ESCAPE] & 0x80) ? 1 : 0;
}

void releaseKeyboard() { release(globals.keyboardDevice, globals.mouseDevice); }

void releaseMouse() { release(globals.mouseDevice, globals.keyboardDevice); }
