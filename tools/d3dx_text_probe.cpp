// A Windows program that measures D3DXCreateText for the game's font: vertex, face and cap point
// counts, bounds and GLYPHMETRICSFLOAT of each text (in pixels of the em-square font), and with
// DUMP set every vertex and face. The text mesh tests' D3DX figures were measured with it. It is
// not part of the build; with mingw-w64 and Wine:
//
//   x86_64-w64-mingw32-g++ -O1 -static-libgcc -static-libstdc++ tools/d3dx_text_probe.cpp \
//       -o d3dx_text_probe.exe -ld3dx9_43 -ld3d9 -lgdi32
//   WINEPREFIX=/tmp/prefix wine64 d3dx_text_probe.exe 0.001 0.08 "GAME OVER" "LEVEL 1" 0 1 2
//
// (on an X display; copy fonts-wine's tahoma*.ttf into the prefix's windows/Fonts first, so GDI
// finds the face the layer uses). FACE and WEIGHT choose another font (Tahoma, 1000 by default).
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

struct V {
  float x, y, z, nx, ny, nz;
};

int main(int argc, char **argv) {
  if (argc < 4) return 2;
  float deviation = (float)atof(argv[1]), extrusion = (float)atof(argv[2]);
  bool dump = getenv("DUMP") != nullptr;
  LONG weight = getenv("WEIGHT") ? atoi(getenv("WEIGHT")) : 1000;
  const char *faceName = getenv("FACE") ? getenv("FACE") : "Tahoma";
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "probe";
  RegisterClassA(&wc);
  HWND wnd =
      CreateWindowA("probe", "probe", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr, wc.hInstance, nullptr);
  IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.BackBufferFormat = D3DFMT_UNKNOWN;
  IDirect3DDevice9 *dev = nullptr;
  HRESULT hr =
      d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, wnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev);
  if (FAILED(hr)) {
    printf("device %lx\n", hr);
    return 1;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTA lf{};
  lf.lfHeight = 25;
  lf.lfWidth = 12;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  strcpy(lf.lfFaceName, faceName);
  HFONT font = CreateFontIndirectA(&lf);
  SelectObject(dc, font);
  for (int a = 3; a < argc; ++a) {
    const char *text = argv[a];
    size_t n = strlen(text);
    std::vector<GLYPHMETRICSFLOAT> gm(n);
    ID3DXMesh *mesh = nullptr;
    hr = D3DXCreateTextA(dev, dc, text, deviation, extrusion, &mesh, nullptr, gm.data());
    if (FAILED(hr)) {
      printf("text %lx\n", hr);
      return 1;
    }
    V *v = nullptr;
    mesh->LockVertexBuffer(0, (void **)&v);
    DWORD nv = mesh->GetNumVertices();
    float mnx = 1e9, mxx = -1e9, mny = 1e9, mxy = -1e9;
    for (DWORD i = 0; i < nv; ++i) {
      mnx = v[i].x < mnx ? v[i].x : mnx;
      mxx = v[i].x > mxx ? v[i].x : mxx;
      mny = v[i].y < mny ? v[i].y : mny;
      mxy = v[i].y > mxy ? v[i].y : mxy;
    }
    int capPoints = 0;
    for (DWORD i = 0; i < nv; ++i) capPoints += v[i].nz == 1.0f;
    printf("cap %d ", capPoints);
    printf(
        "text \"%s\" dev %g ext %g: vertices %lu faces %lu bounds x "
        "%.6f..%.6f y %.6f..%.6f (em: %.2f..%.2f, %.2f..%.2f)\n",
        text, deviation, extrusion, nv, mesh->GetNumFaces(), mnx, mxx, mny, mxy, mnx * 2048, mxx * 2048, mny * 2048,
        mxy * 2048);
    for (size_t i = 0; i < n; ++i)
      printf("  '%c' box %.2f x %.2f origin %.2f,%.2f inc %.2f,%.2f\n", text[i], gm[i].gmfBlackBoxX * 2048,
             gm[i].gmfBlackBoxY * 2048, gm[i].gmfptGlyphOrigin.x * 2048, gm[i].gmfptGlyphOrigin.y * 2048,
             gm[i].gmfCellIncX * 2048, gm[i].gmfCellIncY * 2048);
    if (dump) {
      for (DWORD i = 0; i < nv; ++i)
        printf("v %lu %.9g %.9g %.9g %.6f %.6f %.6f\n", i, v[i].x, v[i].y, v[i].z, v[i].nx, v[i].ny, v[i].nz);
      WORD *idx = nullptr;
      mesh->LockIndexBuffer(0, (void **)&idx);
      bool wide = mesh->GetOptions() & D3DXMESH_32BIT;
      for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        if (wide)
          printf("f %u %u %u\n", ((DWORD *)idx)[3 * f], ((DWORD *)idx)[3 * f + 1], ((DWORD *)idx)[3 * f + 2]);
        else
          printf("f %u %u %u\n", idx[3 * f], idx[3 * f + 1], idx[3 * f + 2]);
      }
      mesh->UnlockIndexBuffer();
    }
    mesh->UnlockVertexBuffer();
    mesh->Release();
  }
  dev->Release();
  d3d->Release();
  return 0;
}
