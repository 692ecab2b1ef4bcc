// .x files through D3DXLoadMeshFromX: the mesh D3DX builds from text, binary and compressed
// files, and broken files that must fail cleanly.
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_device.h"

namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return std::string(std::getenv("KESTRA_FIXTURES")) + "/" + name; }

std::string readText(const std::string& path) {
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
  std::vector<float> vertexFloats() const {
    void* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    const float* f = static_cast<const float*>(data);
    std::vector<float> out(f, f + mesh->GetNumVertices() * mesh->GetNumBytesPerVertex() / 4);
    mesh->UnlockVertexBuffer();
    return out;
  }
  // The vertices as bytes: colours read as floats may be NaNs, which never compare equal.
  std::vector<uint8_t> vertexBytes() const {
    void* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    const uint8_t* b = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> out(b, b + mesh->GetNumVertices() * mesh->GetNumBytesPerVertex());
    mesh->UnlockVertexBuffer();
    return out;
  }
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

std::string textureName(const D3DXMATERIAL& m) { return m.pTextureFilename ? m.pTextureFilename : "(none)"; }

class XFileTest : public test::DeviceTest {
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
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixOrthoLH(&projection, 8, 6, -10, 10);
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetTransform(D3DTS_VIEW, &identity);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, 0);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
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
    // One folder per process: other builds' test runs on the machine may run at the same time.
    fs::path dir = fs::temp_directory_path() / ("kestra-xfile-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(XFileTest, MultiMaterialMeshIsBuiltAsD3dxBuildsIt) {
  Loaded x;
  load(fixture("multi_material.x"), x);
  ASSERT_EQ(x.result, D3D_OK);
  EXPECT_EQ(x.mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
  EXPECT_EQ(x.mesh->GetNumBytesPerVertex(), 32u);
  // Quads fan into two triangles each; positions that faces give other normals are copied.
  EXPECT_EQ(x.mesh->GetNumFaces(), 5u);
  EXPECT_EQ(x.mesh->GetNumVertices(), 11u);
  EXPECT_EQ(x.indices(), (std::vector<uint16_t>{6, 5, 4, 6, 4, 7, 8, 9, 10, 0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(x.attributes(), (std::vector<DWORD>{0, 0, 1, 2, 2}));
  std::vector<float> v = x.vertexFloats();
  auto vertex = [&](int i) { return std::vector<float>(v.begin() + i * 8, v.begin() + i * 8 + 8); };
  EXPECT_EQ(vertex(0), (std::vector<float>{0, 0, 0, 0, 0, -1, 0, 0}));
  EXPECT_EQ(vertex(6), (std::vector<float>{0, 0, 0, 0, -1, 0, 0, 0}));  // vertex 0 with the second normal
  EXPECT_EQ(vertex(10), (std::vector<float>{1, 0, 1, 1, 0, 0, 0.5f, 0.5f}));

  ASSERT_EQ(x.count, 3u);
  EXPECT_EQ(x.materials->GetBufferSize(), 3 * sizeof(D3DXMATERIAL) + sizeof("tex.bmp") + 1);
  const D3DMATERIAL9& shared = x.material(0).MatD3D;
  EXPECT_FLOAT_EQ(shared.Diffuse.a, 0.4f);
  EXPECT_FLOAT_EQ(shared.Power, 5.0f);
  EXPECT_FLOAT_EQ(shared.Specular.b, 0.7f);
  EXPECT_FLOAT_EQ(shared.Specular.a, 1.0f);
  EXPECT_FLOAT_EQ(shared.Emissive.g, 0.1f);
  EXPECT_FLOAT_EQ(shared.Emissive.a, 1.0f);
  EXPECT_FLOAT_EQ(shared.Ambient.r, 0.0f);
  EXPECT_FLOAT_EQ(shared.Ambient.a, 1.0f);
  EXPECT_STREQ(x.material(0).pTextureFilename, "tex.bmp");
  ASSERT_NE(x.material(1).pTextureFilename, nullptr);
  EXPECT_STREQ(x.material(1).pTextureFilename, "");
  EXPECT_EQ(x.material(2).pTextureFilename, nullptr);
  EXPECT_FLOAT_EQ(x.material(2).MatD3D.Diffuse.g, 1.0f);
}

TEST_F(XFileTest, BinaryAndCompressedFilesGiveTheSameMesh) {
  for (std::string model : {"multi_material", "hierarchy", "decl_data"}) {
    Loaded text;
    load(fixture(model + ".x"), text);
    ASSERT_EQ(text.result, D3D_OK) << model;
    for (const char* form : {"_bin.x", "_tzip.x", "_bzip.x"}) {
      const std::string name = model + form;
      Loaded other;
      load(fixture(name), other);
      ASSERT_EQ(other.result, D3D_OK) << name;
      EXPECT_EQ(other.mesh->GetFVF(), text.mesh->GetFVF()) << name;
      EXPECT_EQ(other.vertexBytes(), text.vertexBytes()) << name;
      EXPECT_EQ(other.indices(), text.indices()) << name;
      EXPECT_EQ(other.attributes(), text.attributes()) << name;
      ASSERT_EQ(other.count, text.count) << name;
      for (DWORD i = 0; i < text.count; ++i) {
        EXPECT_EQ(std::memcmp(&other.material(i).MatD3D, &text.material(i).MatD3D, sizeof(D3DMATERIAL9)), 0) << name;
        EXPECT_EQ(textureName(other.material(i)), textureName(text.material(i))) << name;
      }
    }
  }
}

TEST_F(XFileTest, FrameHierarchyWithTemplatesAndATexturedMaterial) {
  Loaded x;
  load(fixture("hierarchy.x"), x);
  ASSERT_EQ(x.result, D3D_OK);
  EXPECT_EQ(x.mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
  ASSERT_EQ(x.mesh->GetNumVertices(), 4u);
  EXPECT_EQ(x.indices(), (std::vector<uint16_t>{0, 3, 2, 0, 2, 1}));
  // Wing: a quarter turn about y and 3 up; Root: twice the size and 1 along x.
  const float expected[4][8] = {{1, 6, 0, 0, 1, 0, 0, 1},
                                {1, 6, 2, 0, 1, 0, 1, 1},
                                {-1, 6, 2, 0, 1, 0, 1, 0},
                                {-1, 6, 0, 0, 1, 0, 0, 0}};
  std::vector<float> v = x.vertexFloats();
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(v[i * 8 + k], expected[i][k], 1e-5f) << "vertex " << i << " float " << k;
  // The list's own material, then the top-level one it refers to; the faces use the second.
  ASSERT_EQ(x.count, 2u);
  EXPECT_EQ(x.attributes(), (std::vector<DWORD>{1, 1}));
  EXPECT_FLOAT_EQ(x.material(0).MatD3D.Diffuse.b, 0.9f);
  EXPECT_EQ(x.material(0).pTextureFilename, nullptr);
  EXPECT_FLOAT_EQ(x.material(1).MatD3D.Diffuse.r, 0.8f);
  EXPECT_FLOAT_EQ(x.material(1).MatD3D.Power, 10.0f);
  EXPECT_STREQ(x.material(1).pTextureFilename, "hull.png");
}

TEST_F(XFileTest, TemplateDeclarationsOpenOrRestrictedAreSkipped) {
  Loaded x;
  load(fixture("templates.x"), x);
  ASSERT_EQ(x.result, D3D_OK);
  EXPECT_EQ(x.mesh->GetNumVertices(), 3u);
  EXPECT_EQ(x.mesh->GetNumFaces(), 1u);
  EXPECT_EQ(x.count, 1u);
}

TEST_F(XFileTest, TemplateNamesMatchWithoutRegardToCase) {
  Loaded standard, mixed;
  load(fixture("multi_material.x"), standard);
  load(fixture("mixed_case.x"), mixed);
  ASSERT_EQ(standard.result, D3D_OK);
  ASSERT_EQ(mixed.result, D3D_OK);
  EXPECT_EQ(mixed.mesh->GetFVF(), standard.mesh->GetFVF());
  EXPECT_EQ(mixed.vertexFloats(), standard.vertexFloats());
  EXPECT_EQ(mixed.indices(), standard.indices());
  EXPECT_EQ(mixed.attributes(), standard.attributes());
  ASSERT_EQ(mixed.count, standard.count);
  for (DWORD i = 0; i < standard.count; ++i) {
    EXPECT_EQ(std::memcmp(&mixed.material(i).MatD3D, &standard.material(i).MatD3D, sizeof(D3DMATERIAL9)), 0) << i;
    EXPECT_EQ(textureName(mixed.material(i)), textureName(standard.material(i))) << i;
  }
}

// A binary file spelt token by token, apart from the project's writer: a triangle whose one
// material names a texture, with 32- or 64-bit floats. The string's terminating token is 16
// bits wide, as in files from other programs; the 32-bit form is not a .x file.
std::string binaryTriangle(bool wideTerminator, bool doubles = false) {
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

TEST_F(XFileTest, BinaryStringsEndWithASixteenBitToken) {
  for (bool doubles : {false, true}) {
    Loaded x;
    load(writeTemp("binary_triangle.x", binaryTriangle(false, doubles)), x);
    ASSERT_EQ(x.result, D3D_OK) << doubles;
    EXPECT_EQ(x.mesh->GetNumFaces(), 1u);
    EXPECT_EQ(x.vertexFloats(), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0})) << doubles;
    ASSERT_EQ(x.count, 1u);
    EXPECT_FLOAT_EQ(x.material(0).MatD3D.Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(x.material(0).MatD3D.Power, 4.0f);
    EXPECT_STREQ(x.material(0).pTextureFilename, "skin.png");
  }

  Loaded wide;
  load(writeTemp("binary_triangle_wide.x", binaryTriangle(true)), wide);
  EXPECT_LT(wide.result, 0);
  EXPECT_EQ(wide.mesh, nullptr);
}

TEST_F(XFileTest, MirroringFramesTurnNormalsWithTheSurface) {
  Loaded x;
  load(fixture("mirror.x"), x);
  ASSERT_EQ(x.result, D3D_OK);
  ASSERT_EQ(x.mesh->GetNumVertices(), 7u);
  std::vector<float> v = x.vertexFloats();
  const struct {
    int vertex;
    float position[3], normal[3];
  } cases[] = {
      {0, {-1, -1, 0}, {0, 0, -1}},  // mirrored across z: the plate now faces -z
      {2, {1, 1, 0}, {0, 0, -1}},
      {4, {100, 0, 1}, {0, 0, 1}},  // y and z swapped: the fin's +y side now faces +z
      {6, {100, 1, 1}, {0, 0, 1}},
  };
  for (const auto& c : cases)
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(v[c.vertex * 6 + k], c.position[k], 1e-5f) << "vertex " << c.vertex;
      EXPECT_NEAR(v[c.vertex * 6 + 3 + k], c.normal[k], 1e-5f) << "vertex " << c.vertex;
    }
}

TEST_F(XFileTest, FramesTransformTheirMeshesAndMeshesMergeInFileOrder) {
  Loaded x;
  load(fixture("frames.x"), x);
  ASSERT_EQ(x.result, D3D_OK);
  ASSERT_EQ(x.mesh->GetNumVertices(), 9u);
  // Only one mesh has normals: the merged mesh has them, zero for the others.
  EXPECT_EQ(x.mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
  std::vector<float> v = x.vertexFloats();
  auto position = [&](int i) { return std::vector<float>(v.begin() + i * 6, v.begin() + i * 6 + 3); };
  const std::vector<std::vector<float>> expected = {
      {10, 6, 0}, {9, 5, 0}, {10, 5, 1},  // inner: rotated a quarter about z, moved, then outer
      {10, 0, 0}, {11, 0, 0}, {10, 1, 0},  // outer frame only
      {0, 0, 0},  {0, 0, 1},  {1, 0, 0},   // no frame
  };
  for (int i = 0; i < 9; ++i) {
    std::vector<float> p = position(i);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], expected[i][k], 1e-5f) << "vertex " << i;
  }
  EXPECT_NEAR(v[3], 0.0f, 1e-5f);  // the inner normal (1, 0, 0) turned to (0, 1, 0)
  EXPECT_NEAR(v[4], 1.0f, 1e-5f);
  // No material lists: one shared default material.
  EXPECT_EQ(x.count, 1u);
  EXPECT_EQ(x.attributes(), (std::vector<DWORD>{0, 0, 0}));
}

TEST_F(XFileTest, FileWithoutNormalsOrMaterialsGetsPositionsAndADefaultMaterial) {
  Loaded x;
  load(fixture("no_normals.x"), x);
  ASSERT_EQ(x.result, D3D_OK);
  EXPECT_EQ(x.mesh->GetFVF(), DWORD(D3DFVF_XYZ));
  EXPECT_EQ(x.mesh->GetNumVertices(), 3u);
  ASSERT_EQ(x.count, 1u);
  // D3DX's default: grey diffuse and specular, alpha 0 included; all else zero.
  const D3DMATERIAL9& m = x.material(0).MatD3D;
  const struct {
    const char* name;
    D3DCOLORVALUE actual, expected;
  } colours[] = {
      {"diffuse", m.Diffuse, {0.5f, 0.5f, 0.5f, 0.0f}},
      {"specular", m.Specular, {0.5f, 0.5f, 0.5f, 0.0f}},
      {"ambient", m.Ambient, {0, 0, 0, 0}},
      {"emissive", m.Emissive, {0, 0, 0, 0}},
  };
  for (const auto& c : colours) {
    EXPECT_EQ(c.actual.r, c.expected.r) << c.name;
    EXPECT_EQ(c.actual.g, c.expected.g) << c.name;
    EXPECT_EQ(c.actual.b, c.expected.b) << c.name;
    EXPECT_EQ(c.actual.a, c.expected.a) << c.name;
  }
  EXPECT_EQ(m.Power, 0.0f);
  EXPECT_EQ(x.material(0).pTextureFilename, nullptr);
}

TEST_F(XFileTest, MirroredPlateIsLitOnTheSideThatFacesTheLight) {
  Loaded x;
  load(fixture("mirror.x"), x);
  ASSERT_EQ(x.result, D3D_OK);
  drawLit(x.mesh);
  // The mirrored plate faces the viewer and the light behind the viewer: fully lit.
  EXPECT_EQ(rgb(380, 280), 0xFFFFFFu);
  EXPECT_EQ(rgb(420, 320), 0xFFFFFFu);
  EXPECT_EQ(rgb(600, 300), 0u);  // beside the plate
}

TEST_F(XFileTest, VertexColoursGiveTheMeshADiffuseColour) {
  Loaded x;
  load(fixture("vertex_colors.x"), x);
  ASSERT_EQ(x.result, D3D_OK);
  // The duplication indices are skipped; colours come between normal and uv.
  EXPECT_EQ(x.mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1));
  ASSERT_EQ(x.mesh->GetNumBytesPerVertex(), 36u);
  ASSERT_EQ(x.mesh->GetNumVertices(), 5u);
  EXPECT_EQ(x.mesh->GetNumFaces(), 2u);
  EXPECT_EQ(x.count, 1u);
  std::vector<float> v = x.vertexFloats();
  auto colour = [&](int i) {
    uint32_t c;
    std::memcpy(&c, &v[i * 9 + 6], 4);
    return c;
  };
  const struct {
    int vertex;
    uint32_t colour;
  } cases[] = {
      {0, 0xFFFF0000u},
      {2, 0xFFFF0000u},
      {3, 0x00FFFFFFu},  // left out of the list: white with alpha 0
      {4, 0x400080FFu},  // (0, 0.5, 1, 0.25): each channel times 255, rounded
  };
  for (const auto& c : cases) EXPECT_EQ(colour(c.vertex), c.colour) << "vertex " << c.vertex;
  EXPECT_EQ(v[2 * 9 + 5], -1.0f);  // normal z
  EXPECT_EQ(v[4 * 9 + 7], 0.5f);   // u
  EXPECT_EQ(v[4 * 9 + 8], 0.5f);   // v

  // The device lights the diffuse part with the vertex colour (D3DRS_COLORVERTEX and the
  // material-source states at their defaults): red where all three corners are red.
  drawLit(x.mesh);
  EXPECT_EQ(rgb(350, 250), 0xFF0000u);
  const uint32_t mixed = rgb(460, 340);  // between red corners and the white one
  EXPECT_EQ(test::red(mixed), 255);
  EXPECT_GT(test::green(mixed), 0);
  EXPECT_LT(test::green(mixed), 255);
}

// One position shared by every face, each face with a normal of its own: a vertex per face.
std::string oneVertexFile(int faces) {
  std::string s = "xof 0303txt 0032\nMesh {\n1;\n0.0;0.0;0.0;;\n" + std::to_string(faces) + ";\n";
  for (int f = 0; f < faces; ++f) s += f + 1 < faces ? "3;0,0,0;,\n" : "3;0,0,0;;\n";
  s += "MeshNormals {\n" + std::to_string(faces) + ";\n";
  for (int f = 0; f < faces; ++f)
    s += "0.0;" + std::to_string(f + 1) + ".0;1.0;" + (f + 1 < faces ? ",\n" : ";\n");
  s += std::to_string(faces) + ";\n";
  for (int f = 0; f < faces; ++f)
    s += "3;" + std::to_string(f) + "," + std::to_string(f) + "," + std::to_string(f) + ";" + (f + 1 < faces ? ",\n" : ";\n");
  return s + "}\n}\n";
}

TEST_F(XFileTest, NormalCopiesStopAtTheVertexLimit) {
  const struct {
    int faces;
    DWORD options;
    bool loads;
  } cases[] = {
      {65535, D3DXMESH_SYSTEMMEM, true},  // 65535 vertices: the most 16-bit indices name
      {65536, D3DXMESH_SYSTEMMEM, false},
      {65536, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, true},
  };
  for (const auto& c : cases) {
    std::string path = writeTemp("one_vertex.x", oneVertexFile(c.faces));
    ID3DXMesh* mesh = nullptr;
    HRESULT hr = D3DXLoadMeshFromX(path.c_str(), c.options, device_, nullptr, nullptr, nullptr, nullptr, &mesh);
    EXPECT_EQ(hr, c.loads ? D3D_OK : D3DERR_INVALIDCALL) << c.faces << " faces";
    if (!mesh) continue;
    EXPECT_EQ(mesh->GetNumVertices(), DWORD(c.faces));
    // Face f uses the copy with normal f, which is vertex f: the normal (0, f, 1) made unit
    // length, whose y over z is still f.
    void* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    float normal[3];
    std::memcpy(normal, static_cast<uint8_t*>(data) + (c.faces - 1) * 24 + 12, 12);
    mesh->UnlockVertexBuffer();
    EXPECT_NEAR(normal[1] / normal[2], float(c.faces), c.faces * 1e-6);
    EXPECT_NEAR(normal[1] * normal[1] + normal[2] * normal[2], 1.0f, 1e-6f);
    mesh->Release();
  }
}

// Every refusal with the code D3DX gives for its kind: the file-format codes for the header
// and for a body that does not parse, E_FAIL for data that do not fit together, E_OUTOFMEMORY
// past the reader's limits (the main kinds, beside what the documentation and Wine give, are
// in xfile_errors_test.cpp).
TEST_F(XFileTest, BrokenFilesFailWithTheirCodeAndLeaveTheOutputsAlone) {
  const std::string good = readText(fixture("multi_material.x"));
  std::string corruptZip = readText(fixture("multi_material_tzip.x"));
  for (size_t i = 30; i < corruptZip.size(); i += 7) corruptZip[i] = char(corruptZip[i] ^ 0x5A);
  std::string deep = "xof 0303txt 0032\n", deepClosed = deep;
  for (int i = 0; i < 200; ++i) deep += "Frame {\n";
  for (int i = 0; i < 100; ++i) deepClosed = deepClosed.substr(0, 17) + "Frame {\n" + deepClosed.substr(17) + "}\n";
  auto meshFile = [](const std::string& body) { return "xof 0303txt 0032\nMesh {\n" + body + "\n}\n"; };
  const std::string triangle = "3; 0;0;0;, 1;0;0;, 0;1;0;;\n";
  const std::string body = good.substr(16);
  struct {
    const char* name;
    std::string bytes;
    HRESULT code;
  } cases[] = {
      {"empty", "", D3DXFERR_BADFILETYPE},
      {"not an x file", "hello, world, and more", D3DXFERR_BADFILETYPE},
      {"unknown format", "xof 0303abc 0032Mesh { }", D3DXFERR_BADFILETYPE},
      {"unknown major version", "xof 0403txt 0032" + body, D3DXFERR_BADFILEVERSION},
      {"unknown minor version", "xof 0304txt 0032" + body, D3DXFERR_BADFILEVERSION},
      {"float size of 16 bits", "xof 0303txt 0016" + body, D3DXFERR_BADFILEFLOATSIZE},
      {"corrupt compressed data", corruptZip, D3DXFERR_PARSEERROR},
      {"unclosed object", meshFile(triangle + "1; 3;0,1,2;;").substr(0, 60), D3DXFERR_PARSEERROR},
      {"unclosed string", meshFile(triangle + "1; 3;0,1,2;;\nMeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"abc; } } }"), D3DXFERR_PARSEERROR},
      {"binary string with a 32-bit terminator", binaryTriangle(true), D3DXFERR_PARSEERROR},
      {"fewer vertices than counted", meshFile("4; 0;0;0;, 1;0;0;, 0;1;0;;\n1; 3;0,1,2;;"), E_FAIL},
      {"index out of range", meshFile(triangle + "1; 3;0,1,7;;"), E_FAIL},
      {"negative index", meshFile(triangle + "1; 3;0,-1,2;;"), E_FAIL},
      {"absurd vertex count", meshFile("4000000000; 0;0;0;;\n1; 3;0,0,0;;"), E_FAIL},
      {"absurd face count", meshFile(triangle + "4000000000; 3;0,1,2;;"), E_FAIL},
      {"polygon of two corners", meshFile(triangle + "1; 2;0,1;;"), E_FAIL},
      {"unknown material reference", meshFile(triangle + "1; 3;0,1,2;;\nMeshMaterialList { 1; 1; 0;; {Nowhere} }"), E_FAIL},
      {"material index out of range",
       meshFile(triangle + "1; 3;0,1,2;;\nMeshMaterialList { 1; 1; 3;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }"), E_FAIL},
      {"fewer materials than counted",
       meshFile(triangle + "1; 3;0,1,2;;\nMeshMaterialList { 2; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }"), E_FAIL},
      {"normals for fewer faces", meshFile(triangle + "1; 3;0,1,2;;\nMeshNormals { 1; 0;0;1;; 0;; }"), E_FAIL},
      {"texture coordinates for fewer vertices", meshFile(triangle + "1; 3;0,1,2;;\nMeshTextureCoords { 2; 0;0;, 1;1;; }"), E_FAIL},
      {"vertex colour for a vertex that does not exist",
       meshFile(triangle + "1; 3;0,1,2;;\nMeshVertexColors { 1; 3;1;0;0;1;; }"), E_FAIL},
      {"nesting beyond the reader's limit", deepClosed, E_OUTOFMEMORY},
      {"nesting without end", deep, E_OUTOFMEMORY},
      {"compressed size beyond the limit", std::string("xof 0303tzip0032") + std::string("\xff\xff\xff\x7f", 4) +
                                               corruptZip.substr(20), E_OUTOFMEMORY},
      {"more objects than a model needs", [] {
         std::string s = "xof 0303txt 0032\n";
         for (int i = 0; i < 70000; ++i) s += "Frame{}";
         return s + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n";
       }(), E_OUTOFMEMORY},
  };
  for (const auto& k : cases) {
    std::string path = writeTemp("broken.x", k.bytes);
    ID3DXMesh* sentinelMesh = reinterpret_cast<ID3DXMesh*>(uintptr_t(0x1234));
    ID3DXBuffer* sentinelBuffer = reinterpret_cast<ID3DXBuffer*>(uintptr_t(0x5678));
    ID3DXMesh* mesh = sentinelMesh;
    ID3DXBuffer* materials = sentinelBuffer;
    DWORD count = 77;
    HRESULT hr = D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, device_, nullptr, &materials, nullptr, &count, &mesh);
    EXPECT_EQ(hr, k.code) << k.name;
    EXPECT_EQ(mesh, sentinelMesh) << k.name;
    EXPECT_EQ(materials, sentinelBuffer) << k.name;
    EXPECT_EQ(count, 77u) << k.name;
  }
}

TEST_F(XFileTest, MissingFilesAndArgumentsHaveTheirOwnCodes) {
  const std::string good = fixture("multi_material.x");
  ID3DXMesh* mesh = nullptr;
  DWORD count = 0;
  const struct {
    const char* name;
    HRESULT actual, expected;
  } cases[] = {
      {"no such file", D3DXLoadMeshFromX("no-such-file.x", D3DXMESH_SYSTEMMEM, device_, nullptr, nullptr, nullptr, &count, &mesh),
       D3DXFERR_FILENOTFOUND},
      {"no file name", D3DXLoadMeshFromX(nullptr, D3DXMESH_SYSTEMMEM, device_, nullptr, nullptr, nullptr, &count, &mesh),
       D3DERR_INVALIDCALL},
      {"no device", D3DXLoadMeshFromX(good.c_str(), D3DXMESH_SYSTEMMEM, nullptr, nullptr, nullptr, nullptr, &count, &mesh),
       D3DERR_INVALIDCALL},
      {"no mesh to fill", D3DXLoadMeshFromX(good.c_str(), D3DXMESH_SYSTEMMEM, device_, nullptr, nullptr, nullptr, &count, nullptr),
       D3DERR_INVALIDCALL},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
  EXPECT_EQ(mesh, nullptr);
  EXPECT_EQ(count, 0u);
  // The codes are D3DX's own values: facility 0x876, codes from 900.
  EXPECT_EQ(uint32_t(D3DXFERR_BADOBJECT), 0x88760384u);
  EXPECT_EQ(uint32_t(D3DXFERR_FILENOTFOUND), 0x88760389u);
  EXPECT_EQ(uint32_t(D3DXFERR_PARSEERROR), 0x88760390u);
  EXPECT_EQ(uint32_t(D3DXFERR_BADCACHEFILE), 0x88760395u);
}

// A model name that is a folder, a pipe or a device must fail at once: reading a pipe would wait
// for a writer and /dev/zero would never end.
TEST_F(XFileTest, NamesThatAreNotRegularFilesFailWithoutBlocking) {
  fs::path dir = fs::path(writeTemp("placeholder.x", "")).parent_path();
  fs::create_directories(dir / "folder.x");
  ASSERT_EQ(::mkfifo((dir / "pipe.x").c_str(), 0600) == 0 || errno == EEXIST, true);
  fs::remove(dir / "zero.x");
  fs::create_symlink("/dev/zero", dir / "zero.x");
  for (const char* name : {"folder.x", "pipe.x", "zero.x"}) {
    ID3DXMesh* mesh = nullptr;
    std::string path = (dir / name).string();
    EXPECT_EQ(D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, device_, nullptr, nullptr, nullptr, nullptr, &mesh),
              D3DXFERR_BADFILE)
        << name;
    EXPECT_EQ(mesh, nullptr) << name;
  }
}

TEST_F(XFileTest, DrawSubsetDrawsOnlyThatMaterialsFaces) {
  Loaded x;
  load(fixture("no_normals.x"), x);
  ASSERT_EQ(x.result, D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  D3DXMATRIX view, projection;
  D3DXMatrixIdentity(&view);
  D3DXMatrixOrthoLH(&projection, 8, 6, -1, 1);  // 100 pixels per unit, centre at pixel (400, 300)
  device_->SetTransform(D3DTS_VIEW, &view);
  device_->SetTransform(D3DTS_PROJECTION, &projection);
  EXPECT_EQ(x.mesh->DrawSubset(1), D3D_OK);  // no faces: nothing
  device_->EndScene();
  readBack();
  EXPECT_EQ(rgb(420, 280), 0u);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  EXPECT_EQ(x.mesh->DrawSubset(0), D3D_OK);
  device_->EndScene();
  readBack();
  EXPECT_EQ(rgb(420, 280), 0xFFFFFFu);  // the triangle (0,0)-(2,0)-(0,2), unlit white
  EXPECT_EQ(rgb(380, 280), 0u);
}

// D3DX packs a vertex colour's channels rounded to the nearest byte, held to 0..1; a vertex
// the list leaves out is white with alpha 0.
TEST_F(XFileTest, VertexColourChannelsRoundToTheNearestByte) {
  const struct {
    float r, g, b, a;
    uint32_t packed;
  } cases[] = {
      {0.0f, 0.5f, 1.0f, 0.25f, 0x400080FFu},
      {0.098f, 0.024f, 0.125f, 1.0f, 0xFF190620u},  // 24.99, 6.12, 31.875: 25, 6, 32
      {-0.5f, 1.5f, 0.999f, 0.002f, 0x0100FFFFu},   // held to 0 and 1; 254.7 and 0.51 round up
      {0.001f, 0.003f, 0.998f, 1.0f, 0xFF0001FEu},  // 0.26 and 254.49 round down
  };
  const int n = int(std::size(cases));
  std::string file = "xof 0303txt 0032\nMesh {\n" + std::to_string(n + 1) + ";\n";
  for (int v = 0; v <= n; ++v) file += std::to_string(v) + ".0;0.0;0.0;" + (v < n ? ",\n" : ";\n");
  file += "1; 3;0,1,2;;\nMeshVertexColors {\n" + std::to_string(n) + ";\n";
  for (int v = 0; v < n; ++v) {
    char line[128];
    std::snprintf(line, sizeof line, "%d;%.6f;%.6f;%.6f;%.6f;;%s\n", v, cases[v].r, cases[v].g, cases[v].b,
                  cases[v].a, v + 1 < n ? "," : ";");
    file += line;
  }
  Loaded x;
  load(writeTemp("colours.x", file + "}\n}\n"), x);
  ASSERT_EQ(x.result, D3D_OK);
  ASSERT_EQ(x.mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
  std::vector<uint8_t> bytes = x.vertexBytes();
  auto colour = [&](int v) {
    uint32_t c;
    std::memcpy(&c, &bytes[size_t(v) * 16 + 12], 4);
    return c;
  };
  for (int v = 0; v < n; ++v) EXPECT_EQ(colour(v), cases[v].packed) << "vertex " << v;
  EXPECT_EQ(colour(n), 0x00FFFFFFu) << "the vertex the list leaves out";
}

// Stored normals of any length come out unit length, also under a scaling frame; a zero
// normal has no direction and stays zero.
TEST_F(XFileTest, NormalsComeOutUnitLength) {
  const struct {
    float stored[3], unit[3];
  } cases[] = {
      {{0, 0, 2}, {0, 0, 1}},
      {{3, 4, 0}, {0.6f, 0.8f, 0}},
      {{0, -0.5f, 0}, {0, -1, 0}},
      {{0, 0, 0}, {0, 0, 0}},
  };
  const int n = int(std::size(cases));
  std::string mesh = "Mesh {\n" + std::to_string(n) + ";\n";
  for (int v = 0; v < n; ++v) mesh += std::to_string(v) + ".0;0.0;0.0;" + (v + 1 < n ? ",\n" : ";\n");
  std::string faces = std::to_string(n) + ";\n";
  for (int v = 0; v < n; ++v) faces += "3;" + std::to_string(v) + "," + std::to_string(v) + "," + std::to_string(v) + ";" + (v + 1 < n ? ",\n" : ";\n");
  mesh += faces + "MeshNormals {\n" + std::to_string(n) + ";\n";
  for (int v = 0; v < n; ++v) {
    char line[96];
    std::snprintf(line, sizeof line, "%.3f;%.3f;%.3f;%s\n", cases[v].stored[0], cases[v].stored[1], cases[v].stored[2],
                  v + 1 < n ? "," : ";");
    mesh += line;
  }
  mesh += faces + "}\n}\n";
  const std::string scaled = "Frame { FrameTransformMatrix { 3.0,0,0,0, 0,3.0,0,0, 0,0,3.0,0, 0,0,0,1.0;; }\n" + mesh + "}\n";
  for (const std::string& body : {mesh, scaled}) {
    Loaded x;
    load(writeTemp("normals.x", "xof 0303txt 0032\n" + body), x);
    ASSERT_EQ(x.result, D3D_OK);
    ASSERT_EQ(x.mesh->GetNumVertices(), DWORD(n));
    std::vector<float> v = x.vertexFloats();
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(v[i * 6 + 3 + k], cases[i].unit[k], 1e-6f) << "normal " << i << (body == mesh ? "" : " under the frame");
  }
}

// How a template declaration's members may be spelt in the binary form; the file is spelt token
// by token from the format's documented grammar, apart from the project's writer.
struct TemplateSpelling {
  bool semicolons = true;  // each member ends in TOKEN_SEMICOLON
  bool commas = false;     // a comma token in place of each semicolon
  bool guids = true;
  bool dimensions = true;  // an array's [size]
  int dots = 3;            // of the open restriction [...]
  bool restrictionNames = true;
};

std::string binaryWithTemplates(const TemplateSpelling& t) {
  std::string out = "xof 0302bin 0032";
  auto u16 = [&](uint16_t v) { out.append({char(v & 0xFF), char(v >> 8)}); };
  auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)), u16(uint16_t(v >> 16)); };
  auto name = [&](const std::string& n) { u16(1), u32(uint32_t(n.size())), out += n; };
  auto guid = [&](uint8_t seed) {
    u16(5);
    for (uint8_t i = 0; i < 16; ++i) out += char(seed + i);
  };
  const uint16_t kTemplate = 0x1F, open = 0x0A, close = 0x0B, openBracket = 0x0E, closeBracket = 0x0F, dot = 0x12,
                 comma = 0x13, semicolon = 0x14, kDword = 0x29, kFloat = 0x2A, kArray = 0x34;
  auto end = [&] {
    if (t.commas) u16(comma);
    else if (t.semicolons) u16(semicolon);
  };
  auto begin = [&](const char* templateName, uint8_t seed) {
    u16(kTemplate), name(templateName), u16(open);
    if (t.guids) guid(seed);
  };
  auto array = [&](uint16_t type, const char* typeName, const char* member, const char* size) {
    u16(kArray);
    if (typeName) name(typeName);
    else u16(type);
    name(member);
    if (t.dimensions) {
      u16(openBracket);
      if (size) name(size);
      else u16(3), u32(16);
      u16(closeBracket);
    }
    end();
  };
  begin("Vector", 0x10);
  for (const char* m : {"x", "y", "z"}) u16(kFloat), name(m), end();
  u16(close);
  begin("Matrix4x4", 0x20);
  array(kFloat, nullptr, "matrix", nullptr);
  u16(close);
  begin("Mesh", 0x30);
  u16(kDword), name("nVertices"), end();
  array(0, "Vector", "vertices", "nVertices");
  u16(kDword), name("nFaces"), end();
  array(0, "MeshFace", "faces", "nFaces");
  u16(openBracket);
  for (int i = 0; i < t.dots; ++i) u16(dot);
  u16(closeBracket), u16(close);
  begin("MeshMaterialList", 0x40);
  u16(kDword), name("nMaterials"), end();
  u16(kDword), name("nFaceIndexes"), end();
  array(kDword, nullptr, "faceIndexes", "nFaceIndexes");
  u16(openBracket);
  if (t.restrictionNames) name("Material"), guid(0x50), name("Frame");
  u16(closeBracket), u16(close);
  // A triangle: integer and float lists, as binary data objects are.
  name("Mesh"), u16(open);
  u16(6), u32(1), u32(3);
  u16(7), u32(9);
  for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    u32(bits);
  }
  u16(6), u32(5), u32(1), u32(3), u32(0), u32(1), u32(2);
  u16(close);
  return out;
}

