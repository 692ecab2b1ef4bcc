// The code D3DXLoadMeshFromX gives for each kind of file it cannot load, as one table: beside the
// code the layer gives, the code D3DX's documentation names for the case and the code Wine 8.0's
// d3dx9_43 gives (a probe built with mingw-w64 and run under Wine). The documentation names
// only D3DERR_INVALIDCALL and E_OUTOFMEMORY for the function, and the D3DXFERR_ codes for .x
// files in general; Wine's reader gives the older DXFILEERR_ codes (facility 0x876, from 850).
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/test_device.h"

namespace {

namespace fs = std::filesystem;

std::string fixtureText(const std::string& name) {
  std::ifstream in(std::string(std::getenv("KESTRA_FIXTURES")) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using XFileErrorsTest = test::DeviceTest;

TEST_F(XFileErrorsTest, EachKindOfBadFileFailsWithItsCodeAndLeavesTheOutputsAlone) {
  const std::string text = fixtureText("multi_material.x"), binary = fixtureText("multi_material_bin.x");
  const std::string textZip = fixtureText("multi_material_tzip.x"), binaryZip = fixtureText("multi_material_bzip.x");
  auto meshFile = [](const std::string& body) { return "xof 0303txt 0032\nMesh {\n" + body + "\n}\n"; };
  const std::string triangle = "3; 0;0;0;, 1;0;0;, 0;1;0;;\n";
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
      {"a mesh without faces", meshFile(triangle + "0;;"), "D3DERR_INVALIDCALL", "E_FAIL", E_FAIL},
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
    ID3DXMesh* const sentinelMesh = reinterpret_cast<ID3DXMesh*>(uintptr_t(0x1234));
    ID3DXBuffer* const sentinelBuffer = reinterpret_cast<ID3DXBuffer*>(uintptr_t(0x5678));
    ID3DXMesh* mesh = sentinelMesh;
    ID3DXBuffer* materials = sentinelBuffer;
    DWORD count = 77;
    const HRESULT hr =
        D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, device_, nullptr, &materials, nullptr, &count, &mesh);
    EXPECT_EQ(hr, c.code) << c.name << " (documented: " << c.documented << "; Wine: " << c.wine << ")";
    EXPECT_EQ(mesh, sentinelMesh) << c.name;
    EXPECT_EQ(materials, sentinelBuffer) << c.name;
    EXPECT_EQ(count, 77u) << c.name;
  }
  fs::remove_all(dir);
}

}  // namespace
