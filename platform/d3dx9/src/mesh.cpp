// ID3DXBuffer, and D3DXLoadMeshFromX on our .x reader.
#include <d3dx9.h>
#include <kestra/com_object.h>
#include <kestra/files.h>
#include <kestra/win32_layer.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <iterator>

#include "mesh_object.h"
#include "xfile.h"

namespace kestra {
namespace {

constexpr size_t kMaxFileBytes = 64u << 20;
// 16-bit indices name at most 65535 vertices; with 32-bit ones we still set a bound.
constexpr size_t kMaxVertices16 = 0xFFFF;
constexpr size_t kMaxVertices32 = 1u << 22;

class Buffer final : public ComObject<ID3DXBuffer> {
 public:
  explicit Buffer(size_t size) : bytes_(size) {}
  LPVOID GetBufferPointer() override { return bytes_.data(); }
  DWORD GetBufferSize() override { return DWORD(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

// The .x reader's vertices in the layout of their FVF as D3DX builds it: position, then normal,
// then the diffuse and specular colours, then the texture coordinate sets (two floats each),
// each only when the file gives it.
MeshGeometry geometryOf(const xfile::MeshData& data) {
  MeshGeometry g;
  g.fvf = D3DFVF_XYZ | (data.hasNormals ? D3DFVF_NORMAL : 0) | (data.hasColours ? D3DFVF_DIFFUSE : 0) |
          (data.hasSpecular ? D3DFVF_SPECULAR : 0) | (data.texSets << D3DFVF_TEXCOUNT_SHIFT);
  g.stride = 12 + (data.hasNormals ? 12 : 0) + (data.hasColours ? 4 : 0) + (data.hasSpecular ? 4 : 0) +
             8 * data.texSets;
  g.vertices.resize(data.vertices.size() * g.stride);
  uint8_t* out = g.vertices.data();
  auto put = [&out](const void* field, size_t size) {
    std::memcpy(out, field, size);
    out += size;
  };
  const size_t moreUvs = data.texSets > 1 ? 2 * (data.texSets - 1) : 0;
  for (size_t i = 0; i < data.vertices.size(); ++i) {
    const xfile::Vertex& v = data.vertices[i];
    put(v.position, 12);
    if (data.hasNormals) put(v.normal, 12);
    if (data.hasColours) put(&v.colour, 4);
    if (data.hasSpecular) put(&data.speculars[i], 4);
    if (data.texSets > 0) put(v.uv, 8);
    if (moreUvs > 0) put(&data.moreUvs[i * moreUvs], moreUvs * 4);
  }
  g.indices = data.indices;
  g.attributes.assign(data.attributes.begin(), data.attributes.end());
  return g;
}

// The whole file through the layer's data-file rules: a pipe, device or folder in a model's
// place is refused instead of blocking or reading without end.
HRESULT readFile(const char* fileName, std::vector<uint8_t>& bytes) {
  FILE* file = openDataFile(fileName, kMaxFileBytes);
  if (!file) {
    struct stat st;
    const std::string path = resolvePath(fileName);
    if (::stat(path.c_str(), &st) != 0) return D3DXFERR_FILENOTFOUND;
    return S_ISREG(st.st_mode) && st.st_size > off_t(kMaxFileBytes) ? E_OUTOFMEMORY : D3DXFERR_BADFILE;
  }
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(file) : -1;
  ok = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(size_t(size));
    ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  std::fclose(file);
  return ok ? S_OK : D3DXFERR_BADFILE;
}

// The material records, followed by the texture names they point to.
ID3DXBuffer* materialBuffer(const std::vector<xfile::Material>& materials) {
  size_t size = materials.size() * sizeof(D3DXMATERIAL);
  for (const auto& m : materials)
    if (m.texture) size += m.texture->size() + 1;
  auto* buffer = new Buffer(size);
  auto* records = static_cast<D3DXMATERIAL*>(buffer->GetBufferPointer());
  char* names = reinterpret_cast<char*>(records + materials.size());
  for (size_t i = 0; i < materials.size(); ++i) {
    records[i].MatD3D = materials[i].material;
    records[i].pTextureFilename = nullptr;
    if (const auto& name = materials[i].texture) {
      std::memcpy(names, name->c_str(), name->size() + 1);
      records[i].pTextureFilename = names;
      names += name->size() + 1;
    }
  }
  return buffer;
}

}  // namespace
}  // namespace kestra

HRESULT WINAPI D3DXLoadMeshFromX(LPCSTR fileName, DWORD options, IDirect3DDevice9* device,
                                 LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials,
                                 LPD3DXBUFFER* effectInstances, DWORD* materialCount, LPD3DXMESH* mesh) {
  if (!fileName || !device || !mesh) return D3DERR_INVALIDCALL;
  if (adjacency || effectInstances) return E_NOTIMPL;  // the programs ask for neither
  std::vector<uint8_t> bytes;
  HRESULT result = kestra::readFile(fileName, bytes);
  if (FAILED(result)) return result;
  auto objects = kestra::xfile::parse(bytes, &result);
  if (!objects) return result;
  auto data = kestra::xfile::buildMesh(
      *objects, (options & D3DXMESH_32BIT) ? kestra::kMaxVertices32 : kestra::kMaxVertices16, &result);
  if (!data) return result;
  ID3DXMesh* made = kestra::createMesh(device, options, kestra::geometryOf(*data));
  if (!made) return E_OUTOFMEMORY;  // the device could not hold the buffers
  *mesh = made;
  if (materials) *materials = kestra::materialBuffer(data->materials);
  if (materialCount) *materialCount = DWORD(data->materials.size());
  return D3D_OK;
}