TEST_F(XFileTest, BinaryTemplateDeclarationsFollowTheFormatsGrammar) {
  auto spelt = [](auto change) {
    TemplateSpelling t;
    change(t);
    return t;
  };
  const struct {
    const char* name;
    TemplateSpelling spelling;
    HRESULT code;
  } cases[] = {
      {"as the grammar has it", {}, D3D_OK},
      {"members without their semicolons", spelt([](auto& t) { t.semicolons = false; }), D3DXFERR_PARSEERROR},
      {"commas after members", spelt([](auto& t) { t.commas = true; }), D3DXFERR_PARSEERROR},
      {"no GUIDs", spelt([](auto& t) { t.guids = false; }), D3DXFERR_PARSEERROR},
      {"arrays without a size", spelt([](auto& t) { t.dimensions = false; }), D3DXFERR_PARSEERROR},
      {"an open restriction of two dots", spelt([](auto& t) { t.dots = 2; }), D3DXFERR_PARSEERROR},
      {"a restriction without a name", spelt([](auto& t) { t.restrictionNames = false; }), D3DXFERR_PARSEERROR},
  };
  for (const auto& c : cases) {
    Loaded x;
    load(writeTemp("templates_bin.x", binaryWithTemplates(c.spelling)), x);
    EXPECT_EQ(x.result, c.code) << c.name;
    if (x.mesh) {
      EXPECT_EQ(x.mesh->GetNumFaces(), 1u) << c.name;
    }
  }
}

