// Fifty white points that fall one pixel per frame behind the play and come back at the top
// with a new x when they pass the bottom.
#pragma once

#include <d3d9.h>

class StarField {
 public:
  explicit StarField(IDirect3DDevice9* device);
  ~StarField();
  StarField(const StarField&) = delete;
  StarField& operator=(const StarField&) = delete;

  // Starting positions: x 1..698, y -696..1, so the stars fall into view over the first frames.
  void scatterStars();
  void updateStars();
  void drawStars();

  IDirect3DDevice9* device;
  IDirect3DVertexBuffer9* vertexBuffer = nullptr;
};
