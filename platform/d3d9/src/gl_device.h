// The Direct3D 9 device on an OpenGL 3.3 core context (or OpenGL ES 3.0: gl_profile.h): the window's back buffer, or an
// off-screen one with a 16-bit depth buffer when the window's size differs, the fixed-function
// pipeline (its vertex stage on the CPU in blocks of vertices, its pixel stage in GLSL), and a
// scaled presentation.
#pragma once

#include <SDL.h>
#include <d3d9.h>
#include <epoxy/gl.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <kestra/com_object.h>
#include <kestra/d3d9_layer.h>
#include <kestra/warm_up.h>
#include "clear_plan.h"
#include "device_state.h"
#include "draw_digest.h"
#include "draw_batch.h"
#include "ffp_program.h"
#include "gl_profile.h"
#include "gl_translate.h"
#include "program_cache.h"

namespace kestra {

class GlTexture;

class GlDevice final : public ComObject<IDirect3DDevice9> {
 public:
  // Creates the context and the back buffer; returns null with *result set on failure.
  static GlDevice* create(IDirect3D9* parent, HWND window, const D3DPRESENT_PARAMETERS& params,
                          HRESULT* result);

  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                DWORD stencil) override;
  HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9** surface) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                          UINT stride) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                          UINT vertexStride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                 UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                 const void* vertexData, UINT vertexStride) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                               UINT numVertices, UINT startIndex, UINT primitiveCount) override;
  HRESULT ValidateDevice(DWORD* numPasses) override;

  HRESULT readBack(std::vector<uint32_t>& pixels, UINT& width, UINT& height);
  uint64_t presents() const { return presents_; }
  bool onscreen() const { return onscreen_; }
  DrawCounts drawCounts() const { return drawCounts_; }
  void setMerging(bool merge) {
    flushBatch();
    merging_ = merge;
  }
  void forgetTexture(GlTexture* texture);
  // A texture's texels changed: the draws before go to GL with the texels they were given,
  // and the texture goes to GL again before the next draw that uses it.
  void textureChanged() { flushBatch(); }
  void makeCurrent();
  // What the device's GL context does differently from desktop GL 3.3 core, if anything.
  const GlProfile& profile() const { return profile_; }
  // Sends the merged draws waiting in the batch to GL.
  void flushBatch();
  // At Present: the finished picture goes to whoever listens (hooks.h), kept in a copy when
  // the listener keeps pictures or reads it.
  void announcePicture();
  // The digest of what was asked to be drawn since the last picture (draw_digest.h), 0 while
  // the listener compares no pictures.
  uint64_t takeDrawing();
  // Copies the finished picture into the kept one, a buffer of GL's.
  void copyPicture();
  // The picture presented last, top row first, from its copy; false when none was kept.
  bool keptPicture(std::vector<uint32_t>& pixels);
  // The kept picture mapped for reading (null when none was kept) and its row y counted from the
  // top; unmapKeptPicture ends the mapping.
  const uint32_t* mapKeptPicture();
  const uint32_t* keptRow(const uint32_t* kept, size_t y) const;
  void unmapKeptPicture();
  // The last picture, dimmed, with the word over it, on the window.
  void showStill(const char* word);
  static void stillScreen(void* self, const char* word);
  // Variants made so far, and those of them that the warm-up made from the cache of earlier
  // runs (for tests).
  size_t variantsWarmed() const { return variantsWarmed_; }
  size_t variantsMade() const { return program_.variantCount(); }

 private:
  GlDevice() = default;
  ~GlDevice() override;

  // The vertices of one Direct3D draw: vertex i is at data + i * stride; the draw reads
  // vertices [first, first + count).
  struct VertexRange {
    const BYTE* data;
    UINT stride;
    UINT first;
    UINT count;
  };
  // Indices of one draw, or none for vertices in order.
  struct IndexRange {
    const void* data;
    bool wide;
  };

  bool initGl(UINT width, UINT height, bool depth);
  // The first-time costs of the driver, paid once before the first scene: at the program's
  // first Sleep (warm_up.h), else at the first BeginScene, Clear or Present.
  void warmUp();
  void warmUpNow(warmup::Clock::time_point deadline);
  // Makes the variants kept by earlier runs, each with an empty scissor draw so that the driver
  // compiles its own code for them now rather than in the first frames.
  void warmUpVariants(warmup::Clock::time_point deadline);
  // Clears and presents a black picture once, for the driver's first-time costs.
  void warmUpPicture();
  // A variant was used: a new one goes into the cache, a refused one out of it.
  void noteVariant(const ProgramKey& key, bool made);
  void saveVariants();
  // Processes one draw's vertices into the batch, after sending what it cannot merge with.
  HRESULT draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const VertexRange& vertices, const IndexRange& indices);
  // The batch's texture unit of the current texture (-1 for none); false when the batch has no
  // unit left for it.
  bool placeInBatch(int& unit);
  void applyDirtyState();
  void applyRaster();
  void applyDepth();
  void applyBlend();
  void applyLighting();
  void applyLights();
  void applyViewTransform();
  void applyStage();
  void applySampler();
  void applyViewport();
  // Says once on the error stream what of the state the device draws as something else.
  void reportUnsupported();
  void waitForRefresh();
  // Draws into the window's own back buffer when it has the back buffer's size, else into the
  // off-screen one that Present scales into the window.
  // false when neither buffer can take the device's drawing (at creation only).
  bool chooseTarget(bool first);
  bool makeOffscreenBuffer();
  void presentOffscreen();
  // Scales the picture of a top-down framebuffer of the back buffer's size into the window.
  void presentFrom(GLuint framebuffer);
  // GL's first row of a rectangle of the back buffer given in Direct3D's rows.
  GLint targetRow(LONG y, LONG height) const;
  // Does the GL clears a plan lists and keeps what it knows after them.
  void doClears(const ClearPlan& plan);
  // Does the held-back clear of the whole colour buffer, if there is one.
  void resolveClear();
  void streamInto(GLenum target, size_t& capacity, const void* data, size_t bytes);

  IDirect3D9* parent_ = nullptr;
  SDL_Window* window_ = nullptr;
  HWND windowHandle_ = nullptr;
  SDL_GLContext context_ = nullptr;
  GlProfile profile_{};
  GLuint framebuffer_ = 0, colour_ = 0, depth_ = 0, vao_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
  GLuint sampler_ = 0;
  size_t vertexBufferBytes_ = 0, indexBufferBytes_ = 0;  // storage of the stream buffers
  FfpProgram program_;
  ProgramKey programKey_;  // of the applied state; the batch adds its texture units
  DrawBatch batch_;
  VertexStageState vertexStage_;  // the applied state, as the vertex stage reads it
  DeviceState state_;
  D3DPRESENT_PARAMETERS params_{};
  bool hasDepth_ = false;
  ClearState clears_;  // the held-back clear and what is known of the depth buffer (clear_plan.h)
  bool windowBufferFits_ = false;  // the window's back buffer has alpha and depth enough
  bool onscreen_ = false;
  bool offscreenRefused_ = false;  // the driver could not make the off-screen buffer
  bool inScene_ = false;
  bool presentWait_ = true;
  bool merging_ = true;
  bool stateUnchecked_ = true;          // a state changed since reportUnsupported last looked
  std::set<std::string> reported_;      // the lines reportUnsupported has written
  uint64_t presents_ = 0;
  DrawCounts drawCounts_;
  std::chrono::steady_clock::time_point nextRefresh_{};
  std::chrono::steady_clock::time_point lastPresentEnd_ = std::chrono::steady_clock::now();  // the last frame's end
  std::set<GlTexture*> textures_;
  // Textures are numbered in the order they are made, the same in every run of a program: the
  // draw digest names them so.
  std::map<const IDirect3DBaseTexture9*, uint32_t> textureSerials_;
  uint32_t texturesMade_ = 0;
  DrawDigest drawDigest_;
  bool digestingDraws_ = false;  // while the listener compares pictures
  // The last picture, copied at each Present while the listener keeps pictures (and on the
  // frames it reads one).
  GLuint keptBuffer_ = 0;
  bool pictureKept_ = false;
  bool keptBottomUp_ = false;  // copied from the window's buffer, whose rows run bottom-up
  GLuint stillTexture_ = 0, stillFramebuffer_ = 0;  // the still screen
  ProgramCache variantCache_;
  bool warmedUp_ = false;
  bool cachingVariants_ = false;  // false while warming up, and when nothing is kept
  bool variantsUnsaved_ = false;
  uint64_t variantsSavedAt_ = 0;  // the present count at the last save
  size_t variantsWarmed_ = 0;
  // Counts applications of the GL state a cached variant records (blending, depth, culling,
  // colour mask, sampler, texture binds), so that a variant used again under it is noted once.
  uint64_t pipelineChanges_ = 0, notedChanges_ = ~uint64_t(0);
  ProgramKey notedKey_;
  std::vector<ProgramKey> notedOnce_;  // where state queries are dear: each key is noted once
};

GlDevice* asGlDevice(IDirect3DDevice9* device);

// A framebuffer that draws into a new RGBA8 texture of width x height (nearest filtering); it
// and the texture are left bound.
GLuint makeColourFramebuffer(const GlProfile& profile, GLsizei width, GLsizei height, GLuint& texture);

}  // namespace kestra