// Our writer's binary files: a template's members keep their semicolons, which the reader
// requires as D3DX does (the writer once dropped them).
TEST_F(XFileTest, TheWritersBinaryTemplatesEndEachMemberWithASemicolon) {
  const std::string binary = readText(fixture("hierarchy_bin.x"));
  // "array FLOAT matrix[16];": the array token, FLOAT, the name, [, integer 16, ], semicolon.
  const std::string member = std::string("\x34\x00\x2a\x00\x01\x00\x06\x00\x00\x00matrix\x0e\x00\x03\x00\x10\x00\x00\x00\x0f\x00\x14\x00", 28);
  EXPECT_NE(binary.find(member), std::string::npos);
  Loaded x;
  load(fixture("hierarchy_bin.x"), x);
  EXPECT_EQ(x.result, D3D_OK);
}

TEST_F(XFileTest, DeclDataGivesTheMeshItsNormalsColoursAndTextureSets) {
  Loaded x;
  load(fixture("decl_data.x"), x);
  ASSERT_EQ(x.result, D3D_OK);
  ASSERT_EQ(x.mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2));
  ASSERT_EQ(x.mesh->GetNumBytesPerVertex(), 48u);
  ASSERT_EQ(x.mesh->GetNumVertices(), 6u);
  struct Vertex {
    float position[3], normal[3];
    uint32_t diffuse, specular;
    float uv0[2], uv1[2];
  };
  static_assert(sizeof(Vertex) == 48);
  std::vector<uint8_t> bytes = x.vertexBytes();
  std::vector<Vertex> v(6);
  std::memcpy(v.data(), bytes.data(), bytes.size());
  const struct {
    int vertex;
    Vertex expected;
  } cases[] = {
      // The first mesh has only texture coordinates: the rest is zero, its colour white.
      {0, {{0, 0, 0}, {0, 0, 0}, 0xFFFFFFFFu, 0, {0, 0}, {0, 0}}},
      {1, {{1, 0, 0}, {0, 0, 0}, 0xFFFFFFFFu, 0, {1, 0}, {0, 0}}},
      // The second mesh's DeclData: every DWORD kept to the bit.
      {3, {{0, 0, 1}, {0, 0, -1}, 0x12345678u, 0x80FF00FFu, {0.5f, 0.25f}, {1, 2}}},
      {4, {{1, 0, 1}, {0, 0, -1}, 0xFF0000FFu, 0, {1, 0}, {0.75f, 0}}},
      {5, {{0, 1, 1}, {0, 0, -1}, 0xFFFFFFFFu, 0x01020304u, {0, 1}, {0, 0.5f}}},
  };
  for (const auto& c : cases) {
    const Vertex& a = v[c.vertex];
    const Vertex& e = c.expected;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.position[k], e.position[k]) << "vertex " << c.vertex;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.normal[k], e.normal[k]) << "vertex " << c.vertex;
    EXPECT_EQ(a.diffuse, e.diffuse) << "vertex " << c.vertex;
    EXPECT_EQ(a.specular, e.specular) << "vertex " << c.vertex;
    for (int k = 0; k < 2; ++k) EXPECT_EQ(a.uv0[k], e.uv0[k]) << "vertex " << c.vertex;
    for (int k = 0; k < 2; ++k) EXPECT_EQ(a.uv1[k], e.uv1[k]) << "vertex " << c.vertex;
  }
}

