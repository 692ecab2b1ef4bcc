// The device's clears planned without GL: which GL clears one Direct3D clear becomes, given
// what is held back and what is known of the depth buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "clear_plan.h"

bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace kestra {

// Values that a clear does not use are left out: two colour-only areas are equal whatever their z.
// The operator stands in ClearArea's namespace so that GoogleTest finds it when it compares
// vectors.
bool operator==(const ClearArea& a, const ClearArea& b) {
  return a.area == b.area && a.colour == b.colour && a.depth == b.depth &&
         (!a.colour || a.colourValue == b.colourValue) && (!a.depth || a.z == b.z);
}

std::ostream& operator<<(std::ostream& out, const ClearArea& c) {
  out << "{" << c.area.left << "," << c.area.top << "," << c.area.right << "," << c.area.bottom << "}";
  // Back to decimal afterwards, or the edges of the next area would print in hexadecimal.
  if (c.colour) out << " colour " << std::hex << c.colourValue << std::dec;
  if (c.depth) out << " depth " << c.z;
  return out;
}

}  // namespace kestra

namespace {

using kestra::ClearArea;
using kestra::ClearRequest;
using kestra::ClearState;

constexpr LONG kWidth = 100, kHeight = 80;
constexpr D3DCOLOR kRed = 0xffff0000, kBlue = 0xff0000ff;
constexpr RECT kAll{0, 0, kWidth, kHeight};
// 80 x 60 = 4800 of the buffer's 8000 pixels; the small view has 20 x 20 = 400.
constexpr RECT kBigView{10, 10, 90, 70};   // more than half the buffer
constexpr RECT kSmallView{10, 10, 30, 30};  // less than half

// A whole-buffer red clear that was asked for but not yet done; the depth fields keep ClearState's
// defaults.
ClearState heldRed() {
  ClearState s;
  s.pending = true;
  s.pendingColour = kRed;
  return s;
}

ClearState depthDirtyAt(RECT dirty) {
  ClearState s = heldRed();
  s.depthDirty = dirty;
  return s;
}

// The 1.0f here and the 0 in depthArea only fill unused fields, which the comparison skips.
ClearArea colourArea(RECT area, D3DCOLOR colour) { return ClearArea{area, true, false, colour, 1.0f}; }
ClearArea depthArea(RECT area, float z) { return ClearArea{area, false, true, 0, z}; }
ClearArea bothArea(RECT area, D3DCOLOR colour, float z) { return ClearArea{area, true, true, colour, z}; }

// One case: the state before, the request, and the GL clears and state expected from them. An
// empty rects stands for the whole view.
struct Row {
  std::string name;
  ClearState before;
  RECT view;
  std::vector<D3DRECT> rects;
  bool colour, depth;
  // May lie outside 0..1: one row asks for 2.0 and expects 1.0 both in the GL clear and in the
  // state.
  float z;
  std::vector<ClearArea> areas;  // the GL clears, in order
  bool pendingAfter;
  // The depth known to hold everywhere outside dirtyAfter.
  float depthAfter;
  // One rectangle around all depth that may differ from depthAfter. In the row with three
  // rectangles, {0,0,20,20} is cut to {10,10,20,20}, {50,50,60,60} stays, and {95,0,100,5} lies
  // outside the view and gives no clear; the rectangle around the two left is {10,10,60,60}.
  RECT dirtyAfter;
};

TEST(ClearPlanTest, EachClearBecomesTheseGlClears) {
  // Top and bottom take the full width and the sides only rows 10 to 70, so none overlap: 1000 +
  // 1000 + 600 + 600 = 3200 pixels, the 8000 of the buffer less the view's 4800. The vectors are
  // compared in order, so the order of the strips counts.
  const std::vector<ClearArea> redStripsAroundBigView{
      colourArea({0, 0, kWidth, 10}, kRed), colourArea({0, 70, kWidth, kHeight}, kRed),
      colourArea({0, 10, 10, 70}, kRed), colourArea({90, 10, kWidth, 70}, kRed)};
  // The merged form: blue over the whole buffer replaces the held red clear, then red strips
  // restore what lies outside the view. Only the first clear may carry depth.
  auto mergedBlue = [&](bool depth, float z) {
    std::vector<ClearArea> areas{ClearArea{kAll, true, depth, kBlue, z}};
    areas.insert(areas.end(), redStripsAroundBigView.begin(), redStripsAroundBigView.end());
    return areas;
  };
  // A merged clear writes depth outside the view too, so it is expected only where that changes
  // nothing. Depth 0.5 against a known 1.0 does not merge, and the view becomes the dirty part.
  // Dirty {0,0,5,5} lies outside the view and prevents the merge; {20,20,40,40} lies inside, is
  // cleared with it, and leaves nothing dirty.
  const std::vector<Row> rows{
      {"whole colour is held back", {}, kAll, {}, true, false, 1.0f, {}, true, 1.0f, {}},
      {"first whole clear to depth 0.25", {}, kAll, {}, true, true, 0.25f, {bothArea(kAll, kBlue, 0.25f)},
       false, 0.25f, {}},
      {"whole depth then known everywhere", depthDirtyAt({0, 0, 5, 5}), kAll, {}, false, true, 0.5f,
       {colourArea(kAll, kRed), depthArea(kAll, 0.5f)}, false, 0.5f, {}},
      {"depth is clamped to 0..1", {}, kAll, {}, false, true, 2.0f, {depthArea(kAll, 1.0f)}, false, 1.0f, {}},
      {"big part after held colour: whole, then strips", heldRed(), kBigView, {}, true, false, 1.0f,
       mergedBlue(false, 1.0f), false, 1.0f, {}},
      {"big part with other depth: held clear first", heldRed(), kBigView, {}, true, true, 0.5f,
       {colourArea(kAll, kRed), bothArea(kBigView, kBlue, 0.5f)}, false, 1.0f, kBigView},
      {"depth changed outside the part: no merge", depthDirtyAt({0, 0, 5, 5}), kBigView, {}, true, true, 1.0f,
       {colourArea(kAll, kRed), bothArea(kBigView, kBlue, 1.0f)}, false, 1.0f, {0, 0, 5, 5}},
      {"depth known everywhere merges with a part away from the corner", heldRed(), kBigView, {}, true, true, 1.0f,
       mergedBlue(true, 1.0f), false, 1.0f, {}},
      {"depth changed inside the part merges", depthDirtyAt({20, 20, 40, 40}), kBigView, {}, true, true, 1.0f,
       mergedBlue(true, 1.0f), false, 1.0f, {}},
      {"small part: held clear first", heldRed(), kSmallView, {}, true, false, 1.0f,
       {colourArea(kAll, kRed), colourArea(kSmallView, kBlue)}, false, 1.0f, {}},
      {"rectangles never merge", heldRed(), kAll, {{0, 0, kWidth, kHeight}}, true, false, 1.0f,
       {colourArea(kAll, kRed), colourArea(kAll, kBlue)}, false, 1.0f, {}},
      {"rectangles cut to the viewport", {}, kBigView, {{0, 0, 20, 20}, {50, 50, 60, 60}, {95, 0, 100, 5}}, false,
       true, 0.0f, {depthArea({10, 10, 20, 20}, 0.0f), depthArea({50, 50, 60, 60}, 0.0f)}, false, 1.0f,
       {10, 10, 60, 60}},
      {"no flags clears nothing", heldRed(), kSmallView, {}, false, false, 1.0f, {colourArea(kAll, kRed)}, false,
       1.0f, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClearRequest request;
    request.width = kWidth;
    request.height = kHeight;
    request.view = row.view;
    request.rects = row.rects.data();
    request.count = DWORD(row.rects.size());
    request.colour = row.colour;
    request.depth = row.depth;
    // Each request is blue and each held clear red, so the colours tell which of the two an
    // expected area comes from.
    request.colourValue = kBlue;
    request.z = row.z;
    const kestra::ClearPlan plan = planClear(row.before, request);
    EXPECT_EQ(plan.areas, row.areas);
    EXPECT_EQ(plan.after.pending, row.pendingAfter);
    // The held colour has a meaning only while a clear is pending.
    if (row.pendingAfter) {
      EXPECT_EQ(plan.after.pendingColour, kBlue);
    }
    EXPECT_EQ(plan.after.depthValue, row.depthAfter);
    EXPECT_TRUE(plan.after.depthDirty == row.dirtyAfter);
  }
}

TEST(ClearPlanTest, DrawsMarkTheDepthTheyMayWrite) {
  ClearState s;
  // NAN stands for a depth that is not known, as after a draw. The two areas grow into the one
  // rectangle around both, {0,0,60,50}, which also takes in pixels that neither touched, such as
  // (55,5).
  s = noteDepth(s, RECT{0, 0, 50, 40}, NAN, kWidth, kHeight);
  s = noteDepth(s, RECT{40, 30, 60, 50}, NAN, kWidth, kHeight);
  EXPECT_TRUE(s.depthDirty == (RECT{0, 0, 60, 50}));
  s = noteDepth(s, kAll, NAN, kWidth, kHeight);  // drawn everywhere: nothing is known
  EXPECT_TRUE(s.depthDirty == kAll);
  // The value stays as it was; with the whole buffer dirty it holds for no pixel.
  EXPECT_EQ(s.depthValue, 1.0f);
}

TEST(ClearPlanTest, HeldClearIsDoneOnce) {
  const kestra::ClearPlan plan = planHeldClear(heldRed(), kWidth, kHeight);
  EXPECT_EQ(plan.areas, std::vector<ClearArea>{colourArea(kAll, kRed)});
  EXPECT_FALSE(plan.after.pending);
  // Planning again from the state after the first plan gives no areas, so a caller that keeps that
  // state does not clear twice.
  EXPECT_TRUE(planHeldClear(plan.after, kWidth, kHeight).areas.empty());
}

}  // namespace
