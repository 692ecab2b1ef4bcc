// .x files in the binary and compressed forms: the same mesh as from the text form, strings and
// template declarations as the format's grammar spells them, and the project's writer's files.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "xfile_fixture.h"

namespace {

using test::binaryTriangle;
using test::fixture;
using test::Loaded;
using test::readText;
using test::textureName;
using test::XFileTest;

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

}  // namespace
