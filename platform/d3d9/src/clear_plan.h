// How the device's Direct3D clears become GL clears, decided without GL.
//
// The software renderer clears a whole buffer by filling memory, and a part of one by drawing a
// quad through its whole pixel pipeline: a frame that clears the whole buffer to one colour and
// then most of it to another paid for most of a screen of pixels. The whole-buffer colour clear
// is held back until something else touches the buffer; a clear of a part that follows it
// becomes a whole clear to the part's colour and clears of the strips around the part.
#pragma once

#include <d3d9.h>

#include <vector>

namespace kestra {

// What the device knows of its buffers between clears.
struct ClearState {
  bool pending = false;  // a whole-buffer colour clear is held back
  D3DCOLOR pendingColour = 0;
  // The depth buffer holds depthValue everywhere outside depthDirty (the bounds of all that
  // draws and clears to other values may have changed since; empty when its right is not past
  // its left). A clear of a part that covers depthDirty may then clear the whole depth buffer
  // instead, with the same outcome. A new depth buffer holds 1 everywhere.
  float depthValue = 1.0f;
  RECT depthDirty{};
};

// One IDirect3DDevice9::Clear, its arguments already checked.
struct ClearRequest {
  LONG width = 0, height = 0;  // of the back buffer
  RECT view{};                 // the viewport
  const D3DRECT* rects = nullptr;
  DWORD count = 0;
  bool colour = false, depth = false;
  D3DCOLOR colourValue = 0;
  float z = 1.0f;
};

// One GL clear of a rectangle of the back buffer (in Direct3D's rows); never empty.
struct ClearArea {
  RECT area{};
  bool colour = false, depth = false;
  D3DCOLOR colourValue = 0;
  float z = 1.0f;
};

// The GL clears to do, in order, and what is known after them.
struct ClearPlan {
  std::vector<ClearArea> areas;
  ClearState after;
};

ClearPlan planClear(const ClearState& before, const ClearRequest& request);
// The held-back clear done now, if there is one (before something else touches the buffer).
ClearPlan planHeldClear(const ClearState& before, LONG width, LONG height);
// Notes a change of the depth in a rectangle to z (or to what draws write, for NaN).
ClearState noteDepth(ClearState state, const RECT& area, float z, LONG width, LONG height);

}  // namespace kestra
