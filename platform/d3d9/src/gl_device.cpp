// Device creation, presentation, clears, scenes and the state setters.
#include "gl_device.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <thread>

#include "kestra/d3d9_layer.h"
#include "kestra/d3d_math.h"
#include "kestra/hooks.h"
#include "kestra/host.h"
#include "kestra/settings.h"
#include "kestra/warm_up.h"
#include "kestra/win32_layer.h"
#include "resources.h"
#include "state_check.h"

namespace kestra {
namespace {

constexpr auto kRefreshPeriod = std::chrono::microseconds(16667);  // the emulated 60 Hz display
// New variants go to the cache file after the first present (a start's usual ones), then at
// most this often (in presents), and when the device goes.
constexpr uint64_t kSaveEveryPresents = 60;

}  // namespace

GlDevice* asGlDevice(IDirect3DDevice9* device) { return static_cast<GlDevice*>(device); }

GlDevice* GlDevice::create(IDirect3D9* parent, HWND window, const D3DPRESENT_PARAMETERS& params,
                           HRESULT* result) {
  *result = D3DERR_INVALIDCALL;
  SDL_Window* sdl = sdlWindow(window);
  if (!sdl) return nullptr;
  UINT width = params.BackBufferWidth, height = params.BackBufferHeight;
  if (params.Windowed && (width == 0 || height == 0)) {
    int w, h;
    SDL_GetWindowSize(sdl, &w, &h);
    width = UINT(w);
    height = UINT(h);
  }
  if (width == 0 || height == 0 || width > 8192 || height > 8192) return nullptr;
  D3DFORMAT format = params.BackBufferFormat;
  if (!(format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ||
        (params.Windowed && format == D3DFMT_UNKNOWN))) {
    *result = D3DERR_NOTAVAILABLE;
    return nullptr;
  }
  if (params.EnableAutoDepthStencil && params.AutoDepthStencilFormat != D3DFMT_D16) {
    *result = D3DERR_NOTAVAILABLE;
    return nullptr;
  }

  // The software GL driver allocates and frees large blocks every frame. Given back to the
  // system, they come back as page faults in the next frame, and the slowest frames were those:
  // freed memory stays in the process instead (up to its peak, which is unchanged).
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  GlProfile profile = chooseGlProfile();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, profile.major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, profile.minor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile.sdlProfileMask);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GLContext context = SDL_GL_CreateContext(sdl);
  if (!context) {
    std::fprintf(stderr, "kestra: cannot create an %s context: %s\n", profile.name, SDL_GetError());
    *result = D3DERR_NOTAVAILABLE;
    return nullptr;
  }
  const char* missing = "";
  if (!profile.accept(profile, &missing)) {
    std::fprintf(stderr, "%s\n", missing);
    SDL_GL_DeleteContext(context);
    *result = D3DERR_NOTAVAILABLE;
    return nullptr;
  }
  auto* device = new GlDevice();
  device->parent_ = parent;
  parent->AddRef();
  device->window_ = sdl;
  device->context_ = context;
  device->profile_ = profile;
  device->params_ = params;
  device->params_.BackBufferWidth = width;
  device->params_.BackBufferHeight = height;
  device->params_.BackBufferFormat = format == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : format;
  // A replay is paced by its recorded clock, not by the display.
  device->presentWait_ = settings::presentWait() && hooks::pictures().presentWaits();
  if (!device->initGl(width, height, params.EnableAutoDepthStencil)) {
    device->Release();
    *result = D3DERR_NOTAVAILABLE;
    return nullptr;
  }
  device->windowHandle_ = window;
  // The warm-up waits for the program's first pause, or for its first scene; the device's work
  // goes first, its variants being the costliest to make in a frame.
  warmup::add(device, [device](warmup::Clock::time_point deadline) { device->warmUpNow(deadline); }, true);
  hooks::pictures().rendererNamed(std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + ", " +
                                  reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  hooks::pictures().stillScreen(window, &GlDevice::stillScreen, device);
  *result = D3D_OK;
  return device;
}

bool GlDevice::initGl(UINT width, UINT height, bool depth) {
  SDL_GL_SetSwapInterval(0);  // the emulated refresh paces the presentation instead
  hasDepth_ = depth;
  if (!program_.build(profile_)) return false;
  // Whether the window's own back buffer can hold a Direct3D back buffer: alpha and depth.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLint alphaBits = 0, depthBits = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, profile_.backBuffer, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                        &alphaBits);
  if (depth)
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
  // A recorded or replayed game draws off-screen all the same: its pictures are compared across
  // machines and drivers, and only there are they drawn the same on every one. The window's rows
  // run bottom-up, so there every y the rasteriser sees is mirrored (600 - y): rounded once more,
  // a vertex can land a sub-pixel step away from where the off-screen buffer, whose rows run
  // top-down as Direct3D's do, puts it, and a pixel centre next to an edge between two triangles
  // then goes to the other triangle. Without clip control the window's upper-left origin is not
  // to be had (gl_profile.h).
  windowBufferFits_ = profile_.clipControl && alphaBits >= 8 && (!depth || depthBits >= 16) && !settings::offscreenBackBuffer() &&
                      !hooks::pictures().comparesPictures();
  digestingDraws_ = hooks::pictures().comparesPictures();
  glGetError();  // a window without a depth attachment answers the query with an error
  GLint units[kTextureUnits];
  glGenSamplers(1, &sampler_);
  for (int u = 0; u < kTextureUnits; ++u) {
    units[u] = u;
    glBindSampler(GLuint(u), sampler_);
  }
  program_.set(Uniform::textureUnits, units, kTextureUnits);
  // One vertex layout for every draw: the batch's processed vertices.
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &vertexBuffer_);
  glGenBuffers(1, &indexBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  DrawBatch::describeVertexLayout();
  profile_.initContext();
  glEnable(GL_SCISSOR_TEST);  // draws never leave the viewport
  glFrontFace(GL_CCW);  // Direct3D's clockwise, seen through the shaders' flip of y
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  state_.reset(width, height, depth);
  if (!chooseTarget(true)) return false;
  nextRefresh_ = std::chrono::steady_clock::now();
  return true;
}

GLuint makeColourFramebuffer(const GlProfile& profile, GLsizei width, GLsizei height, GLuint& texture) {
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  profile.texImage(0, width, height, nullptr, false);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  return framebuffer;
}

bool GlDevice::makeOffscreenBuffer() {
  if (framebuffer_) return true;
  if (offscreenRefused_) return false;
  const auto width = GLsizei(params_.BackBufferWidth), height = GLsizei(params_.BackBufferHeight);
  framebuffer_ = makeColourFramebuffer(profile_, width, height, colour_);
  if (hasDepth_) {
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
  std::fprintf(stderr, "kestra: the back buffer cannot be created\n");
  offscreenRefused_ = true;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteTextures(1, &colour_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
  framebuffer_ = colour_ = depth_ = 0;
  return false;
}

bool GlDevice::chooseTarget(bool first) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  const bool onscreen =
      windowBufferFits_ && UINT(w) == params_.BackBufferWidth && UINT(h) == params_.BackBufferHeight;
  if (onscreen == onscreen_ && !first) return true;
  // The off-screen buffer is made the first time it is needed. Without it the device goes on
  // in the window's buffer, unscaled, if that can hold the picture at all.
  if (!onscreen && !makeOffscreenBuffer() && !(windowBufferFits_ && !first)) return false;
  onscreen_ = onscreen || !framebuffer_;
  glBindFramebuffer(GL_FRAMEBUFFER, onscreen_ ? 0 : framebuffer_);
  // The off-screen buffer's rows run top-down as Direct3D's do, the window's bottom-up; the
  // picture is upright in both, and Direct3D's rows become GL's through targetRow. The shaders
  // flip y and the clip origin flips it back: the same picture, but the rasteriser then breaks
  // ties on horizontal edges for top edges, as Direct3D does (otherwise for bottom edges).
  if (profile_.clipControl) profile_.setClipOrigin(onscreen_ ? GL_UPPER_LEFT : GL_LOWER_LEFT);
  // A new back buffer holds black, and depth at its far value.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 1);
  profile_.clearDepth(1.0f);
  glClear(GL_COLOR_BUFFER_BIT | (hasDepth_ ? GL_DEPTH_BUFFER_BIT : 0));
  glEnable(GL_SCISSOR_TEST);
  clears_ = ClearState{};
  state_.dirty |= kDirtyRaster | kDirtyDepth | kDirtyViewport;
  return true;
}

GLint GlDevice::targetRow(LONG y, LONG height) const {
  return onscreen_ ? GLint(LONG(params_.BackBufferHeight) - y - height) : GLint(y);
}

GlDevice::~GlDevice() {
  for (IDirect3DBaseTexture9*& texture : state_.textures) {
    if (texture) texture->Release();
    texture = nullptr;
  }
  if (state_.streamBuffer) state_.streamBuffer->Release();
  if (state_.indexBuffer) state_.indexBuffer->Release();
  batch_.clear();
  hooks::pictures().stillScreen(windowHandle_, nullptr, nullptr);
  warmup::remove(this);
  saveVariants();
  if (context_) SDL_GL_MakeCurrent(window_, context_);
  for (GlTexture* texture : std::set<GlTexture*>(textures_)) texture->detach();
  if (context_) {
    program_.destroy();
    glDeleteBuffers(1, &vertexBuffer_);
    glDeleteBuffers(1, &indexBuffer_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteSamplers(1, &sampler_);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    glDeleteFramebuffers(1, &stillFramebuffer_);
    glDeleteTextures(1, &stillTexture_);
    glDeleteBuffers(1, &keptBuffer_);
    SDL_GL_DeleteContext(context_);
  }
  if (parent_) parent_->Release();
}

void GlDevice::makeCurrent() {
  if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
}

void GlDevice::warmUp() {
  if (warmedUp_) return;
  warmup::run();  // this device's work, and what the other rooms added
  warmedUp_ = true;
  makeCurrent();  // another device's work may have made its own context current
}

void GlDevice::warmUpNow(warmup::Clock::time_point deadline) {
  warmedUp_ = true;
  makeCurrent();
  warmUpVariants(deadline);
  warmUpPicture();
  // The textures made so far go to GL now rather than at their first draw (which frees their
  // texels in memory too).
  glActiveTexture(GL_TEXTURE0);
  for (GlTexture* texture : textures_) texture->bind();
  glBindTexture(GL_TEXTURE_2D, 0);
}

HRESULT GlDevice::BeginScene() {
  if (inScene_) return D3DERR_INVALIDCALL;
  warmUp();
  inScene_ = true;
  return D3D_OK;
}

HRESULT GlDevice::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  flushBatch();
  inScene_ = false;
  return D3D_OK;
}

void GlDevice::waitForRefresh() {
  auto now = std::chrono::steady_clock::now();
  if (now < nextRefresh_) {
    host::waitUntil(nextRefresh_);
    nextRefresh_ += kRefreshPeriod;
  } else {
    // Late for this refresh: wait for none, and count the next one from now.
    nextRefresh_ = now + kRefreshPeriod;
  }
}

HRESULT GlDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
  if (inScene_) return D3DERR_INVALIDCALL;
  warmUp();
  makeCurrent();
  flushBatch();
  announcePicture();
  if (!onscreen_) presentOffscreen();
  const auto workDone = std::chrono::steady_clock::now();
  if (presentWait_ && params_.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE) waitForRefresh();
  SDL_GL_SwapWindow(window_);
  host::pictureShown(std::chrono::duration<double, std::milli>(workDone - lastPresentEnd_).count());
  lastPresentEnd_ = std::chrono::steady_clock::now();
  ++presents_;
  if (variantsUnsaved_ && (presents_ == 1 || presents_ - variantsSavedAt_ >= kSaveEveryPresents)) saveVariants();
  chooseTarget(false);  // the window may have changed size
  return D3D_OK;
}

void GlDevice::presentOffscreen() { presentFrom(framebuffer_); }

void GlDevice::presentFrom(GLuint source) {
  const GLint w = GLint(params_.BackBufferWidth), h = GLint(params_.BackBufferHeight);
  int windowW = 0, windowH = 0;
  SDL_GL_GetDrawableSize(window_, &windowW, &windowH);
  // Scale the back buffer into the window with its aspect kept, black around it.
  double scale = std::min(double(windowW) / w, double(windowH) / h);
  GLint dw = GLint(w * scale + 0.5), dh = GLint(h * scale + 0.5);
  GLint dx = (windowW - dw) / 2, dy = (windowH - dh) / 2;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The back buffer's first row is the top of the picture; the window's is the bottom.
  glBlitFramebuffer(0, 0, w, h, dx, dy + dh, dx + dw, dy, GL_COLOR_BUFFER_BIT,
                    (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glEnable(GL_SCISSOR_TEST);
  state_.dirty |= kDirtyRaster | kDirtyViewport;  // the colour mask and the scissor
}

void GlDevice::doClears(const ClearPlan& plan) {
  for (const ClearArea& c : plan.areas) {
    GLbitfield bits = 0;
    if (c.colour) {
      bits |= GL_COLOR_BUFFER_BIT;
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      const ColourFloats f = colourFloats(c.colourValue);
      glClearColor(f.rgba[0], f.rgba[1], f.rgba[2], f.rgba[3]);
    }
    if (c.depth) {
      bits |= GL_DEPTH_BUFFER_BIT;
      glDepthMask(GL_TRUE);
      profile_.clearDepth(c.z);
    }
    const RECT& a = c.area;
    glScissor(a.left, targetRow(a.top, a.bottom - a.top), a.right - a.left, a.bottom - a.top);
    glClear(bits);
  }
  clears_ = plan.after;
}

void GlDevice::resolveClear() {
  if (!clears_.pending) return;
  doClears(planHeldClear(clears_, LONG(params_.BackBufferWidth), LONG(params_.BackBufferHeight)));
  state_.dirty |= kDirtyRaster | kDirtyViewport;
}

HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                        DWORD) {
  if ((flags & D3DCLEAR_ZBUFFER) && !hasDepth_) return D3DERR_INVALIDCALL;
  if (flags & D3DCLEAR_STENCIL) return D3DERR_INVALIDCALL;  // the depth format has no stencil
  if (count > 0 && !rects) return D3DERR_INVALIDCALL;
  if (digestingDraws_) drawDigest_.clear(count, rects, flags, color, z);
  warmUp();
  makeCurrent();
  // Draws queued since a held-back clear go after it.
  if (!batch_.empty()) flushBatch();
  const D3DVIEWPORT9& vp = state_.viewport;
  ClearRequest request;
  request.width = LONG(params_.BackBufferWidth);
  request.height = LONG(params_.BackBufferHeight);
  request.view = RECT{LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height)};
  request.rects = rects;
  request.count = count;
  request.colour = flags & D3DCLEAR_TARGET;
  request.depth = flags & D3DCLEAR_ZBUFFER;
  request.colourValue = color;
  request.z = z;
  const ClearPlan plan = planClear(clears_, request);
  if (plan.areas.empty()) {
    clears_ = plan.after;  // held back, or nothing to clear
    return D3D_OK;
  }
  doClears(plan);
  // The colour and depth masks and the scissor go back to the device's at the next draw.
  state_.dirty |= kDirtyRaster | kDirtyDepth | kDirtyViewport;
  return D3D_OK;
}

HRESULT GlDevice::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (swapChain != 0 || backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc{};
  desc.Format = params_.BackBufferFormat;
  desc.Type = D3DRTYPE_SURFACE;
  desc.Usage = 1;  // D3DUSAGE_RENDERTARGET
  desc.Pool = D3DPOOL_DEFAULT;
  desc.Width = params_.BackBufferWidth;
  desc.Height = params_.BackBufferHeight;
  *surface = new Surface(desc);
  return D3D_OK;
}

HRESULT GlDevice::SetViewport(const D3DVIEWPORT9* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  const D3DVIEWPORT9& v = *viewport;
  if (v.Width == 0 || v.Height == 0 || v.X + v.Width > params_.BackBufferWidth ||
      v.Y + v.Height > params_.BackBufferHeight || v.MinZ < 0 || v.MaxZ > 1 || v.MinZ > v.MaxZ)
    return D3DERR_INVALIDCALL;
  if (std::memcmp(&state_.viewport, &v, sizeof v) == 0) return D3D_OK;
  state_.viewport = v;
  state_.dirty |= kDirtyViewport;
  return D3D_OK;
}

HRESULT GlDevice::GetViewport(D3DVIEWPORT9* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = state_.viewport;
  return D3D_OK;
}

HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (unsigned(state) >= unsigned(kRenderStateCount)) return D3DERR_INVALIDCALL;
  if (state_.renderStates[state] == value) return D3D_OK;
  state_.renderStates[state] = value;
  state_.dirty |= decodeRenderStateGroup(state);
  stateUnchecked_ = true;
  return D3D_OK;
}

