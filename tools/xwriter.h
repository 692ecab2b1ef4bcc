// Writes .x files of our models: text, and the binary and compressed forms of a text file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct Vec3 {
  float x, y, z;
};

struct XMaterial {
  float r, g, b, a;
  float power;
  float sr, sg, sb;
  float er, eg, eb;
  std::string texture;  // "" for none
};

// One mesh with flat-shaded triangles: each triangle has its own three corners and normal.
struct XMesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;  // one per position
  std::vector<float> uvs;     // two per position
  std::vector<uint32_t> triangles;
  std::vector<uint32_t> faceMaterials;
  std::vector<XMaterial> materials;

  // Adds a triangle; its winding is turned so that it faces along `outward`.
  void addTriangle(Vec3 a, Vec3 b, Vec3 c, Vec3 outward, uint32_t material,
                   const float uvA[2], const float uvB[2], const float uvC[2]);
};

std::string toText(const XMesh& mesh);
// The body of a text file as binary tokens, with the binary header: numbers as integer and
// float lists, a string followed by a 16-bit semicolon token, template keywords and
// punctuation as their codes (so no object may be named like a keyword: DWORD, array, ...),
// each member of a template declaration followed by its semicolon token.
std::vector<uint8_t> textToBinary(const std::string& text);
// The text (tzip) or binary (bzip) form compressed in deflate blocks.
std::vector<uint8_t> compress(const std::vector<uint8_t>& file);

}  // namespace tools
