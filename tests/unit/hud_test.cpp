// The HUD texts: the level banner's window on a controllable clock, the order and looks of the
// three texts, the one text mesh alive at a time, and the score on real pixels.
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <kestra/win32_layer.h>
#include <kestra/win32_testing.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "play/game_rules.h"
#include "render/frame.h"
#include "shell/game_globals.h"
#include "support/test_device.h"

namespace {

DWORD now = 0;
DWORD testClock() { return now; }

// What the HUD told the device, in order. The device calls go on to the real device.
struct Call {
  enum Kind { World, Material, RenderState, Texture } kind;
  D3DMATRIX world{};
  D3DMATERIAL9 material{};
  DWORD state = 0, value = 0;
  DWORD textFaces = 0;  // faces of the rules' text mesh when the material was set
};

class RecordingDevice final : public IDirect3DDevice9 {
 public:
  explicit RecordingDevice(IDirect3DDevice9* real) : real_(real) {}
  std::vector<Call> calls;
  GameRules* rules = nullptr;
  ULONG references = 1, mostReferences = 1;

  HRESULT QueryInterface(REFIID id, void** object) override { return real_->QueryInterface(id, object); }
  ULONG AddRef() override {
    mostReferences = std::max(mostReferences, ++references);
    return references;
  }
  ULONG Release() override { return --references; }
  HRESULT BeginScene() override { return real_->BeginScene(); }
  HRESULT EndScene() override { return real_->EndScene(); }
  HRESULT Present(const RECT* s, const RECT* d, HWND w, const RGNDATA* r) override { return real_->Present(s, d, w, r); }
  HRESULT Clear(DWORD n, const D3DRECT* r, DWORD f, D3DCOLOR c, float z, DWORD s) override {
    return real_->Clear(n, r, f, c, z, s);
  }
  HRESULT GetBackBuffer(UINT c, UINT b, D3DBACKBUFFER_TYPE t, IDirect3DSurface9** s) override {
    return real_->GetBackBuffer(c, b, t, s);
  }
  HRESULT SetViewport(const D3DVIEWPORT9* v) override { return real_->SetViewport(v); }
  HRESULT GetViewport(D3DVIEWPORT9* v) override { return real_->GetViewport(v); }
  HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
    Call c{Call::RenderState};
    c.state = s;
    c.value = v;
    calls.push_back(c);
    return real_->SetRenderState(s, v);
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override { return real_->GetRenderState(s, v); }
  HRESULT SetTextureStageState(DWORD st, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
    return real_->SetTextureStageState(st, t, v);
  }
  HRESULT GetTextureStageState(DWORD st, D3DTEXTURESTAGESTATETYPE t, DWORD* v) override {
    return real_->GetTextureStageState(st, t, v);
  }
  HRESULT SetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD v) override { return real_->SetSamplerState(s, t, v); }
  HRESULT GetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD* v) override { return real_->GetSamplerState(s, t, v); }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) override {
    if (t == D3DTS_WORLD && m) {
      Call c{Call::World};
      c.world = *m;
      calls.push_back(c);
    }
    return real_->SetTransform(t, m);
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) override { return real_->GetTransform(t, m); }
  HRESULT SetLight(DWORD i, const D3DLIGHT9* l) override { return real_->SetLight(i, l); }
  HRESULT GetLight(DWORD i, D3DLIGHT9* l) override { return real_->GetLight(i, l); }
  HRESULT LightEnable(DWORD i, BOOL e) override { return real_->LightEnable(i, e); }
  HRESULT GetLightEnable(DWORD i, BOOL* e) override { return real_->GetLightEnable(i, e); }
  HRESULT SetMaterial(const D3DMATERIAL9* m) override {
    Call c{Call::Material};
    if (m) c.material = *m;
    if (rules && rules->textMesh) c.textFaces = rules->textMesh->GetNumFaces();
    calls.push_back(c);
    return real_->SetMaterial(m);
  }
  HRESULT GetMaterial(D3DMATERIAL9* m) override { return real_->GetMaterial(m); }
  HRESULT SetTexture(DWORD s, IDirect3DBaseTexture9* t) override {
    Call c{Call::Texture};
    c.state = s;
    c.value = t ? 1 : 0;
    calls.push_back(c);
    return real_->SetTexture(s, t);
  }
  HRESULT GetTexture(DWORD s, IDirect3DBaseTexture9** t) override { return real_->GetTexture(s, t); }
  HRESULT CreateTexture(UINT w, UINT h, UINT l, DWORD u, D3DFORMAT f, D3DPOOL p, IDirect3DTexture9** t,
                        HANDLE* sh) override {
    return real_->CreateTexture(w, h, l, u, f, p, t, sh);
  }
  HRESULT CreateVertexBuffer(UINT n, DWORD u, DWORD f, D3DPOOL p, IDirect3DVertexBuffer9** b, HANDLE* sh) override {
    return real_->CreateVertexBuffer(n, u, f, p, b, sh);
  }
  HRESULT SetFVF(DWORD f) override { return real_->SetFVF(f); }
  HRESULT GetFVF(DWORD* f) override { return real_->GetFVF(f); }
  HRESULT SetStreamSource(UINT s, IDirect3DVertexBuffer9* b, UINT o, UINT st) override {
    return real_->SetStreamSource(s, b, o, st);
  }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE t, UINT s, UINT n) override { return real_->DrawPrimitive(t, s, n); }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE t, UINT n, const void* v, UINT s) override {
    return real_->DrawPrimitiveUP(t, n, v, s);
  }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE t, UINT mi, UINT nv, UINT n, const void* i, D3DFORMAT f,
                                 const void* v, UINT s) override {
    return real_->DrawIndexedPrimitiveUP(t, mi, nv, n, i, f, v, s);
  }
  HRESULT CreateIndexBuffer(UINT n, DWORD u, D3DFORMAT f, D3DPOOL p, IDirect3DIndexBuffer9** b, HANDLE* sh) override {
    return real_->CreateIndexBuffer(n, u, f, p, b, sh);
  }
  HRESULT SetIndices(IDirect3DIndexBuffer9* i) override { return real_->SetIndices(i); }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE t, INT b, UINT mi, UINT nv, UINT si, UINT n) override {
    return real_->DrawIndexedPrimitive(t, b, mi, nv, si, n);
  }
  HRESULT ValidateDevice(DWORD* passes) override { return real_->ValidateDevice(passes); }

 private:
  IDirect3DDevice9* real_;
};

class HudTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    test::DeviceTest::SetUp();
    globals = GameGlobals{};
    globals.device = device_;
    kestra::setTickSource(testClock);
    recorder_ = new RecordingDevice(device_);
  }
  void TearDown() override {
    kestra::setTickSource(nullptr);
    delete recorder_;
    globals.device = nullptr;
    test::DeviceTest::TearDown();
  }

  // The faces of text as the game's font builds it.
  DWORD facesOf(const char* text) {
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA lf{};
    lf.lfHeight = 25;
    lf.lfWeight = 1000;
    std::strcpy(lf.lfFaceName, "Tahoma");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ previous = SelectObject(dc, font);
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(D3DXCreateText(device_, dc, text, 0.001f, 0.08f, &mesh, nullptr, nullptr), D3D_OK) << text;
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    DWORD faces = mesh ? mesh->GetNumFaces() : 0;
    if (mesh) mesh->Release();
    return faces;
  }

  std::vector<Call> callsOf(Call::Kind kind) const {
    std::vector<Call> out;
    for (const Call& c : recorder_->calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }

  RecordingDevice* recorder_ = nullptr;
};

// p * m for the point p.
D3DVECTOR transform(const D3DMATRIX& m, float x, float y, float z) {
  return {x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
          x * m._13 + y * m._23 + z * m._33 + m._43};
}

