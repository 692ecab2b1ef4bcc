// DeclData: vertex data stored as a vertex declaration and the raw vertices. Only what a
// fixed-function vertex format (FVF) can carry is read, and the elements it cannot carry
// (tangents, binormals, blend weights, other types) are passed over; the mesh builder gives the
// mesh the FVF bits that go with what was read.
#include <cstring>

#include "xfile.h"

namespace kestra::xfile {
namespace {

// The declaration's limit on elements (MAXD3DDECLLENGTH).
constexpr uint32_t kMaxElements = 64;
constexpr uint32_t kMaxTexSets = 8;

// Bytes of each D3DDECLTYPE, FLOAT1 to FLOAT16_4.
constexpr uint32_t kTypeSize[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};

struct Element {
  uint32_t type, method, usage, index;
  uint32_t offset;  // in DWORDs from the vertex's start
};

// Whether the mesh's vertex format carries the element; the others are passed over.
bool carried(const Element& e) {
  if (e.method != D3DDECLMETHOD_DEFAULT) return false;
  switch (e.usage) {
    case D3DDECLUSAGE_NORMAL: return e.index == 0 && e.type == D3DDECLTYPE_FLOAT3;
    case D3DDECLUSAGE_COLOR: return e.index <= 1 && e.type == D3DDECLTYPE_D3DCOLOR;
    case D3DDECLUSAGE_TEXCOORD: return e.index < kMaxTexSets && e.type == D3DDECLTYPE_FLOAT2;
    default: return false;
  }
}

float asFloat(uint32_t word) {
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

}  // namespace

HRESULT readDeclData(const std::vector<uint32_t>& words, uint32_t vertexCount, DeclValues& out) {
  if (words.empty() || words[0] > kMaxElements || words.size() < 2 + size_t(words[0]) * 4) return E_FAIL;
  const uint32_t count = words[0];
  std::vector<Element> elements;
  uint32_t stride = 0;  // DWORDs per vertex
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t* w = &words[1 + size_t(i) * 4];
    Element e{w[0], w[1], w[2], w[3], stride};
    if (e.type >= D3DDECLTYPE_UNUSED || e.method > D3DDECLMETHOD_LOOKUPPRESAMPLED || e.usage > D3DDECLUSAGE_SAMPLE ||
        e.index > 15)
      return E_FAIL;
    stride += kTypeSize[e.type] / 4;
    elements.push_back(e);
  }
  // The data count must match the data present and the vertices of the mesh exactly.
  const size_t dataStart = 2 + size_t(count) * 4;
  const uint64_t dataCount = words[dataStart - 1];
  if (dataCount != words.size() - dataStart || dataCount != uint64_t(vertexCount) * stride) return E_FAIL;
  for (size_t i = 0; i < elements.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (elements[i].usage == elements[j].usage && elements[i].index == elements[j].index) return E_FAIL;
  for (const Element& e : elements) {
    if (!carried(e)) continue;
    auto at = [&](uint32_t v, uint32_t k) { return words[dataStart + size_t(v) * stride + e.offset + k]; };
    if (e.usage == D3DDECLUSAGE_NORMAL) {
      out.normals.resize(size_t(vertexCount) * 3);
      for (uint32_t v = 0; v < vertexCount; ++v)
        for (uint32_t k = 0; k < 3; ++k) out.normals[size_t(v) * 3 + k] = asFloat(at(v, k));
    } else if (e.usage == D3DDECLUSAGE_COLOR) {
      std::vector<D3DCOLOR>& colours = e.index == 0 ? out.diffuse : out.specular;
      colours.resize(vertexCount);
      for (uint32_t v = 0; v < vertexCount; ++v) colours[v] = at(v, 0);
    } else {
      if (out.uvSets.size() <= e.index) out.uvSets.resize(e.index + 1);
      std::vector<float>& uvs = out.uvSets[e.index];
      uvs.resize(size_t(vertexCount) * 2);
      for (uint32_t v = 0; v < vertexCount; ++v)
        for (uint32_t k = 0; k < 2; ++k) uvs[size_t(v) * 2 + k] = asFloat(at(v, k));
    }
  }
  return S_OK;
}

}  // namespace kestra::xfile
