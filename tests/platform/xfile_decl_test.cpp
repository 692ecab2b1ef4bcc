// Vertex declarations (DeclData): the normals, colours and texture sets they give the mesh;
// elements no fixed-function vertex format carries are passed over, and bad ones refused cleanly.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "xfile_fixture.h"

namespace {

using test::fixture;
using test::Loaded;
using test::XFileTest;

// The layout of D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1.
struct Vertex {
  float position[3], normal[3];
  // A packed D3DCOLOR, 0xAARRGGBB. It is compared as one integer, so swapped channels or a lost
  // alpha fail the test.
  uint32_t diffuse;
  float uv[2];
};
// vertices() copies the raw vertex buffer over an array of this struct, so the size must equal the
// mesh's stride: 12 bytes of position, 12 of normal, 4 of colour and 8 of texture coordinates make
// 36, with no padding.
static_assert(sizeof(Vertex) == 36);
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Holds the one mesh and material buffer a test loads through D3DXLoadMeshFromX and releases them
// after the test. Tests call load() first, check its result and the vertex format, and only then
// call vertices().
class XFileDeclTest : public test::DeviceTest {
 protected:
  void TearDown() override {
    // A failed load or an early ASSERT can leave either pointer null, hence the checks. Both are
    // released before the base class's own TearDown runs.
    if (mesh_) mesh_->Release();
    if (materials_) materials_->Release();
    test::DeviceTest::TearDown();
  }
  // Call this once per test: a second load would overwrite the pointers that TearDown releases,
  // and the first mesh and buffer would leak.
  HRESULT load(const char* name) {
    return D3DXLoadMeshFromX(fixture(name).c_str(), D3DXMESH_SYSTEMMEM, device_, nullptr, &materials_, nullptr,
                             &materialCount_, &mesh_);
  }
  // Needs a loaded mesh whose format is kFvf. The copy takes 36 bytes for each vertex whatever the
  // real stride is, so with another format the fields would be read from the wrong offsets.
  std::vector<Vertex> vertices() const {
    std::vector<Vertex> out(mesh_->GetNumVertices());
    void* data = nullptr;
    mesh_->LockVertexBuffer(0, &data);
    std::memcpy(out.data(), data, out.size() * sizeof(Vertex));
    mesh_->UnlockVertexBuffer();
    return out;
  }

