// The desktop profile, and ES as its delta (see gl_profile.h).
#include "gl_profile.h"

#include <SDL.h>

#include <cstring>
#include <vector>

namespace kestra {
namespace {

// Direct3D's A8R8G8B8 word and GL's RGBA bytes differ in the places of red and blue (the words
// are little-endian on every machine the layer builds for, the browser's too); the swap is its
// own inverse.
uint32_t swapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }

// --- desktop OpenGL 3.3 core -----------------------------------------------------------------

bool desktopAccept(GlProfile& self, const char** missing) {
  // Direct3D's upper-left origin and 0..1 depth come from clip control (core in GL 4.5).
  if (!(epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"))) {
    *missing = "kestra: the OpenGL driver lacks GL_ARB_clip_control";
    return false;
  }
  self.clipControl = self.fillModes = self.borderAddressing = true;
  return true;
}

void desktopInit() { glEnable(GL_PROGRAM_POINT_SIZE); }
void desktopClipOrigin(GLenum origin) { glClipControl(origin, GL_ZERO_TO_ONE); }
void desktopSetFillMode(GLenum mode) { glPolygonMode(GL_FRONT_AND_BACK, mode); }
GLenum desktopFillMode() {
  GLint modes[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  return GLenum(modes[0]);
}
void desktopClearDepth(float depth) { glClearDepth(depth); }
void desktopDepthRange(float nearZ, float farZ) { glDepthRange(nearZ, farZ); }

void desktopTexImage(GLint level, GLsizei width, GLsizei height, const uint32_t* texels, bool opaque) {
  glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels);
  // X8R8G8B8 has no alpha: its texels read as opaque.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, opaque ? GL_ONE : GL_ALPHA);
}

void desktopTexSubImage(GLint y, GLsizei width, GLsizei height, const uint32_t* texels) {
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels);
}

GLint desktopAlphaSwizzle() {
  GLint swizzle = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, &swizzle);
  return swizzle;
}

void desktopToArgb(const uint32_t* read, uint32_t* argb, size_t count) {
  if (read != argb) std::memcpy(argb, read, count * sizeof *argb);
}

const void* mapPackBuffer(size_t bytes) {
  return glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT);
}
void unmapPackBuffer() { glUnmapBuffer(GL_PIXEL_PACK_BUFFER); }

void desktopReadTexture(GLuint name, GLint level, GLsizei, GLsizei, uint32_t* argb) {
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
}

const GlProfile kDesktop = {
    .name = "OpenGL 3.3 core",
    .major = 3,
    .minor = 3,
    .sdlProfileMask = SDL_GL_CONTEXT_PROFILE_CORE,
    .shaderPreamble = "#version 330 core\n",
    .positionOut = "gl_Position = inPosition;",
    .backBuffer = GL_BACK_LEFT,
    .accept = desktopAccept,
    .initContext = desktopInit,
    .setClipOrigin = desktopClipOrigin,
    .setFillMode = desktopSetFillMode,
    .fillMode = desktopFillMode,
    .clearDepth = desktopClearDepth,
    .depthRange = desktopDepthRange,
    .borderWrap = GL_CLAMP_TO_BORDER,
    .texImage = desktopTexImage,
    .texSubImage = desktopTexSubImage,
    .alphaSwizzle = desktopAlphaSwizzle,
    .pixelFormat = GL_BGRA,
    .pixelType = GL_UNSIGNED_INT_8_8_8_8_REV,
    .toArgb = desktopToArgb,
    .readTexture = desktopReadTexture,
    .mapPackBuffer = mapPackBuffer,
    .unmapPackBuffer = unmapPackBuffer,
};

// --- OpenGL ES 3.0: what differs -------------------------------------------------------------

// Where the driver has no clip control, the device draws off-screen only (whose rows run
// top-down, as GL's own lower-left origin gives them) and the vertex shader moves Direct3D's
// 0..1 depth to GL's -1..1: clipping (-w <= 2z - w <= w) and the depth written ((2z/w - 1 + 1)
// / 2) are Direct3D's. Only the window's own buffer needs the upper-left origin.
const char* const kDepthRemapped = "gl_Position = vec4(inPosition.xy, 2.0 * inPosition.z - inPosition.w, inPosition.w);";

