// Vertex declarations (DeclData) with elements no fixed-function vertex format carries: the mesh
// keeps what its format carries and the rest is passed over.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_device.h"

namespace {

std::string fixture(const std::string& name) { return std::string(std::getenv("KESTRA_FIXTURES")) + "/" + name; }

// The layout of D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1.
struct Vertex {
  float position[3], normal[3];
  uint32_t diffuse;
  float uv[2];
};
static_assert(sizeof(Vertex) == 36);
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class XFileDeclTest : public test::DeviceTest {
 protected:
  void TearDown() override {
    if (mesh_) mesh_->Release();
    if (materials_) materials_->Release();
    test::DeviceTest::TearDown();
  }
  HRESULT load(const char* name) {
    return D3DXLoadMeshFromX(fixture(name).c_str(), D3DXMESH_SYSTEMMEM, device_, nullptr, &materials_, nullptr,
                             &materialCount_, &mesh_);
  }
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
  ASSERT_EQ(mesh_->GetFVF(), kFvf);
  ASSERT_EQ(mesh_->GetNumBytesPerVertex(), sizeof(Vertex));
  ASSERT_EQ(mesh_->GetNumVertices(), 3u);
  const std::vector<Vertex> v = vertices();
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
  EXPECT_EQ(mesh_->GetNumVertices(), 24u);
  EXPECT_EQ(mesh_->GetNumFaces(), 12u);
  ASSERT_EQ(mesh_->GetFVF(), kFvf);
  ASSERT_EQ(materialCount_, 3u);
  const auto* m = static_cast<const D3DXMATERIAL*>(materials_->GetBufferPointer());
  EXPECT_EQ(m[1].MatD3D.Diffuse.g, 0.3f);
  EXPECT_EQ(m[1].MatD3D.Power, 40.0f);
  EXPECT_EQ(m[2].MatD3D.Emissive.b, 0.2f);
  DWORD* attributes = nullptr;
  mesh_->LockAttributeBuffer(0, &attributes);
  for (DWORD f = 0; f < 12; ++f) EXPECT_EQ(attributes[f], f / 4) << "triangle " << f;
  mesh_->UnlockAttributeBuffer();
  const std::vector<Vertex> v = vertices();
  const uint32_t sideColours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(v[i].diffuse, sideColours[i / 4]) << "vertex " << i;
  // The right side (vertices 12 to 15) faces +x; its third corner has texture coordinates (1, 1).
  EXPECT_EQ(v[14].normal[0], 1.0f);
  EXPECT_EQ(v[14].uv[0], 1.0f);
  EXPECT_EQ(v[14].uv[1], 1.0f);
}

}  // namespace