HRESULT GlDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!value || unsigned(state) >= unsigned(kRenderStateCount)) return D3DERR_INVALIDCALL;
  *value = state_.renderStates[state];
  return D3D_OK;
}

HRESULT GlDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= DWORD(kStages) || unsigned(type) >= unsigned(kStageStateCount)) return D3DERR_INVALIDCALL;
  DWORD& slot = state_.stageStates[stage][type];
  if (slot == value) return D3D_OK;
  slot = value;
  // Later stages are stored, never blended: the check reports a stage 1 that is enabled.
  if (stage == 0) state_.dirty |= kDirtyStage;
  stateUnchecked_ = true;
  return D3D_OK;
}

HRESULT GlDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (!value || stage >= DWORD(kStages) || unsigned(type) >= unsigned(kStageStateCount))
    return D3DERR_INVALIDCALL;
  *value = state_.stageStates[stage][type];
  return D3D_OK;
}

HRESULT GlDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (sampler >= DWORD(kStages) || unsigned(type) >= unsigned(kSamplerStateCount))
    return D3DERR_INVALIDCALL;
  DWORD& slot = state_.samplerStates[sampler][type];
  if (slot == value) return D3D_OK;
  slot = value;
  if (sampler == 0) state_.dirty |= kDirtySampler;
  stateUnchecked_ = true;
  return D3D_OK;
}

