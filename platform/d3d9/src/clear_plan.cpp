#include "clear_plan.h"

#include <algorithm>
#include <cmath>

namespace kestra {
namespace {

bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void add(ClearPlan& plan, RECT area, bool colour, bool depth, D3DCOLOR colourValue, float z) {
  if (isEmpty(area) || (!colour && !depth)) return;
  plan.areas.push_back(ClearArea{area, colour, depth, colourValue, z});
}

}  // namespace

ClearState noteDepth(ClearState state, const RECT& area, float z, LONG width, LONG height) {
  if (isEmpty(area)) return state;
  if (area.left <= 0 && area.top <= 0 && area.right >= width && area.bottom >= height && !std::isnan(z)) {
    state.depthValue = z;
    state.depthDirty = RECT{};
    return state;
  }
  if (z == state.depthValue) return state;  // the same value again
  RECT& dirty = state.depthDirty;
  if (isEmpty(dirty)) {
    dirty = area;
  } else {
    dirty.left = std::min(dirty.left, area.left);
    dirty.top = std::min(dirty.top, area.top);
    dirty.right = std::max(dirty.right, area.right);
    dirty.bottom = std::max(dirty.bottom, area.bottom);
  }
  return state;
}

ClearPlan planHeldClear(const ClearState& before, LONG width, LONG height) {
  ClearPlan plan{{}, before};
  if (!before.pending) return plan;
  plan.after.pending = false;
  add(plan, RECT{0, 0, width, height}, true, false, before.pendingColour, 1.0f);
  return plan;
}

ClearPlan planClear(const ClearState& before, const ClearRequest& r) {
  const RECT& view = r.view;
  const float z = std::clamp(r.z, 0.0f, 1.0f);
  ClearState state = before;
  const bool whole = r.count == 0 && view.left == 0 && view.top == 0 && view.right == r.width &&
                     view.bottom == r.height;
  if (r.colour && whole) {
    state.pending = false;  // wholly painted over
    if (!r.depth) {
      state.pending = true;
      state.pendingColour = r.colourValue;
      return ClearPlan{{}, state};
    }
  }
  // The depth of the whole buffer may be cleared when all of it outside the viewport already
  // holds the value.
  const RECT& dirty = state.depthDirty;
  const bool depthOutsideSame =
      state.depthValue == z && (isEmpty(dirty) || (dirty.left >= view.left && dirty.top >= view.top &&
                                                    dirty.right <= view.right && dirty.bottom <= view.bottom));
  const LONG viewArea = (view.right - view.left) * (view.bottom - view.top);
  const bool merge = state.pending && r.colour && r.count == 0 && (!r.depth || depthOutsideSame) &&
                     2 * viewArea > r.width * r.height;
  ClearPlan plan = merge ? ClearPlan{{}, state} : planHeldClear(state, r.width, r.height);
  if (merge) {
    // The whole buffer to this colour (and depth), then the strips around the viewport back to
    // the held-back colour.
    plan.after.pending = false;
    const RECT all{0, 0, r.width, r.height};
    add(plan, all, true, r.depth, r.colourValue, z);
    if (r.depth) plan.after = noteDepth(plan.after, all, z, r.width, r.height);
    const D3DCOLOR held = state.pendingColour;
    add(plan, RECT{0, 0, r.width, view.top}, true, false, held, 1.0f);
    add(plan, RECT{0, view.bottom, r.width, r.height}, true, false, held, 1.0f);
    add(plan, RECT{0, view.top, view.left, view.bottom}, true, false, held, 1.0f);
    add(plan, RECT{view.right, view.top, r.width, view.bottom}, true, false, held, 1.0f);
    return plan;
  }
  // A clear touches only the viewport, and of that only the given rectangles.
  auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
    const RECT area{std::max(x1, view.left), std::max(y1, view.top), std::min(x2, view.right),
                    std::min(y2, view.bottom)};
    if (isEmpty(area) || !(r.colour || r.depth)) return;
    add(plan, area, r.colour, r.depth, r.colourValue, z);
    if (r.depth) plan.after = noteDepth(plan.after, area, z, r.width, r.height);
  };
  if (r.count == 0) {
    clearRect(view.left, view.top, view.right, view.bottom);
  } else {
    for (DWORD i = 0; i < r.count; ++i) clearRect(r.rects[i].x1, r.rects[i].y1, r.rects[i].x2, r.rects[i].y2);
  }
  return plan;
}

}  // namespace kestra
