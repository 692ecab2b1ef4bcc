// A loaded .x model and the one way models are loaded, drawn and released.
#pragma once

#include <d3dx9.h>

struct MeshModel {
  ID3DXMesh* mesh = nullptr;                 // subset i is drawn with material i
  D3DMATERIAL9* materials = nullptr;         // own copies, ambient set to diffuse
  IDirect3DTexture9** textures = nullptr;    // one per material, null when none
  DWORD materialCount = 0;
};

// What happens when a material's texture cannot be loaded from the working folder.
enum class TextureFallback {
  ParentFolder,  // try "..\" + name once more, then show the texture message
  NameBox,       // show the texture message, then a second box with the file name
};

// Loads fileName into model, showing meshMessage when the mesh cannot be loaded (the model
// then stays empty) and textureMessage for each texture that cannot be loaded.
void loadModel(IDirect3DDevice9* device, const char* fileName, MeshModel& model, const char* meshMessage,
               const char* textureMessage, TextureFallback fallback);

// Draws every subset with its material and texture, under the current world transform.
void drawModel(IDirect3DDevice9* device, const MeshModel& model);

// Releases everything the model holds and leaves it empty.
void releaseModel(MeshModel& model);
