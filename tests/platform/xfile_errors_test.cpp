// Files and arguments D3DXLoadMeshFromX refuses, each kind with its code. First as one table: beside the
// code the layer gives, the code D3DX's documentation names for the case and the code Wine 8.0's
// d3dx9_43 gives (a probe built with mingw-w64 and run under Wine). The documentation names
// only D3DERR_INVALIDCALL and E_OUTOFMEMORY for the function, and the D3DXFERR_ codes for .x
// files in general; Wine's reader gives the older DXFILEERR_ codes (facility 0x876, from 850).
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "xfile_fixture.h"

namespace {

namespace fs = std::filesystem;

using test::binaryTriangle;
using test::fixture;
using test::readText;
using test::XFileTest;
using XFileErrorsTest = test::DeviceTest;

// A text file of one mesh, and the body of a triangle's vertices. The coordinates are written
// as decimals: Wine's reader fails a float written as an integer ("0;") with E_FAIL, which
// would hide the code of the case.
std::string meshFile(const std::string& body) { return "xof 0303txt 0032\nMesh {\n" + body + "\n}\n"; }
const std::string triangle = "3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;\n";

// Loads the file at path and expects code, with every output left as it was.
void expectRefused(IDirect3DDevice9* device, const std::string& path, HRESULT code, const std::string& what) {
  ID3DXMesh* const sentinelMesh = reinterpret_cast<ID3DXMesh*>(uintptr_t(0x1234));
  ID3DXBuffer* const sentinelBuffer = reinterpret_cast<ID3DXBuffer*>(uintptr_t(0x5678));
  ID3DXMesh* mesh = sentinelMesh;
  ID3DXBuffer* materials = sentinelBuffer;
  DWORD count = 77;
  const HRESULT hr = D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, device, nullptr, &materials, nullptr, &count, &mesh);
  EXPECT_EQ(hr, code) << what;
  EXPECT_EQ(mesh, sentinelMesh) << what;
  EXPECT_EQ(materials, sentinelBuffer) << what;
  EXPECT_EQ(count, 77u) << what;
}

