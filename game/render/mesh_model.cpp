#include "render/mesh_model.h"

#include <cstring>
#include <string>

namespace {

const char kCaption[] = "Ruzaza.exe";

}  // namespace

void loadModel(IDirect3DDevice9* device, const char* fileName, MeshModel& model, const char* meshMessage,
               const char* textureMessage, TextureFallback fallback) {
  ID3DXBuffer* materialBuffer = nullptr;
  if (FAILED(D3DXLoadMeshFromX(fileName, D3DXMESH_SYSTEMMEM, device, nullptr, &materialBuffer, nullptr,
                               &model.materialCount, &model.mesh))) {
    MessageBoxA(nullptr, meshMessage, kCaption, MB_OK);
    return;
  }
  const auto* records = static_cast<const D3DXMATERIAL*>(materialBuffer->GetBufferPointer());
  model.materials = new D3DMATERIAL9[model.materialCount];
  model.textures = new IDirect3DTexture9*[model.materialCount];
  for (DWORD i = 0; i < model.materialCount; ++i) {
    model.materials[i] = records[i].MatD3D;
    model.materials[i].Ambient = model.materials[i].Diffuse;
    model.textures[i] = nullptr;
    const char* texture = records[i].pTextureFilename;
    if (!texture || texture[0] == '\0') continue;
    if (SUCCEEDED(D3DXCreateTextureFromFileA(device, texture, &model.textures[i]))) continue;
    if (fallback == TextureFallback::ParentFolder) {
      // The path is cut to fit MAX_PATH bytes with its terminating zero.
      std::string parent = std::string("..\\") + texture;
      if (parent.size() > MAX_PATH - 1) parent.resize(MAX_PATH - 1);
      if (FAILED(D3DXCreateTextureFromFileA(device, parent.c_str(), &model.textures[i])))
        MessageBoxA(nullptr, textureMessage, kCaption, MB_OK);
    } else {
      MessageBoxA(nullptr, textureMessage, kCaption, MB_OK);
      MessageBoxA(nullptr, texture, kCaption, MB_OK);
    }
  }
  materialBuffer->Release();
}

void drawModel(IDirect3DDevice9* device, const MeshModel& model) {
  for (DWORD i = 0; i < model.materialCount; ++i) {
    device->SetMaterial(&model.materials[i]);
    device->SetTexture(0, model.textures[i]);
    model.mesh->DrawSubset(i);
  }
}

void releaseModel(MeshModel& model) {
  delete[] model.materials;
  model.materials = nullptr;
  if (model.textures) {
    for (DWORD i = 0; i < model.materialCount; ++i)
      if (model.textures[i]) model.textures[i]->Release();
    delete[] model.textures;
    model.textures = nullptr;
  }
  if (model.mesh) {
    model.mesh->Release();
    model.mesh = nullptr;
  }
  model.materialCount = 0;
}
