// The Direct3D 9 object: the one entry that hands out devices.
#include <d3d9.h>

#include "gl_device.h"

namespace kestra {
namespace {

class Direct3D final : public ComObject<IDirect3D9> {
 public:
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!params || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL && deviceType != D3DDEVTYPE_REF) return D3DERR_NOTAVAILABLE;
    HWND window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    HRESULT result;
    GlDevice* created = GlDevice::create(this, window, *params, &result);
    *device = created;
    return result;
  }
};

}  // namespace
}  // namespace kestra

IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
  // SDK versions 31 and 32 are both Direct3D 9.0c headers.
  if (sdkVersion != 31 && sdkVersion != 32) return nullptr;
  return new kestra::Direct3D();
}