// A text placement: the mesh origin lands on (x, y, 0); the glyphs' up (+y) points up the
// playfield (-y); their +x is slanted 36 degrees out of the playfield plane, away from the viewer.
void expectPlacement(const D3DMATRIX& world, float x, float y, float scale) {
  D3DVECTOR origin = transform(world, 0, 0, 0), right = transform(world, 1, 0, 0), up = transform(world, 0, 1, 0);
  EXPECT_NEAR(origin.x, x, 1e-4f);
  EXPECT_NEAR(origin.y, y, 1e-4f);
  EXPECT_NEAR(origin.z, 0.0f, 1e-4f);
  const float angle = 0.62831855f;
  EXPECT_NEAR(right.x - origin.x, scale * std::cos(angle), 1e-4f);
  EXPECT_NEAR(right.z - origin.z, -scale * std::sin(angle), 1e-4f);
  EXPECT_NEAR(up.y - origin.y, -scale, 1e-4f);
  EXPECT_NEAR(up.x - origin.x, 0.0f, 1e-4f);
}

TEST(HudLevelWindow, TheBannerShowsUpTo4000MsAfterTheStampAcrossATickWrap) {
  struct Case {
    DWORD stamp, tick;
    int32_t visible;
  };
  const Case cases[] = {
      {1000, 1000, 1},        {1000, 5000, 1},        {1000, 5001, 0},
      {0, 20000, 0},          // the start value keeps the window closed
      {0xFFFFFF00u, 3743, 1},  // 3999 ms across the wrap
      {0xFFFFFF00u, 3744, 1},  // exactly 4000 ms across the wrap
      {0xFFFFFF00u, 3745, 0},  // 4001 ms across the wrap
      {5000, 4999, 0},         // a tick before the stamp is a long way after it
  };
  kestra::setTickSource(testClock);
  GameRules rules(nullptr);
  for (const Case& c : cases) {
    rules.waveLoadTime = c.stamp;
    now = c.tick;
    rules.levelTextVisible = 1 - c.visible;
    rules.updateLevelTextFlag();
    EXPECT_EQ(rules.levelTextVisible, c.visible) << "stamp " << c.stamp << " tick " << c.tick;
  }
  kestra::setTickSource(nullptr);
}

TEST(HudLevelWindow, TheRulesStartWithNoTextAndZeroMatrices) {
  GameRules rules(nullptr);
  EXPECT_EQ(rules.textMesh, nullptr);
  EXPECT_EQ(rules.levelTextVisible, 0);
  EXPECT_EQ(rules.score, 0);
  EXPECT_EQ(rules.waveLoadTime, 0u);
  for (const D3DXMATRIX* m : {&rules.textWorld, &rules.textRotationX, &rules.textRotationY, &rules.textTranslation})
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m->m[i / 4][i % 4], 0.0f);
}