void esClipOrigin(GLenum origin) { glClipControlEXT(origin, GL_ZERO_TO_ONE_EXT); }
void esInit() {}  // a vertex shader's gl_PointSize is always on
void noFillMode(GLenum) {}
GLenum fillOnly() { return GL_FILL; }
void nvSetFillMode(GLenum mode) { glPolygonModeNV(GL_FRONT_AND_BACK, mode); }
GLenum nvFillMode() {
  GLint mode = GL_FILL;
  glGetIntegerv(GL_POLYGON_MODE_NV, &mode);
  return GLenum(mode);
}
void esClearDepth(float depth) { glClearDepthf(depth); }
void esDepthRange(float nearZ, float farZ) { glDepthRangef(nearZ, farZ); }

bool esAccept(GlProfile& self, const char** missing) {
  if (epoxy_is_desktop_gl() || epoxy_gl_version() < 30) {
    *missing = "kestra: the driver gave no OpenGL ES 3.0 context";
    return false;
  }
  self.clipControl = epoxy_has_gl_extension("GL_EXT_clip_control");
  if (!self.clipControl) self.positionOut = kDepthRemapped;
  self.fillModes = epoxy_has_gl_extension("GL_NV_polygon_mode");
  if (self.fillModes) {
    self.setFillMode = nvSetFillMode;
    self.fillMode = nvFillMode;
  }
  self.borderAddressing =
      epoxy_has_gl_extension("GL_EXT_texture_border_clamp") || epoxy_has_gl_extension("GL_OES_texture_border_clamp");
  if (self.borderAddressing) self.borderWrap = GL_CLAMP_TO_BORDER_EXT;
  return true;
}

// The RGBA bytes of count A8R8G8B8 texels, in a buffer reused by the next call; alpha 255 for
// an opaque texture (WebGL has no texture swizzle to give it).
const uint32_t* rgbaBytes(const uint32_t* texels, size_t count, bool opaque) {
  static std::vector<uint32_t> bytes;
  bytes.resize(count);
  const uint32_t alpha = opaque ? 0xFF000000u : 0;
  for (size_t i = 0; i < count; ++i) bytes[i] = swapRedBlue(texels[i]) | alpha;
  return bytes.data();
}

void esTexImage(GLint level, GLsizei width, GLsizei height, const uint32_t* texels, bool opaque) {
  const uint32_t* rgba = texels ? rgbaBytes(texels, size_t(width) * size_t(height), opaque) : nullptr;
  glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void esTexSubImage(GLint y, GLsizei width, GLsizei height, const uint32_t* texels) {
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                  rgbaBytes(texels, size_t(width) * size_t(height), false));
}

// The profile never swizzles: an opaque texture's alpha is in its texels.
GLint esAlphaSwizzle() { return GL_ALPHA; }

void esToArgb(const uint32_t* read, uint32_t* argb, size_t count) {
  for (size_t i = 0; i < count; ++i) argb[i] = swapRedBlue(read[i]);
}

// ES cannot read a texture itself: the level is read through a framebuffer of its own.
void esReadTexture(GLuint name, GLint level, GLsizei width, GLsizei height, uint32_t* argb) {
  GLint bound = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, argb);
  esToArgb(argb, argb, size_t(width) * size_t(height));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(bound));
  glDeleteFramebuffers(1, &framebuffer);
}

}  // namespace

GlProfile desktopProfile() { return kDesktop; }

GlProfile esProfile() {
  GlProfile es = kDesktop;
  es.name = "OpenGL ES 3.0";
  es.major = 3;
  es.minor = 0;
  es.sdlProfileMask = SDL_GL_CONTEXT_PROFILE_ES;
  // GLSL ES has no default precision for floats in fragment shaders; the uniforms both stages
  // declare must agree, so both say the same.
  es.shaderPreamble = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
  es.backBuffer = GL_BACK;
  es.accept = esAccept;
  es.initContext = esInit;
  es.setClipOrigin = esClipOrigin;
  es.setFillMode = noFillMode;
  es.fillMode = fillOnly;
  es.clearDepth = esClearDepth;
  es.depthRange = esDepthRange;
  es.borderWrap = GL_CLAMP_TO_EDGE;
  es.texImage = esTexImage;
  es.texSubImage = esTexSubImage;
  es.alphaSwizzle = esAlphaSwizzle;
  es.pixelFormat = GL_RGBA;
  es.pixelType = GL_UNSIGNED_BYTE;
  es.toArgb = esToArgb;
  es.readTexture = esReadTexture;
  return es;
}

void readPixels(const GlProfile& profile, GLsizei width, GLsizei height, uint32_t* argb) {
  glReadPixels(0, 0, width, height, profile.pixelFormat, profile.pixelType, argb);
  profile.toArgb(argb, argb, size_t(width) * size_t(height));
}

}  // namespace kestra
