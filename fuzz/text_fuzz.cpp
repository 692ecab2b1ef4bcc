// Any text bytes, font height and weight, deviation and extrusion given to D3DXCreateText: the
// call fails cleanly or returns a mesh whose indices all name its vertices. The glyph cache lives
// on across inputs, so long runs also empty it while texts are being built.
//
// The mesh needs a device only for its buffers; a device that keeps them in memory lets the
// text builder run here without a window or a GL driver.
#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

template <typename Interface, typename Desc>
class MemoryBuffer : public Interface {
 public:
  explicit MemoryBuffer(UINT length) : bytes_(length) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Lock(UINT offset, UINT, void** data, DWORD) override {
    if (!data || offset > bytes_.size()) return D3DERR_INVALIDCALL;
    *data = bytes_.data() + offset;
    return D3D_OK;
  }
  HRESULT Unlock() override { return D3D_OK; }
  HRESULT GetDesc(Desc* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = Desc{};
    desc->Size = UINT(bytes_.size());
    return D3D_OK;
  }

 private:
  std::vector<uint8_t> bytes_;
  ULONG references_ = 1;
};

using VertexBuffer = MemoryBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using IndexBuffer = MemoryBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// Makes buffers; every other call is refused.
class MemoryDevice : public IDirect3DDevice9 {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT BeginScene() override { return D3DERR_INVALIDCALL; }
  HRESULT EndScene() override { return D3DERR_INVALIDCALL; }
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return D3DERR_INVALIDCALL; }
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override { return D3DERR_INVALIDCALL; }
  HRESULT SetViewport(const D3DVIEWPORT9*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetViewport(D3DVIEWPORT9*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetLight(DWORD, const D3DLIGHT9*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetLight(DWORD, D3DLIGHT9*) override { return D3DERR_INVALIDCALL; }
  HRESULT LightEnable(DWORD, BOOL) override { return D3DERR_INVALIDCALL; }
  HRESULT GetLightEnable(DWORD, BOOL*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetMaterial(const D3DMATERIAL9*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetMaterial(D3DMATERIAL9*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9** buffer,
                             HANDLE*) override {
    if (!buffer || length == 0) return D3DERR_INVALIDCALL;
    *buffer = new VertexBuffer(length);
    return D3D_OK;
  }
  HRESULT SetFVF(DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT GetFVF(DWORD*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override { return D3DERR_INVALIDCALL; }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3DERR_INVALIDCALL; }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return D3DERR_INVALIDCALL; }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*,
                                 UINT) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9** buffer,
                            HANDLE*) override {
    if (!buffer || length == 0) return D3DERR_INVALIDCALL;
    *buffer = new IndexBuffer(length);
    return D3D_OK;
  }
  HRESULT SetIndices(IDirect3DIndexBuffer9*) override { return D3DERR_INVALIDCALL; }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT ValidateDevice(DWORD* passes) override {
    if (passes) *passes = 1;
    return D3D_OK;
  }
};

template <typename T>
T take(const uint8_t*& data, size_t& size) {
  T value{};
  if (size >= sizeof(T)) {
    std::memcpy(&value, data, sizeof(T));
    data += sizeof(T);
    size -= sizeof(T);
  }
  return value;
}

// The faces the fuzzer picks among: the game's, a Chinese one, one that is not installed.
const char* const kFaces[] = {"Tahoma", "WenQuanYi Micro Hei", "MS Sans Serif", "No Such Face"};

}  // namespace

// The glyphs of the run are not kept for a next one: the user's cache folder is left alone
// (glyph_request_fuzz covers that file).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KESTRA_VARIANT_CACHE", "0", 1);
  return 0;
}

// Input: height (int32), weight (int32), deviation (float), extrusion (float), face (byte),
// then the text's bytes in code page 936.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryDevice device;
  LOGFONTA lf{};
  lf.lfHeight = take<int32_t>(data, size);
  lf.lfWeight = take<int32_t>(data, size);
  float deviation = take<float>(data, size);
  float extrusion = take<float>(data, size);
  std::strcpy(lf.lfFaceName, kFaces[take<uint8_t>(data, size) % 4]);
  std::string text(reinterpret_cast<const char*>(data), size);

  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  ID3DXMesh* mesh = nullptr;
  std::vector<GLYPHMETRICSFLOAT> metrics(text.size() + 1);
  HRESULT hr = D3DXCreateText(&device, dc, text.c_str(), deviation, extrusion, &mesh, nullptr, metrics.data());
  if (SUCCEEDED(hr)) {
    if (!mesh) std::abort();  // success always hands out a mesh
    DWORD vertices = mesh->GetNumVertices(), faces = mesh->GetNumFaces();
    void* indices = nullptr;
    if (FAILED(mesh->LockIndexBuffer(0, &indices))) std::abort();
    bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    for (DWORD k = 0; k < faces * 3; ++k) {
      DWORD index = wide ? static_cast<uint32_t*>(indices)[k] : static_cast<uint16_t*>(indices)[k];
      if (index >= vertices) std::abort();
    }
    mesh->UnlockIndexBuffer();
    mesh->Release();
  } else if (mesh) {
    std::abort();  // a failure leaves the mesh alone
  }
  if (previous) SelectObject(dc, previous);
  if (font) DeleteObject(font);
  DeleteDC(dc);
  return 0;
}
