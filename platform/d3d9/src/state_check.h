// Values that Direct3D accepts and the device does not draw as Direct3D would. The device
// accepts them too (Direct3D's own calls succeed), draws something else, says so once on the
// error stream and makes ValidateDevice fail with the code that names the value.
#pragma once

#include <d3d9.h>

#include <string>
#include <vector>

#include "device_state.h"
#include "gl_profile.h"

namespace kestra {

struct UnsupportedValue {
  HRESULT code;         // what ValidateDevice returns for it
  std::string message;  // "kestra: D3DBLEND_BLENDFACTOR is not implemented; drawing with ONE"
};

// Every value of the state that the device would draw as something else with the profile, in a
// fixed order.
std::vector<UnsupportedValue> findUnsupported(const DeviceState& state, const GlProfile& profile);

}  // namespace kestra