TEST_F(XFileErrorsTest, EachKindOfBadFileFailsWithItsCodeAndLeavesTheOutputsAlone) {
  const std::string text = readText(fixture("multi_material.x")), binary = readText(fixture("multi_material_bin.x"));
  const std::string textZip = readText(fixture("multi_material_tzip.x"));
  const std::string binaryZip = readText(fixture("multi_material_bzip.x"));
  const std::string declTemplates =
      "template VertexElement { <F752461C-1E23-48f6-B9F8-8350850F336F> DWORD Type; DWORD Method; DWORD Usage; "
      "DWORD UsageIndex; }\ntemplate DeclData { <BF22E553-292C-4781-9FEA-62BD554BDD93> DWORD nElements; "
      "array VertexElement Elements[nElements]; DWORD nDWords; array DWORD data[nDWords]; }\n";
  const struct {
    const char* name;
    std::optional<std::string> bytes;  // no file at all when empty
    const char* documented;
    const char* wine;
    HRESULT code;
  } cases[] = {
      {"header only", "xof 0303txt 0032\n", "D3DERR_INVALIDCALL", "E_FAIL", E_FAIL},
      {"binary header only", "xof 0303bin 0032", "D3DERR_INVALIDCALL", "E_FAIL", E_FAIL},
      {"templates and no data object",
       "xof 0303txt 0032\ntemplate Foo { <00000000-0000-0000-0000-000000000000> DWORD a; }\n", "D3DERR_INVALIDCALL",
       "E_FAIL", E_FAIL},
      {"a frame and no mesh", "xof 0303txt 0032\nFrame Empty { }\n", "D3DERR_INVALIDCALL", "E_FAIL", E_FAIL},
      {"a mesh without vertices", meshFile("0;; 0;;"), "D3DERR_INVALIDCALL", "D3DERR_INVALIDCALL", D3DERR_INVALIDCALL},
      {"a mesh without faces", meshFile(triangle + "0;;"), "D3DERR_INVALIDCALL", "D3DERR_INVALIDCALL",
       D3DERR_INVALIDCALL},
      {"a mesh without faces, with normals, coordinates and materials",
       meshFile(triangle + "0;;\nMeshNormals { 1; 0.0;0.0;1.0;; 0;; }\n"
                           "MeshTextureCoords { 3; 0.0;0.0;, 1.0;0.0;, 0.0;1.0;; }\n"
                           "MeshMaterialList { 1; 0;; "
                           "Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }"),
       "D3DERR_INVALIDCALL", "D3DERR_INVALIDCALL", D3DERR_INVALIDCALL},
      // D3DX makes each mesh before it merges them: the first mesh it cannot make decides.
      {"a mesh, then one without faces", meshFile(triangle + "1; 3;0,1,2;;\n}\nMesh {\n" + triangle + "0;;"),
       "D3DERR_INVALIDCALL", "D3DERR_INVALIDCALL", D3DERR_INVALIDCALL},
      {"a mesh without faces, then one with", meshFile(triangle + "0;;\n}\nMesh {\n" + triangle + "1; 3;0,1,2;;"),
       "D3DERR_INVALIDCALL", "D3DERR_INVALIDCALL", D3DERR_INVALIDCALL},
      {"frames of a mesh and of one without faces",
       "xof 0303txt 0032\nFrame A {\n" + meshFile(triangle + "1; 3;0,1,2;;").substr(17) + "}\nFrame B {\n" +
           meshFile(triangle + "0;;").substr(17) + "}\n",
       "D3DERR_INVALIDCALL", "D3DERR_INVALIDCALL", D3DERR_INVALIDCALL},
      {"a mesh without faces, then a bad index", meshFile(triangle + "0;;\n}\nMesh {\n" + triangle + "1; 3;0,1,7;;"),
       "D3DERR_INVALIDCALL", "D3DERR_INVALIDCALL", D3DERR_INVALIDCALL},
      {"a bad index, then a mesh without faces", meshFile(triangle + "1; 3;0,1,7;;\n}\nMesh {\n" + triangle + "0;;"),
       "D3DERR_INVALIDCALL", "E_FAIL", E_FAIL},
      {"truncated text", text.substr(0, text.size() / 2), "D3DXFERR_PARSEERROR", "E_FAIL", D3DXFERR_PARSEERROR},
      {"truncated binary", binary.substr(0, binary.size() - 40), "D3DXFERR_PARSEERROR", "E_FAIL", D3DXFERR_PARSEERROR},
      {"truncated compressed text", textZip.substr(0, textZip.size() / 2), "D3DXFERR_PARSEERROR", "crashes",
       D3DXFERR_PARSEERROR},
      {"truncated compressed binary", binaryZip.substr(0, binaryZip.size() / 2), "D3DXFERR_PARSEERROR", "crashes",
       D3DXFERR_PARSEERROR},
      {"bad token", meshFile(triangle + "1; 3;0,1,2;; %"), "D3DXFERR_PARSEERROR", "E_FAIL", D3DXFERR_PARSEERROR},
      {"bad template: no end", "xof 0303txt 0032\ntemplate Foo { <00000000-0000-0000-0000-000000000000> [...]\n",
       "D3DXFERR_PARSEERROR", "DXFILEERR_PARSEERROR", D3DXFERR_PARSEERROR},
      {"bad template: member without its semicolon",
       "xof 0303txt 0032\ntemplate Foo { <00000000-0000-0000-0000-000000000000> DWORD a }\n" + text.substr(16),
       "D3DXFERR_PARSEERROR", "DXFILEERR_PARSEERROR", D3DXFERR_PARSEERROR},
      {"missing file", std::nullopt, "D3DXFERR_FILENOTFOUND", "D3DXERR_INVALIDDATA", D3DXFERR_FILENOTFOUND},
      // Texture set 1 without set 0: no fixed-function vertex format carries that. Wine's reader
      // passes over every vertex declaration.
      {"unsupported declaration",
       "xof 0303txt 0032\n" + declTemplates + "Mesh {\n" + triangle +
           "1; 3;0,1,2;;\nDeclData { 1; 1;0;5;1;; 6; 0,0,0,0,0,0; }\n}\n",
       "(none named)", "loads", E_NOTIMPL},
  };
  const fs::path dir = fs::temp_directory_path() / ("kestra-xfile-errors-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const auto& c : cases) {
    const std::string path = (dir / "bad.x").string();
    fs::remove(path);
    if (c.bytes) std::ofstream(path, std::ios::binary) << *c.bytes;
    expectRefused(device_, path, c.code,
                  std::string(c.name) + " (documented: " + c.documented + "; Wine: " + c.wine + ")");
  }
  fs::remove_all(dir);
}

// Every refusal with the code D3DX gives for its kind: the file-format codes for the header
// and for a body that does not parse, E_FAIL for data that do not fit together, E_OUTOFMEMORY
// past the reader's limits (the main kinds, beside what the documentation and Wine give, are
// in the table above).
TEST_F(XFileTest, BrokenFilesFailWithTheirCodeAndLeaveTheOutputsAlone) {
  const std::string good = readText(fixture("multi_material.x"));
  std::string corruptZip = readText(fixture("multi_material_tzip.x"));
  for (size_t i = 30; i < corruptZip.size(); i += 7) corruptZip[i] = char(corruptZip[i] ^ 0x5A);
  std::string deep = "xof 0303txt 0032\n", deepClosed = deep;
  for (int i = 0; i < 200; ++i) deep += "Frame {\n";
  for (int i = 0; i < 100; ++i) deepClosed = deepClosed.substr(0, 17) + "Frame {\n" + deepClosed.substr(17) + "}\n";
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
  for (const auto& k : cases) expectRefused(device_, writeTemp("broken.x", k.bytes), k.code, k.name);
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

}  // namespace