TEST_F(HudTest, BothBannersAndTheScoreDrawInOrderWithTheirLooks) {
  GameRules rules(recorder_);
  recorder_->rules = &rules;
  rules.waveLoadTime = 1000;
  now = 2000;
  rules.score = 0;
  drawHud(rules, 3, 1);
  auto worlds = callsOf(Call::World);
  auto materials = callsOf(Call::Material);
  ASSERT_EQ(worlds.size(), 3u);
  ASSERT_EQ(materials.size(), 3u);
  expectPlacement(worlds[0].world, 25, 50, 10);
  expectPlacement(worlds[1].world, 20, 50, 10);
  expectPlacement(worlds[2].world, 1, 4, 3);
  EXPECT_EQ(materials[0].textFaces, facesOf("LEVEL 3"));
  EXPECT_EQ(materials[1].textFaces, facesOf("GAME OVER"));
  EXPECT_EQ(materials[2].textFaces, facesOf("0"));
  ASSERT_NE(facesOf("LEVEL 3"), facesOf("GAME OVER"));

  const float unit = 1.0f / 255.0f;
  struct Look {
    int r, g, b, er, eg, eb;
  } looks[] = {{255, 200, 200, 0, 0, 0}, {255, 200, 200, 0, 0, 0}, {80, 141, 241, 100, 100, 100}};
  for (int i = 0; i < 3; ++i) {
    const D3DMATERIAL9& m = materials[i].material;
    for (const D3DCOLORVALUE* c : {&m.Diffuse, &m.Ambient, &m.Specular}) {
      EXPECT_EQ(c->r, float(looks[i].r) * unit);
      EXPECT_EQ(c->g, float(looks[i].g) * unit);
      EXPECT_EQ(c->b, float(looks[i].b) * unit);
      EXPECT_EQ(c->a, 1.0f);
    }
    EXPECT_EQ(m.Emissive.r, float(looks[i].er) * unit);
    EXPECT_EQ(m.Emissive.b, float(looks[i].eb) * unit);
    EXPECT_EQ(m.Emissive.a, 1.0f);
    EXPECT_EQ(m.Power, 0.0f);
  }
  // Before each material: normal normalisation, then specular highlights, both on.
  const auto& calls = recorder_->calls;
  int materialIndex = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind != Call::Material) continue;
    ASSERT_GE(i, 2u);
    EXPECT_EQ(calls[i - 2].kind, Call::RenderState);
    EXPECT_EQ(calls[i - 2].state, DWORD(D3DRS_NORMALIZENORMALS)) << materialIndex;
    EXPECT_EQ(calls[i - 1].state, DWORD(D3DRS_SPECULARENABLE)) << materialIndex;
    EXPECT_EQ(calls[i - 1].value, DWORD(TRUE));
    ++materialIndex;
  }
}

TEST_F(HudTest, OnlyTheScoreShowsWhenNoBannerIsDue) {
  GameRules rules(recorder_);
  recorder_->rules = &rules;
  rules.waveLoadTime = 1000;
  now = 5001;
  rules.score = 120;
  drawHud(rules, 1, 0);
  auto materials = callsOf(Call::Material);
  ASSERT_EQ(materials.size(), 1u);
  EXPECT_EQ(materials[0].textFaces, facesOf("120"));
  expectPlacement(callsOf(Call::World)[0].world, 1, 4, 3);
}

TEST_F(HudTest, ASecondWaveAdvanceRestartsTheBannerWithItsNumber) {
  GameRules rules(recorder_);
  recorder_->rules = &rules;
  // Stamped as the main loop stamps a wave advance.
  now = 1000;
  rules.waveLoadTime = GetTickCount();
  now = 3000;
  drawHud(rules, 1, 0);
  now = 3500;
  rules.waveLoadTime = GetTickCount();
  now = 7400;  // 6400 ms after the first stamp, 3900 after the second
  drawHud(rules, 12, 0);
  now = 7501;
  drawHud(rules, 12, 0);
  auto materials = callsOf(Call::Material);
  ASSERT_EQ(materials.size(), 5u);  // banner and score, banner and score, score
  EXPECT_EQ(materials[0].textFaces, facesOf("LEVEL 1"));
  EXPECT_EQ(materials[2].textFaces, facesOf("LEVEL 12"));
  ASSERT_NE(facesOf("LEVEL 1"), facesOf("LEVEL 12"));
  EXPECT_EQ(materials[4].textFaces, facesOf("0"));
}

TEST_F(HudTest, TheScoreReadsItsDecimalDigits) {
  struct Case {
    int32_t score;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {-40, "-40"}, {1234567890, "1234567890"}, {INT_MIN, "-2147483648"}};
  GameRules rules(recorder_);
  recorder_->rules = &rules;
  for (const Case& c : cases) {
    recorder_->calls.clear();
    rules.score = c.score;
    rules.drawScore();
    auto materials = callsOf(Call::Material);
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].textFaces, facesOf(c.text)) << c.score;
  }
  ASSERT_NE(facesOf("40"), facesOf("-40"));
}