HRESULT GlDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (!value || sampler >= DWORD(kStages) || unsigned(type) >= unsigned(kSamplerStateCount))
    return D3DERR_INVALIDCALL;
  *value = state_.samplerStates[sampler][type];
  return D3D_OK;
}

HRESULT GlDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  D3DMATRIX* target;
  switch (state) {
    case D3DTS_VIEW: target = &state_.view; break;
    case D3DTS_PROJECTION: target = &state_.projection; break;
    default:
      if (state != D3DTS_WORLD) return D3D_OK;  // texture and further world matrices are unused
      // The world transform travels with each draw's vertices: nothing to send.
      state_.world = *matrix;
      return D3D_OK;
  }
  if (std::memcmp(target, matrix, sizeof *matrix) == 0) return D3D_OK;
  *target = *matrix;
  state_.dirty |= kDirtyViewTransform;
  return D3D_OK;
}

HRESULT GlDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  switch (state) {
    case D3DTS_VIEW: *matrix = state_.view; return D3D_OK;
    case D3DTS_PROJECTION: *matrix = state_.projection; return D3D_OK;
    default:
      if (state != D3DTS_WORLD) return D3DERR_INVALIDCALL;
      *matrix = state_.world;
      return D3D_OK;
  }
}

// Direct3D keeps a light under any index and refuses a negative attenuation of a light that
// attenuates (a point or spot light; a directional light's attenuation is never used).
HRESULT GlDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
  if (!light) return D3DERR_INVALIDCALL;
  if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
  if (light->Type != D3DLIGHT_DIRECTIONAL &&
      (light->Attenuation0 < 0 || light->Attenuation1 < 0 || light->Attenuation2 < 0))
    return D3DERR_INVALIDCALL;
  D3DLIGHT9& stored = state_.lights[index].light;
  if (std::memcmp(&stored, light, sizeof *light) == 0) return D3D_OK;
  stored = *light;
  state_.dirty |= kDirtyLights;
  return D3D_OK;
}

