// The subset of D3DX9 that the game uses: matrix and vector helpers (D3DX's formulas,
// row vectors, left-handed), .x mesh loading, textures and text meshes.
#pragma once

#include <d3d9.h>
#include <d3dx9xof.h>

struct D3DXVECTOR3 : D3DVECTOR {
  D3DXVECTOR3() = default;
  D3DXVECTOR3(float vx, float vy, float vz) : D3DVECTOR{vx, vy, vz} {}
};

struct D3DXMATRIX : D3DMATRIX {
  D3DXMATRIX() = default;
  D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
             float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44);
  float& operator()(UINT row, UINT column) { return m[row][column]; }
  float operator()(UINT row, UINT column) const { return m[row][column]; }
};

// Every function returns its output argument, as D3DX does.
D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* out);
// out = m1 * m2 (m1 applies first); out may be m1 or m2.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);
D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz);
D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* out, float angle);
D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* out, float angle);
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                                      const D3DXVECTOR3* up);
D3DXMATRIX* WINAPI D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float zNear, float zFar);
// A zero vector stays zero.
D3DXVECTOR3* WINAPI D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);

// ---- Buffers, meshes and textures ----

#define D3DXERR_INVALIDDATA MAKE_D3DHRESULT(2905)

#define D3DXMESH_32BIT 0x001
#define D3DXMESH_SYSTEMMEM 0x110
#define D3DXMESH_MANAGED 0x220

struct D3DXMATERIAL {
  D3DMATERIAL9 MatD3D;
  LPSTR pTextureFilename;  // null when the material names no texture
};
typedef D3DXMATERIAL* LPD3DXMATERIAL;

struct D3DXEFFECTINSTANCE;

struct ID3DXBuffer : IUnknown {
  virtual LPVOID GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

struct ID3DXMesh : IUnknown {
  // Draws the faces of attribute (material) subset with the device's current state.
  virtual HRESULT DrawSubset(DWORD attributeId) = 0;
  virtual DWORD GetNumFaces() = 0;
  virtual DWORD GetNumVertices() = 0;
  virtual DWORD GetFVF() = 0;
  virtual DWORD GetNumBytesPerVertex() = 0;
  virtual DWORD GetOptions() = 0;
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) = 0;
  virtual HRESULT UnlockVertexBuffer() = 0;
  virtual HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) = 0;
  virtual HRESULT UnlockIndexBuffer() = 0;
  virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
  virtual HRESULT UnlockAttributeBuffer() = 0;
};
typedef ID3DXMesh* LPD3DXMESH;

// Loads a text, binary or compressed .x file as one mesh (every mesh of the file merged, with
// the frame transforms that lead to it). On failure the outputs are left as they were and the
// result says why: D3DERR_INVALIDCALL for a missing argument, a file without faces or more
// vertices than the index size names (65535 without D3DXMESH_32BIT);
// D3DXFERR_FILENOTFOUND when no file has the name, D3DXFERR_BADFILE when it cannot be read
// (a folder, a pipe); D3DXFERR_BADFILETYPE, D3DXFERR_BADFILEVERSION, D3DXFERR_BADFILEFLOATSIZE
// for a bad header; D3DXFERR_PARSEERROR when the body does not parse; E_FAIL for data that do
// not fit together (counts, indices, references); E_NOTIMPL for vertex data (DeclData) that no
// fixed-function vertex format carries; E_OUTOFMEMORY past the reader's size limits.
HRESULT WINAPI D3DXLoadMeshFromX(LPCSTR fileName, DWORD options, IDirect3DDevice9* device,
                                 LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials,
                                 LPD3DXBUFFER* effectInstances, DWORD* materialCount,
                                 LPD3DXMESH* mesh);

// Loads a BMP, PNG, JPEG or TGA file as a texture with a full chain of mipmap levels.
HRESULT WINAPI D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR fileName,
                                          IDirect3DTexture9** texture);

// ---- Colours and text meshes ----

// A colour of four floats; from a 32-bit 0xAARRGGBB value, each channel is its byte times
// 1/255 (the single-precision constant).
struct D3DXCOLOR {
  FLOAT r, g, b, a;
  D3DXCOLOR() = default;
  D3DXCOLOR(DWORD argb)
      : r(FLOAT((argb >> 16) & 0xFF) * (1.0f / 255.0f)), g(FLOAT((argb >> 8) & 0xFF) * (1.0f / 255.0f)),
        b(FLOAT(argb & 0xFF) * (1.0f / 255.0f)), a(FLOAT((argb >> 24) & 0xFF) * (1.0f / 255.0f)) {}
  D3DXCOLOR(FLOAT red, FLOAT green, FLOAT blue, FLOAT alpha) : r(red), g(green), b(blue), a(alpha) {}
  operator D3DCOLORVALUE() const { return {r, g, b, a}; }
};

// An extruded mesh of text (8-bit, code page 936) in the face and weight of the font selected
// into dc. One unit is the font's cell height; the baseline is y 0 and the first pen x 0; the
// back cap lies at z 0 (normal +z), the front cap at z -extrusion (normal -z); curves keep
// within deviation of the outline (0: one font unit). Vertices are D3DFVF_XYZ | D3DFVF_NORMAL,
// every face is in subset 0, and every call makes a new mesh. glyphMetrics, when given,
// receives one record per character. D3DERR_INVALIDCALL for a missing argument, an empty
// text, a negative deviation or extrusion, or a text without any geometry; E_NOTIMPL when
// adjacency is asked for; E_FAIL when no face can be opened; E_OUTOFMEMORY for a text of
// millions of vertices. Outputs stay untouched on failure.
HRESULT WINAPI D3DXCreateTextA(IDirect3DDevice9* device, HDC dc, LPCSTR text, FLOAT deviation,
                               FLOAT extrusion, LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency,
                               LPGLYPHMETRICSFLOAT glyphMetrics);
#define D3DXCreateText D3DXCreateTextA
