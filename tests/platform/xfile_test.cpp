// .x files through D3DXLoadMeshFromX: the mesh D3DX builds from a text file (frames, materials,
// normals, vertex colours) and how the device draws it. The binary and compressed forms are in
// xfile_binary_test.cpp, vertex declarations in xfile_decl_test.cpp, refusals in xfile_errors_test.cpp.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "xfile_fixture.h"

namespace {

using test::fixture;
using test::Loaded;
using test::textureName;
using test::XFileTest;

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

}  // namespace