// Only a light that was set or switched can be read back.
HRESULT GlDevice::GetLight(DWORD index, D3DLIGHT9* light) {
  auto it = state_.lights.find(index);
  if (!light || it == state_.lights.end()) return D3DERR_INVALIDCALL;
  *light = it->second.light;
  return D3D_OK;
}

HRESULT GlDevice::LightEnable(DWORD index, BOOL enable) {
  auto [it, added] = state_.lights.try_emplace(index);
  StoredLight& stored = it->second;
  // Switching a light that was never set gives Direct3D's default white directional light.
  if (added) {
    stored.light.Type = D3DLIGHT_DIRECTIONAL;
    stored.light.Diffuse = {1, 1, 1, 0};
    stored.light.Direction = {0, 0, 1};
  }
  stored.enabled = enable != FALSE;
  // Enabling takes a free place, also for a light already enabled that found none before;
  // disabling gives the place back.
  auto& places = state_.activeLights;
  auto held = std::find(places.begin(), places.end(), std::optional<DWORD>(index));
  auto free = std::find(places.begin(), places.end(), std::nullopt);
  if (stored.enabled && held == places.end() && free != places.end()) {
    *free = index;
    state_.dirty |= kDirtyLights;
  } else if (!stored.enabled && held != places.end()) {
    held->reset();
    state_.dirty |= kDirtyLights;
  }
  return D3D_OK;
}

