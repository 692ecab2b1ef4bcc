// The .x file tests' fixture: fixtures by name, what D3DXLoadMeshFromX gave (released at the
// end), files written for one test, a lit draw of a mesh, and a binary triangle spelt by hand.
#pragma once

#include <d3dx9.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scene_setup.h"
#include "support/test_device.h"

namespace test {

inline std::string fixture(const std::string& name) { return std::string(std::getenv("KESTRA_FIXTURES")) + "/" + name; }

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Loaded {
  HRESULT result = E_FAIL;
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer* materials = nullptr;
  DWORD count = 0;

  ~Loaded() {
    if (mesh) mesh->Release();
    if (materials) materials->Release();
  }
  const D3DXMATERIAL& material(DWORD i) const { return static_cast<D3DXMATERIAL*>(materials->GetBufferPointer())[i]; }
  // The vertex buffer as values of T.
  template <class T>
  std::vector<T> vertexValues() const {
    void* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    const T* v = static_cast<const T*>(data);
    std::vector<T> out(v, v + mesh->GetNumVertices() * mesh->GetNumBytesPerVertex() / sizeof(T));
    mesh->UnlockVertexBuffer();
    return out;
  }
  std::vector<float> vertexFloats() const { return vertexValues<float>(); }
  // The vertices as bytes: colours read as floats may be NaNs, which never compare equal.
  std::vector<uint8_t> vertexBytes() const { return vertexValues<uint8_t>(); }
  std::vector<uint16_t> indices() const {
    void* data = nullptr;
    mesh->LockIndexBuffer(0, &data);
    const uint16_t* i = static_cast<const uint16_t*>(data);
    std::vector<uint16_t> out(i, i + mesh->GetNumFaces() * 3);
    mesh->UnlockIndexBuffer();
    return out;
  }
  std::vector<DWORD> attributes() const {
    DWORD* data = nullptr;
    mesh->LockAttributeBuffer(0, &data);
    std::vector<DWORD> out(data, data + mesh->GetNumFaces());
    mesh->UnlockAttributeBuffer();
    return out;
  }
};

inline std::string textureName(const D3DXMATERIAL& m) { return m.pTextureFilename ? m.pTextureFilename : "(none)"; }

class XFileTest : public DeviceTest {
 protected:
  void load(const std::string& path, Loaded& out) {
    out.result = D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, device_, nullptr, &out.materials, nullptr,
                                   &out.count, &out.mesh);
  }
  // Draws subset 0 of a mesh lit by one white light shining along +z (away from the viewer),
  // with a white material, seen along +z with 100 pixels per unit around pixel (400, 300), and
  // reads the pixels back.
  void drawLit(ID3DXMesh* mesh) {
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    useFlatCamera(device_);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, 0);
    const D3DLIGHT9 light = facingLight(1, 1, 1);
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    D3DMATERIAL9 material{};
    material.Diffuse = {1, 1, 1, 1};
    device_->SetMaterial(&material);
    EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);
    device_->EndScene();
    readBack();
  }
  std::string writeTemp(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(tempFolder());
    std::string path = (tempFolder() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(tempFolder(), ignored);
    DeviceTest::TearDown();
  }

 private:
  // One folder per process: other builds' test runs on the machine may run at the same time.
  static std::filesystem::path tempFolder() {
    return std::filesystem::temp_directory_path() / ("kestra-xfile-test-" + std::to_string(::getpid()));
  }
};

// A binary file spelt token by token, apart from the project's writer: a triangle whose one
// material names a texture, with 32- or 64-bit floats. The string's terminating token is 16
// bits wide, as in files from other programs; the 32-bit form is not a .x file.
inline std::string binaryTriangle(bool wideTerminator, bool doubles = false) {
  std::string out = doubles ? "xof 0303bin 0064" : "xof 0303bin 0032";
  auto u16 = [&](uint16_t v) { out.append({char(v & 0xFF), char(v >> 8)}); };
  auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)), u16(uint16_t(v >> 16)); };
  auto name = [&](const std::string& n) { u16(1), u32(uint32_t(n.size())), out += n; };
  auto ints = [&](std::initializer_list<uint32_t> list) {
    u16(6), u32(uint32_t(list.size()));
    for (uint32_t v : list) u32(v);
  };
  auto floats = [&](std::initializer_list<float> list) {
    u16(7), u32(uint32_t(list.size()));
    for (float f : list) {
      if (doubles) {
        double d = f;
        out.append(reinterpret_cast<const char*>(&d), 8);
        continue;
      }
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      u32(bits);
    }
  };
  const uint16_t open = 0x0A, close = 0x0B, semicolon = 0x14;
  name("Mesh"), u16(open), ints({3}), floats({0, 0, 0, 1, 0, 0, 0, 1, 0}), ints({1, 3, 0, 1, 2});
  name("MeshMaterialList"), u16(open), ints({1, 1, 0});
  name("Material"), u16(open), floats({1, 0.5f, 0.25f, 1, 4, 0, 0, 0, 0, 0, 0});
  name("TextureFilename"), u16(open), u16(2), u32(8), out += "skin.png";
  if (wideTerminator) {
    u32(semicolon);
  } else {
    u16(semicolon);
  }
  u16(close), u16(close), u16(close), u16(close);
  return out;
}

}  // namespace test
