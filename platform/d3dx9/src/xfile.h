// Our reader of DirectX .x files: the text, binary and compressed forms become one tree of
// the data objects a mesh is built from, and the tree becomes one mesh with D3DX's rules.
#pragma once

#include <d3d9.h>
#include <d3dx9xof.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestra::xfile {

// One data object of a template the mesh builder uses: its template name in the standard
// spelling (files may write it in any letter case), its own name, its numbers in file order,
// the first string it holds (only TextureFilename keeps one) and its child objects. A
// reference to another object by name is a child of type "@ref". Objects of other templates
// are read and dropped, children included.
struct Object {
  std::string type;
  std::string name;
  std::vector<float> numbers;
  std::vector<uint32_t> words;  // the numbers of DeclData, whose DWORDs need all 32 bits
  std::vector<std::string> strings;
  std::vector<Object> children;
};

// The top-level objects of a file's bytes; nullopt when they are not a readable .x file, with
// the reason in error: D3DXFERR_BADFILETYPE, _BADFILEVERSION or _BADFILEFLOATSIZE for the
// header, D3DXFERR_PARSEERROR for the body, E_FAIL for DWORD data with fractions, E_OUTOFMEMORY
// past the reader's limits. Memory stays within a small multiple of the file's expanded size.
std::optional<std::vector<Object>> parse(const std::vector<uint8_t>& bytes, HRESULT* error = nullptr);

// The vertex data of one mesh's DeclData that a fixed-function vertex format can carry, one
// entry per vertex of the mesh (empty when not given).
struct DeclValues {
  std::vector<float> normals;          // three per vertex
  std::vector<D3DCOLOR> diffuse;       // colour 0
  std::vector<D3DCOLOR> specular;      // colour 1
  std::vector<std::vector<float>> uvSets;  // texture coordinate set k: two per vertex
};

// Reads a DeclData object's DWORDs (the element count, four DWORDs per element: type, method,
// usage, usage index; the data count; the data, one vertex after another with its elements
// in order) for a mesh of vertexCount vertices. E_FAIL when the counts or values do not fit
// together or an element is given twice. Only a FLOAT3 normal, D3DCOLOR colours 0 and 1 and
// FLOAT2 texture coordinates 0 to 7 are read: the elements no fixed-function vertex format
// carries (tangents, binormals, other types, tessellation methods) are passed over.
HRESULT readDeclData(const std::vector<uint32_t>& words, uint32_t vertexCount, DeclValues& out);

struct Vertex {
  float position[3];
  float normal[3];
  D3DCOLOR colour;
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
  bool hasColours = false;
  bool hasSpecular = false;
  uint32_t texSets = 0;                // texture coordinate sets: the first in Vertex::uv
  std::vector<D3DCOLOR> speculars;     // one per vertex when hasSpecular
  std::vector<float> moreUvs;          // sets 1 and up: 2 * (texSets - 1) per vertex
};

// Builds the mesh from the objects; nullopt when it cannot be built, with the reason in error:
// E_FAIL when the data are inconsistent (counts, indices, references) or there is no Mesh
// object, E_NOTIMPL for texture sets with one missing below another (no vertex format carries
// that), D3DERR_INVALIDCALL when a mesh has no face (the first mesh that cannot be made decides,
// in file order), the meshes have no vertex or the merged mesh would need more than
// maxVertices vertices.
std::optional<MeshData> buildMesh(const std::vector<Object>& objects, size_t maxVertices, HRESULT* error = nullptr);

}  // namespace kestra::xfile
