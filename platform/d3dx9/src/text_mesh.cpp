// D3DXCreateText: the arguments, the characters of the ANSI code page, the new mesh.
#include <d3dx9.h>
#include <kestra/gdi_layer.h>
#include <kestra/win32_layer.h>

#include <cmath>
#include <cstring>

#include "text_glyphs.h"

namespace kestra {
namespace {

// The code points of a UTF-8 string that came from our own conversion (well formed).
std::vector<uint32_t> decodeUtf8(const std::string& utf8) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    uint32_t code = extra ? byte & (0x3F >> extra) : byte;
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
    out.push_back(code);
    i += size_t(extra) + 1;
  }
  return out;
}

// The characters of an 8-bit text in code page 936. Its bytes below 0x80 are ASCII, so a
// plain ASCII text (the score, every frame) skips the converter.
std::vector<uint32_t> characters(const char* text) {
  size_t length = std::strlen(text);
  bool ascii = true;
  for (size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
  if (!ascii) return decodeUtf8(cp936ToUtf8(text));
  return std::vector<uint32_t>(text, text + length);
}

bool isValidSize(FLOAT value) { return std::isfinite(value) && value >= 0.0f; }

}  // namespace
}  // namespace kestra

HRESULT WINAPI D3DXCreateTextA(IDirect3DDevice9* device, HDC dc, LPCSTR text, FLOAT deviation,
                               FLOAT extrusion, LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency,
                               LPGLYPHMETRICSFLOAT glyphMetrics) {
  LOGFONTA font;
  if (!device || !text || !*text || !mesh || !kestra::isValidSize(deviation) || !kestra::isValidSize(extrusion) ||
      !kestra::selectedFont(dc, font))
    return D3DERR_INVALIDCALL;
  if (adjacency) return E_NOTIMPL;
  kestra::MeshGeometry geometry;
  std::vector<kestra::text::GlyphBox> boxes;
  HRESULT hr = kestra::text::buildText(font, kestra::characters(text), deviation, extrusion, geometry,
                                       glyphMetrics ? &boxes : nullptr);
  if (FAILED(hr)) return hr;
  if (geometry.indices.empty()) return D3DERR_INVALIDCALL;
  DWORD vertexCount = DWORD(geometry.vertices.size() / geometry.stride);
  DWORD options = D3DXMESH_MANAGED | (vertexCount > 0xFFFF ? D3DXMESH_32BIT : 0);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const auto& b = boxes[i];
    glyphMetrics[i] = {b.maxX - b.minX, b.maxY - b.minY, {b.minX, b.maxY}, b.advance, 0.0f};
  }
  ID3DXMesh* made = kestra::createMesh(device, options, std::move(geometry));
  if (!made) return E_OUTOFMEMORY;  // the device refused the mesh's buffers
  *mesh = made;
  return D3D_OK;
}
