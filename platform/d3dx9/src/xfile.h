// Our reader of DirectX .x files: the text, binary and compressed forms become one tree of
// data objects, and the tree becomes one mesh with D3DX's rules.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestra::xfile {

// One data object: its template name, its own name, its members as a flat list of numbers and
// strings in file order, and its child objects; a reference to another object by name is a
// child of type "@ref".
struct Object {
  std::string type;
  std::string name;
  std::vector<double> numbers;
  std::vector<std::string> strings;
  std::vector<Object> children;
};

// The top-level objects of a file's bytes; nullopt when they are not a readable .x file.
std::optional<std::vector<Object>> parse(const std::vector<uint8_t>& bytes);

struct Vertex {
  float position[3];
  float normal[3];
  float uv[2];
};

struct Material {
  D3DMATERIAL9 material;
  std::optional<std::string> texture;
};

// The merged mesh: triangles sorted by material (subset), in file order within each.
struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;      // three per triangle
  std::vector<uint32_t> attributes;   // one per triangle: its material
  std::vector<Material> materials;
  bool hasNormals = false;
  bool hasTexCoords = false;
};

// Builds the mesh from the objects; nullopt when the data are inconsistent (counts, indices).
std::optional<MeshData> buildMesh(const std::vector<Object>& objects);

}  // namespace kestra::xfile