// An enabled light reads back as 128, the non-zero value Direct3D gives.
HRESULT GlDevice::GetLightEnable(DWORD index, BOOL* enable) {
  auto it = state_.lights.find(index);
  if (!enable || it == state_.lights.end()) return D3DERR_INVALIDCALL;
  *enable = it->second.enabled ? 128 : FALSE;
  return D3D_OK;
}

HRESULT GlDevice::SetMaterial(const D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  // The material travels with each draw's vertices (its batch slot): nothing to send.
  state_.material = *material;
  return D3D_OK;
}

HRESULT GlDevice::GetMaterial(D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  *material = state_.material;
  return D3D_OK;
}

HRESULT GlDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= DWORD(kStages)) return D3DERR_INVALIDCALL;
  IDirect3DBaseTexture9*& slot = state_.textures[stage];
  if (slot == texture) return D3D_OK;
  if (texture) texture->AddRef();
  if (slot) slot->Release();
  // The texture travels with each draw too: the batch gives it a texture unit.
  slot = texture;
  stateUnchecked_ = true;  // a sampler's values matter once it has a texture to sample
  return D3D_OK;
}

void GlDevice::reportUnsupported() {
  stateUnchecked_ = false;
  for (const UnsupportedValue& value : findUnsupported(state_, profile_))
    if (reported_.insert(value.message).second) std::fprintf(stderr, "%s\n", value.message.c_str());
}

