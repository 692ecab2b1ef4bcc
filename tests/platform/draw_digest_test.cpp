// The digest of what the program asks to draw: a value rounded differently in its last bit (by
// another platform's math library) does not change it; anything the program draws differently
// does.
#include <gtest/gtest.h>

#include <cmath>

#include "draw_digest.h"

namespace {

using kestra::DeviceState;
using kestra::DrawDigest;

// Each call feeds one draw to a fresh DrawDigest, so the result depends on the arguments alone and
// two calls can be compared directly.
uint64_t digestOf(const DeviceState& state, UINT primitives = 12, uint32_t texture = 3) {
  DrawDigest digest;
  // Only the first stage gets the texture; the remaining elements are zero-initialised.
  uint32_t textures[kestra::kStages] = {texture};
  digest.draw(state, D3DPT_TRIANGLELIST, primitives, primitives * 3, true, textures);
  return digest.take();
}

DeviceState scene() {
  DeviceState s;
  s.reset(800, 600, true);
  s.world._11 = s.world._22 = s.world._33 = s.world._44 = 0.70710677f;
  s.world._41 = 37.3f, s.world._42 = -12.8f, s.world._43 = 101.05f;
  s.material.Diffuse = {1, 0.8f, 0.6f, 0.3f};
  return s;
}

TEST(DrawDigest, TheLastBitOfAValueDoesNotCountAndWhatIsDrawnDoes) {
  // nextafter steps to the adjacent float on either side; from 0 that is the smallest denormal of
  // either sign. Near 299.9 floats lie about 0.00003 apart, far less than the 1/128 (about 0.0078)
  // that must change the grid point.
  for (float v : {0.0f, 0.8f, -0.70710677f, 1.0f, 12.5f, -37.3f, 101.05f, 299.9f}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(kestra::gridPoint(std::nextafter(v, 1e9f)), kestra::gridPoint(v));
    EXPECT_EQ(kestra::gridPoint(std::nextafter(v, -1e9f)), kestra::gridPoint(v));
    EXPECT_NE(kestra::gridPoint(v + 1.0f / 128), kestra::gridPoint(v));
  }
  EXPECT_NE(kestra::gridPoint(NAN), kestra::gridPoint(0));
  EXPECT_EQ(kestra::gridPoint(INFINITY), kestra::gridPoint(1e30f));

  const DeviceState base = scene();
  DeviceState nudged = base;
  // Every entry is nudged at once, so a single one crossing to another grid point would fail the
  // comparison.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) nudged.world.m[r][c] = std::nextafter(nudged.world.m[r][c], 1e9f);
  EXPECT_EQ(digestOf(nudged), digestOf(base)) << "the last bit of every transform entry";

  struct Case {
    const char* what;
    void (*change)(DeviceState&);
  } cases[] = {
      {"the world moved", [](DeviceState& s) { s.world._41 += 0.1f; }},
      {"the view turned", [](DeviceState& s) { s.view._12 = 0.05f; }},
      {"another material", [](DeviceState& s) { s.material.Diffuse.a = 1.0f; }},
      {"another state", [](DeviceState& s) { s.renderStates[D3DRS_ALPHABLENDENABLE] = TRUE; }},
      {"another stage operation", [](DeviceState& s) { s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG2; }},
      {"another vertex format", [](DeviceState& s) { s.fvf = D3DFVF_XYZ; }},
  };
  for (const Case& c : cases) {
    // A fresh copy of the base keeps changes from piling up, so each row tests its own change
    // alone.
    DeviceState changed = base;
    c.change(changed);
    EXPECT_NE(digestOf(changed), digestOf(base)) << c.what;
  }
  // The count derived from the primitives moves too: 13 gives 39 where the base gives 36.
  EXPECT_NE(digestOf(base, 13), digestOf(base)) << "another primitive count";
  EXPECT_NE(digestOf(base, 12, 4), digestOf(base)) << "another texture";
}

}  // namespace