TEST_F(HudTest, AtMostOneTextMeshLivesAndTheRulesReleaseTheLast) {
  {
    GameRules rules(recorder_);
    rules.waveLoadTime = 1000;
    now = 1000;
    for (int frame = 0; frame < 3; ++frame) drawHud(rules, 2, 1);
    // Each mesh holds a reference to its device: one more than the rules' own.
    EXPECT_EQ(recorder_->mostReferences, 2u);
    EXPECT_EQ(recorder_->references, 2u);
    EXPECT_NE(rules.textMesh, nullptr);
  }
  EXPECT_EQ(recorder_->references, 1u);
}

TEST_F(HudTest, AFailedBuildSkipsOnlyThatDraw) {
  GameRules rules(recorder_);
  recorder_->rules = &rules;
  rules.drawText("", 255, 200, 200, 0, 0, 0);  // no text: the build fails
  EXPECT_EQ(rules.textMesh, nullptr);
  auto materials = callsOf(Call::Material);
  ASSERT_EQ(materials.size(), 1u) << "states and material are still set";
  EXPECT_TRUE(callsOf(Call::Texture).empty()) << "nothing is drawn";
  rules.drawScore();
  EXPECT_NE(rules.textMesh, nullptr) << "the next text tries again";
}

TEST_F(HudTest, TheTextIsDrawnWithoutTheTextureTheShipLeftBound) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  device_->SetTexture(0, texture);
  GameRules rules(device_);
  rules.drawScore();
  IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
  device_->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);
  if (bound) bound->Release();
  texture->Release();
}

// The playfield's lit colour of a material under the 3D pass's light, for a surface with
// normal n (world space, unit length); specular adds nothing because the light has none.
uint32_t litColour(int r, int g, int b, int er, int eg, int eb, float nx, float ny, float nz) {
  const float toLight = (nx + ny + nz) / std::sqrt(3.0f);  // the light shines along (-1, -1, -1)
  auto channel = [&](int base, int emissive) {
    float v = emissive / 255.0f + (111.0f / 255.0f) * (base / 255.0f) + (base / 255.0f) * std::max(0.0f, toLight);
    return uint32_t(std::lround(std::min(v, 1.0f) * 255.0f));
  };
  return channel(r, er) << 16 | channel(g, eg) << 8 | channel(b, eb);
}

TEST_F(HudTest, TheScoreLandsAtTheTopLeftInItsColours) {
  GameRules rules(device_);
  rules.score = 8;
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  setup2DPass();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000028, 1.0f, 0);
  setup3DPass();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  rules.drawScore();
  device_->EndScene();
  readBack();
  // "8" of Tahoma Bold spans about x 0.04..0.50 and y -0.01..0.61 of the cell; scaled by 3,
  // turned and slanted, it lands between world x 1 and 2.3 and y 2.1 and 4.05: pixels
  // x 108..118 and y 12..24 (8 pixels a unit across, 6 down).
  int left = 800, right = 0, top = 600, bottom = 0, lit = 0;
  std::map<uint32_t, int> colours;
  for (int y = 0; y < 600; ++y) {
    for (int x = 100; x < 700; ++x) {
      uint32_t c = rgb(x, y);
      if (c == 0) continue;
      ++lit;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      colours[c] += 1;
    }
  }
  ASSERT_GT(lit, 20);
  EXPECT_GE(left, 107);
  EXPECT_LE(right, 120);
  EXPECT_GE(top, 11);
  EXPECT_LE(bottom, 25);
  EXPECT_GE(right - left, 6);
  EXPECT_GE(bottom - top, 10);
  // The front cap faces the viewer: its normal -z, turned about X and then Y, is world
  // (sin 36, 0, cos 36).
  uint32_t front = litColour(80, 141, 241, 100, 100, 100, std::sin(0.62831855f), 0.0f, std::cos(0.62831855f));
  auto most = std::max_element(colours.begin(), colours.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_NEAR(test::red(most->first), test::red(front), 3);
  EXPECT_NEAR(test::green(most->first), test::green(front), 3);
  EXPECT_NEAR(test::blue(most->first), test::blue(front), 3);
  EXPECT_EQ(rgb(99, 15), 0x000028u) << "the band beside the playfield stays dark blue";
}

}  // namespace