HRESULT GlDevice::ValidateDevice(DWORD* numPasses) {
  if (!numPasses) return D3DERR_INVALIDCALL;
  const std::vector<UnsupportedValue> values = findUnsupported(state_, profile_);
  if (!values.empty()) return values.front().code;  // the count of passes is left as it was
  *numPasses = 1;
  return D3D_OK;
}

HRESULT GlDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (!texture || stage >= DWORD(kStages)) return D3DERR_INVALIDCALL;
  *texture = state_.textures[stage];
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT GlDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format,
                                D3DPOOL, IDirect3DTexture9** texture, HANDLE*) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (width == 0 || height == 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
  if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
  UINT full = 1;
  for (UINT w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++full;
  if (levels == 0 || levels > full) levels = full;
  makeCurrent();
  auto* created = new GlTexture(this, width, height, levels, format);
  textures_.insert(created);
  textureSerials_[created] = ++texturesMade_;
  *texture = created;
  return D3D_OK;
}

void GlDevice::forgetTexture(GlTexture* texture) {
  textures_.erase(texture);
  textureSerials_.erase(texture);
}

HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, HANDLE*) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || length > (64u << 20)) return D3DERR_INVALIDCALL;
  *buffer = new VertexBuffer(length, usage, fvf, pool);
  return D3D_OK;
}