  ID3DXMesh* mesh_ = nullptr;
  ID3DXBuffer* materials_ = nullptr;
  DWORD materialCount_ = 0;
};

// The tangent and binormal sit between the elements kept: each kept value comes from its own
// place in the vertex.
TEST_F(XFileDeclTest, TangentsAndBinormalsArePassedOverAndTheRestKept) {
  ASSERT_EQ(load("decl_tangent.x"), D3D_OK);
  // These are ASSERTs because vertices() and the indexing below rely on them: a mismatch must end
  // the test before any memory is read with the wrong layout.
  ASSERT_EQ(mesh_->GetFVF(), kFvf);
  ASSERT_EQ(mesh_->GetNumBytesPerVertex(), sizeof(Vertex));
  ASSERT_EQ(mesh_->GetNumVertices(), 3u);
  const std::vector<Vertex> v = vertices();
  // The colour and texture coordinates differ between the three vertices, so a value taken from a
  // neighbouring vertex or from a skipped element's bytes does not match.
  const struct {
    float uv[2];
    uint32_t diffuse;
  } want[] = {{{0, 1}, 0xFF102030u}, {{1, 1}, 0xFF405060u}, {{0.5f, 0}, 0xFF708090u}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(v[i].normal[0], 0.0f) << "vertex " << i;
    EXPECT_EQ(v[i].normal[2], -1.0f) << "vertex " << i;
    EXPECT_EQ(v[i].diffuse, want[i].diffuse) << "vertex " << i;
    EXPECT_EQ(v[i].uv[0], want[i].uv[0]) << "vertex " << i;
    EXPECT_EQ(v[i].uv[1], want[i].uv[1]) << "vertex " << i;
  }
}

// A cube as exporters write one, with each side's colour, tangents and binormals in its vertex
// declaration: the counts, materials and triangles D3DX gives, and the colours.
TEST_F(XFileDeclTest, AnExportedCubeWithVertexColoursLoadsWholly) {
  ASSERT_EQ(load("colour_cube.x"), D3D_OK);
  // Four vertices for each of the six sides, since corners cannot be shared between sides of
  // different colour and normal; two triangles a side make 12.
  EXPECT_EQ(mesh_->GetNumVertices(), 24u);
  EXPECT_EQ(mesh_->GetNumFaces(), 12u);
  ASSERT_EQ(mesh_->GetFVF(), kFvf);
  // Must hold before m[1] and m[2] are read from the buffer, which is a plain array of
  // materialCount_ entries.
  ASSERT_EQ(materialCount_, 3u);
  const auto* m = static_cast<const D3DXMATERIAL*>(materials_->GetBufferPointer());
  // Exact equality: the decimal read from the file has to round to the same float as the literal
  // here.
  EXPECT_EQ(m[1].MatD3D.Diffuse.g, 0.3f);
  EXPECT_EQ(m[1].MatD3D.Power, 40.0f);
  EXPECT_EQ(m[2].MatD3D.Emissive.b, 0.2f);
  DWORD* attributes = nullptr;
  mesh_->LockAttributeBuffer(0, &attributes);
  // Each of the three materials covers two sides, which is four triangles: 0 to 3 use material 0,
  // 4 to 7 material 1 and 8 to 11 material 2.
  for (DWORD f = 0; f < 12; ++f) EXPECT_EQ(attributes[f], f / 4) << "triangle " << f;
  mesh_->UnlockAttributeBuffer();
  const std::vector<Vertex> v = vertices();
  // One colour for each side, in vertex order: vertex 13 belongs to side 13 / 4 = 3 and must be
  // 0xFFFFFF00.
  const uint32_t sideColours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(v[i].diffuse, sideColours[i / 4]) << "vertex " << i;
  // The right side (vertices 12 to 15) faces +x; its third corner has texture coordinates (1, 1).
  EXPECT_EQ(v[14].normal[0], 1.0f);
  EXPECT_EQ(v[14].uv[0], 1.0f);
  EXPECT_EQ(v[14].uv[1], 1.0f);
}

TEST_F(XFileTest, DeclDataGivesTheMeshItsNormalsColoursAndTextureSets) {
  Loaded x;
  load(fixture("decl_data.x"), x);
  ASSERT_EQ(x.result, D3D_OK);
  ASSERT_EQ(x.mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2));
  ASSERT_EQ(x.mesh->GetNumBytesPerVertex(), 48u);
  ASSERT_EQ(x.mesh->GetNumVertices(), 6u);
  // Hides the file's 36-byte Vertex within this test: a specular colour (4 bytes) and a second
  // texture set (8 bytes) bring the stride to 48.
  struct Vertex {
    float position[3], normal[3];
    uint32_t diffuse, specular;
    float uv0[2], uv1[2];
  };
  static_assert(sizeof(Vertex) == 48);
  std::vector<uint8_t> bytes = x.vertexBytes();
  std::vector<Vertex> v(6);
  // The copy takes the size of the source, so it relies on the two ASSERTs above: six vertices of
  // 48 bytes are the 288 bytes v has room for.
  std::memcpy(v.data(), bytes.data(), bytes.size());
  // Both meshes of the file end up in one mesh with one vertex format, so the first mesh's
  // vertices also carry the fields that only the second one supplies. Vertices 0 to 2 come from
  // the first mesh, 3 to 5 from the second.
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
  // Given data is written as it stands, so it may disagree with dataCount: a count of 4000000000
  // can be followed by just three values.
  if (!data.empty()) return s + data + ";\n}\n}\n";
  // Writes a comma between values and none after the last: a count of 3 gives 0,0,0. The cap of
  // 100 keeps a huge count from building a huge string.
  for (int64_t i = 0; i < std::min<int64_t>(dataCount, 100); ++i) s += i + 1 < dataCount ? "0," : "0";
  return s + ";\n}\n}\n";
}

TEST_F(XFileTest, DeclDataElementsAreReadOrRefusedCleanly) {
  const uint64_t float2 = D3DDECLTYPE_FLOAT2, float3 = D3DDECLTYPE_FLOAT3, colour = D3DDECLTYPE_D3DCOLOR;
  // The data count is DWORDs per vertex times three vertices: 6 for a two-float set, 3 for a
  // colour, 9 for a three-float normal, 48 for eight sets. Bare usage numbers 5 and 10 are
  // TEXCOORD and COLOR; type 17, usage 14 and method 7 lie outside the values a vertex element may
  // use. Refused cases give 0 as their format.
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
    // A refused file has no mesh to inspect, so its format of 0 is not compared.
    if (!x.mesh) continue;
    // Position always takes 12 bytes, and each texture set two floats: eight sets give 12 + 8 * 8
    // = 76. Specular has no term because no case expects it. For a skipped element the stride
    // stays 12, which shows that no room was kept for it.
    const DWORD stride = 12 + ((c.fvf & D3DFVF_NORMAL) ? 12 : 0) + ((c.fvf & D3DFVF_DIFFUSE) ? 4 : 0) +
                         8 * ((c.fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    EXPECT_EQ(x.mesh->GetFVF(), c.fvf) << c.name;
    EXPECT_EQ(x.mesh->GetNumBytesPerVertex(), stride) << c.name;
  }
}

}  // namespace
