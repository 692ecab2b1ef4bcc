// ID3DXMesh and ID3DXBuffer, and D3DXLoadMeshFromX on our .x reader.
#include <d3dx9.h>
#include <kestra/com_object.h>
#include <kestra/win32_layer.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "xfile.h"

namespace kestra {
namespace {

constexpr size_t kMaxFileBytes = 64u << 20;

class Buffer final : public ComObject<ID3DXBuffer> {
 public:
  explicit Buffer(size_t size) : bytes_(size) {}
  LPVOID GetBufferPointer() override { return bytes_.data(); }
  DWORD GetBufferSize() override { return DWORD(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

class Mesh final : public ComObject<ID3DXMesh> {
 public:
  Mesh(IDirect3DDevice9* device, DWORD options, const xfile::MeshData& data) : device_(device), options_(options) {
    device_->AddRef();
    fvf_ = D3DFVF_XYZ | (data.hasNormals ? D3DFVF_NORMAL : 0) | (data.hasTexCoords ? D3DFVF_TEX1 : 0);
    stride_ = 12 + (data.hasNormals ? 12 : 0) + (data.hasTexCoords ? 8 : 0);
    vertexCount_ = DWORD(data.vertices.size());
    vertices_.resize(size_t(vertexCount_) * stride_);
    uint8_t* out = vertices_.data();
    for (const xfile::Vertex& v : data.vertices) {
      std::memcpy(out, v.position, 12);
      out += 12;
      if (data.hasNormals) {
        std::memcpy(out, v.normal, 12);
        out += 12;
      }
      if (data.hasTexCoords) {
        std::memcpy(out, v.uv, 8);
        out += 8;
      }
    }
    wide_ = (options & D3DXMESH_32BIT) != 0;
    if (wide_) {
      indices32_ = data.indices;
    } else {
      indices16_.assign(data.indices.begin(), data.indices.end());
    }
    attributes_.assign(data.attributes.begin(), data.attributes.end());
  }

  HRESULT DrawSubset(DWORD attributeId) override {
    // Triangles are kept sorted by attribute: the subset is one run.
    DWORD first = 0;
    while (first < attributes_.size() && attributes_[first] < attributeId) ++first;
    DWORD last = first;
    while (last < attributes_.size() && attributes_[last] == attributeId) ++last;
    if (last == first) return D3D_OK;
    device_->SetFVF(fvf_);
    const void* indices = wide_ ? static_cast<const void*>(&indices32_[first * 3]) : &indices16_[first * 3];
    return device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, vertexCount_, last - first, indices,
                                           wide_ ? D3DFMT_INDEX32 : D3DFMT_INDEX16, vertices_.data(), stride_);
  }
  DWORD GetNumFaces() override { return DWORD(attributes_.size()); }
  DWORD GetNumVertices() override { return vertexCount_; }
  DWORD GetFVF() override { return fvf_; }
  DWORD GetNumBytesPerVertex() override { return stride_; }
  DWORD GetOptions() override { return options_; }
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
  }
  HRESULT LockVertexBuffer(DWORD, LPVOID* data) override { return lock(data, vertices_.data()); }
  HRESULT UnlockVertexBuffer() override { return D3D_OK; }
  HRESULT LockIndexBuffer(DWORD, LPVOID* data) override {
    return lock(data, wide_ ? static_cast<void*>(indices32_.data()) : indices16_.data());
  }
  HRESULT UnlockIndexBuffer() override { return D3D_OK; }
  HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
    if (!data) return D3DERR_INVALIDCALL;
    *data = attributes_.data();
    return D3D_OK;
  }
  HRESULT UnlockAttributeBuffer() override { return D3D_OK; }

 private:
  ~Mesh() override { device_->Release(); }
  static HRESULT lock(LPVOID* data, void* memory) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = memory;
    return D3D_OK;
  }

  IDirect3DDevice9* device_;
  DWORD options_, fvf_ = 0, stride_ = 0, vertexCount_ = 0;
  bool wide_ = false;
  std::vector<uint8_t> vertices_;
  std::vector<uint16_t> indices16_;
  std::vector<uint32_t> indices32_;
  std::vector<DWORD> attributes_;
};

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  std::streamoff size = in.tellg();
  if (size < 0 || size_t(size) > kMaxFileBytes) return false;
  bytes.resize(size_t(size));
  in.seekg(0);
  return bool(in.read(reinterpret_cast<char*>(bytes.data()), size));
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
  if (!kestra::readFile(kestra::resolvePath(fileName), bytes)) return D3DXERR_INVALIDDATA;
  auto objects = kestra::xfile::parse(bytes);
  if (!objects) return D3DXERR_INVALIDDATA;
  auto data = kestra::xfile::buildMesh(*objects);
  if (!data) return D3DXERR_INVALIDDATA;
  if (!(options & D3DXMESH_32BIT) && data->vertices.size() > 0xFFFF) return D3DXERR_INVALIDDATA;
  *mesh = new kestra::Mesh(device, options, *data);
  if (materials) *materials = kestra::materialBuffer(data->materials);
  if (materialCount) *materialCount = DWORD(data->materials.size());
  return D3D_OK;
}