HRESULT GlDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, HANDLE*) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || length > (64u << 20)) return D3DERR_INVALIDCALL;
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  *buffer = new IndexBuffer(length, usage, format, pool);
  return D3D_OK;
}

HRESULT GlDevice::SetIndices(IDirect3DIndexBuffer9* indices) {
  if (indices == state_.indexBuffer) return D3D_OK;
  if (indices) indices->AddRef();
  if (state_.indexBuffer) state_.indexBuffer->Release();
  state_.indexBuffer = indices;
  return D3D_OK;
}

HRESULT GlDevice::SetFVF(DWORD fvf) {
  state_.fvf = fvf;
  return D3D_OK;
}

HRESULT GlDevice::GetFVF(DWORD* fvf) {
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = state_.fvf;
  return D3D_OK;
}

HRESULT GlDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                  UINT stride) {
  if (stream != 0) return D3DERR_INVALIDCALL;
  if (buffer == state_.streamBuffer && offset == state_.streamOffset && stride == state_.streamStride) return D3D_OK;
  if (buffer) buffer->AddRef();
  if (state_.streamBuffer) state_.streamBuffer->Release();
  state_.streamBuffer = buffer;
  state_.streamOffset = offset;
  state_.streamStride = stride;
  return D3D_OK;
}

HRESULT GlDevice::readBack(std::vector<uint32_t>& pixels, UINT& width, UINT& height) {
  makeCurrent();
  flushBatch();
  width = params_.BackBufferWidth;
  height = params_.BackBufferHeight;
  pixels.assign(size_t(width) * height, 0);
  readPixels(profile_, GLsizei(width), GLsizei(height), pixels.data());
  if (onscreen_) {
    // The window's rows run bottom-up.
    for (UINT y = 0; y < height / 2; ++y)
      std::swap_ranges(pixels.begin() + ptrdiff_t(y * width), pixels.begin() + ptrdiff_t((y + 1) * width),
                       pixels.begin() + ptrdiff_t((height - 1 - y) * width));
  }
  return glGetError() == GL_NO_ERROR ? D3D_OK : E_FAIL;
}

HRESULT readBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& pixels, UINT& width,
                       UINT& height) {
  if (!device) return D3DERR_INVALIDCALL;
  return asGlDevice(device)->readBack(pixels, width, height);
}

uint64_t presentCount(IDirect3DDevice9* device) { return device ? asGlDevice(device)->presents() : 0; }

void finishDevice(IDirect3DDevice9* device) {
  if (!device) return;
  asGlDevice(device)->flushBatch();
  asGlDevice(device)->makeCurrent();
  glFinish();
}

void setDrawMerging(IDirect3DDevice9* device, bool merge) {
  if (device) asGlDevice(device)->setMerging(merge);
}

bool drawsIntoWindow(IDirect3DDevice9* device) { return device && asGlDevice(device)->onscreen(); }

GlProfileTraits glProfileTraits(IDirect3DDevice9* device) {
  if (!device) return {};
  const GlProfile& p = asGlDevice(device)->profile();
  return {p.name, p.clipControl, p.fillModes, p.borderAddressing};
}

DrawCounts drawCounts(IDirect3DDevice9* device) {
  return device ? asGlDevice(device)->drawCounts() : DrawCounts{};
}

}  // namespace kestra
