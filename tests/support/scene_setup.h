// The cameras and the light that the rendering tests set up.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

namespace test {

// The game's camera: the playfield's 75 x 100 units seen from above its centre (view and
// projection).
inline void useGameCamera(IDirect3DDevice9* device) {
  D3DXVECTOR3 eye(37.5f, 50, 100), at(37.5f, 50, 0), up(0, -1, 0);
  D3DXMATRIX view, projection;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixOrthoLH(&projection, 75, 100, 1, 1000);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &projection);
}

// World and view the identity, and an orthographic projection of 8 x 6 units and depth
// -10..10: 100 pixels a unit around pixel (400, 300), +z away from the viewer.
inline void useFlatCamera(IDirect3DDevice9* device) {
  D3DXMATRIX identity, projection;
  D3DXMatrixIdentity(&identity);
  D3DXMatrixOrthoLH(&projection, 8, 6, -10, 10);
  device->SetTransform(D3DTS_WORLD, &identity);
  device->SetTransform(D3DTS_VIEW, &identity);
  device->SetTransform(D3DTS_PROJECTION, &projection);
}

// A directional light in the given colour shining along +z: straight at a surface that faces the
// viewer of useFlatCamera.
inline D3DLIGHT9 facingLight(float r, float g, float b) {
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {r, g, b, 1};
  light.Direction = {0, 0, 1};
  return light;
}

}  // namespace test