// A triangle with a DeclData of the given elements (type, method, usage, usage index) and
// dataCount DWORDs of data (zeros), optionally with its own texture coordinates.
std::string declTriangle(std::initializer_list<std::array<uint64_t, 4>> elements, int64_t dataCount,
                         bool ownTexCoords = false, const std::string& data = "") {
  std::string s = "xof 0303txt 0032\nMesh {\n3; 0;0;0;, 1;0;0;, 0;1;0;;\n1; 3;0,1,2;;\n";
  if (ownTexCoords) s += "MeshTextureCoords { 3; 0;0;, 1;0;, 0;1;; }\n";
  s += "DeclData {\n" + std::to_string(elements.size()) + ";\n";
  for (const auto& e : elements)
    s += std::to_string(e[0]) + ";" + std::to_string(e[1]) + ";" + std::to_string(e[2]) + ";" + std::to_string(e[3]) + ";,\n";
  s += std::to_string(dataCount) + ";\n";
  if (!data.empty()) return s + data + ";\n}\n}\n";
  for (int64_t i = 0; i < std::min<int64_t>(dataCount, 100); ++i) s += i + 1 < dataCount ? "0," : "0";
  return s + ";\n}\n}\n";
}

TEST_F(XFileTest, DeclDataElementsAreReadOrRefusedCleanly) {
  const uint64_t float2 = D3DDECLTYPE_FLOAT2, float3 = D3DDECLTYPE_FLOAT3, colour = D3DDECLTYPE_D3DCOLOR;
  const struct {
    const char* name;
    std::string file;
    HRESULT code;
    DWORD fvf;
  } cases[] = {
      {"a second texture set after the mesh's own", declTriangle({{float2, 0, D3DDECLUSAGE_TEXCOORD, 1}}, 6, true),
       D3D_OK, D3DFVF_XYZ | D3DFVF_TEX2},
      {"a diffuse colour", declTriangle({{colour, 0, D3DDECLUSAGE_COLOR, 0}}, 3), D3D_OK, D3DFVF_XYZ | D3DFVF_DIFFUSE},
      {"a normal", declTriangle({{float3, 0, D3DDECLUSAGE_NORMAL, 0}}, 9), D3D_OK, D3DFVF_XYZ | D3DFVF_NORMAL},
      {"eight texture sets",
       declTriangle({{float2, 0, 5, 0}, {float2, 0, 5, 1}, {float2, 0, 5, 2}, {float2, 0, 5, 3},
                     {float2, 0, 5, 4}, {float2, 0, 5, 5}, {float2, 0, 5, 6}, {float2, 0, 5, 7}}, 48),
       D3D_OK, D3DFVF_XYZ | (8 << D3DFVF_TEXCOUNT_SHIFT)},
      // What no fixed-function vertex format carries is passed over.
      {"a tangent", declTriangle({{float3, 0, D3DDECLUSAGE_TANGENT, 0}}, 9), D3D_OK, D3DFVF_XYZ},
      {"blend weights", declTriangle({{D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 0}}, 3), D3D_OK, D3DFVF_XYZ},
      {"three-float texture coordinates", declTriangle({{float3, 0, D3DDECLUSAGE_TEXCOORD, 0}}, 9), D3D_OK, D3DFVF_XYZ},
      {"a four-float normal", declTriangle({{D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_NORMAL, 0}}, 12), D3D_OK, D3DFVF_XYZ},
      {"a third colour", declTriangle({{colour, 0, D3DDECLUSAGE_COLOR, 2}}, 3), D3D_OK, D3DFVF_XYZ},
      {"a tessellation method", declTriangle({{float3, D3DDECLMETHOD_PARTIALU, D3DDECLUSAGE_NORMAL, 0}}, 9), D3D_OK,
       D3DFVF_XYZ},
      {"texture set 0 twice", declTriangle({{float2, 0, D3DDECLUSAGE_TEXCOORD, 0}}, 6, true), E_FAIL, 0},
      {"one element twice", declTriangle({{colour, 0, 10, 0}, {colour, 0, 10, 0}}, 6), E_FAIL, 0},
      {"an unknown type", declTriangle({{17, 0, D3DDECLUSAGE_NORMAL, 0}}, 3), E_FAIL, 0},
      {"an unknown usage", declTriangle({{float3, 0, 14, 0}}, 9), E_FAIL, 0},
      {"an unknown method", declTriangle({{float3, 7, D3DDECLUSAGE_NORMAL, 0}}, 9), E_FAIL, 0},
      {"fewer DWORDs than the vertices need", declTriangle({{float3, 0, D3DDECLUSAGE_NORMAL, 0}}, 6), E_FAIL, 0},
      {"more DWORDs than the vertices need", declTriangle({{float3, 0, D3DDECLUSAGE_NORMAL, 0}}, 12), E_FAIL, 0},
      {"a count beyond the data", declTriangle({{colour, 0, 10, 0}}, 4000000000, false, "0,0,0"), E_FAIL, 0},
      {"an absurd element count",
       "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; DeclData { 4000000000; 0;; } }\n", E_FAIL, 0},
      {"a DWORD written as a fraction", declTriangle({{colour, 0, 10, 0}}, 3, false, "0,0.5,0"), E_FAIL, 0},
  };
  for (const auto& c : cases) {
    Loaded x;
    load(writeTemp("decl.x", c.file), x);
    EXPECT_EQ(x.result, c.code) << c.name;
    if (!x.mesh) continue;
    const DWORD stride = 12 + ((c.fvf & D3DFVF_NORMAL) ? 12 : 0) + ((c.fvf & D3DFVF_DIFFUSE) ? 4 : 0) +
                         8 * ((c.fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    EXPECT_EQ(x.mesh->GetFVF(), c.fvf) << c.name;
    EXPECT_EQ(x.mesh->GetNumBytesPerVertex(), stride) << c.name;
  }
}

}  // namespace
