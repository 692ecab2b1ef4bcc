// The two GL profiles the device draws with: desktop OpenGL 3.3 core, and OpenGL ES 3.0 (what
// WebGL 2 is). The device is written against the desktop profile; what ES does differently is a
// table of values and small functions here, chosen once when a device is made, and every other
// file calls through it rather than asking which profile it is on.
//
// Texels and pixels cross the device's boundary as Direct3D's A8R8G8B8 words (0xAARRGGBB); the
// desktop profile hands GL those words as they are (BGRA, UNSIGNED_INT_8_8_8_8_REV), ES knows
// RGBA bytes only and converts where pixels are uploaded or read.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>

namespace kestra {

struct GlProfile {
  const char* name;  // for messages: "OpenGL 3.3 core", "OpenGL ES 3.0"
  int major, minor;
  int sdlProfileMask;  // SDL_GL_CONTEXT_PROFILE_CORE or _ES
  // The first line of every shader, with the default precisions ES needs.
  const char* shaderPreamble;
  // The vertex shader's statement that writes gl_Position from the processed vertex
  // (inPosition, Direct3D's clip space): as it is where clip control gives Direct3D's 0..1
  // depth, with depth moved to GL's -1..1 where it does not.
  const char* positionOut;
  // The default framebuffer's back buffer as glGetFramebufferAttachmentParameteriv names it.
  GLenum backBuffer;

  // What the driver gives beyond the profile's core, found when the context is made.
  bool clipControl = false;  // the clip origin can be chosen; without it the device draws off-screen
  bool fillModes = false;    // D3DFILL_WIREFRAME and D3DFILL_POINT are drawn as such
  bool borderAddressing = false;  // D3DTADDRESS_BORDER samples the border colour
  // Reading GL's state back is cheap (a driver in the process); in WebGL each query waits for
  // the browser's GPU process, half a millisecond or more.
  bool cheapStateQueries = true;

  // Checks the context just made: false, with the one line to say on the error stream, when
  // the device cannot draw with it. Sets the driver's extensions above.
  bool (*accept)(GlProfile& self, const char** missing);
  // State set once on a new context.
  void (*initContext)();
  // Direct3D's 0..1 depth and, in the window's buffer, the upper-left origin (origin is
  // GL_UPPER_LEFT or GL_LOWER_LEFT). Only called when clipControl is true.
  void (*setClipOrigin)(GLenum origin);
  // glPolygonMode of both faces where the profile has fill modes, nothing elsewhere; and the
  // mode drawn with now (GL_FILL where there are none).
  void (*setFillMode)(GLenum mode);
  GLenum (*fillMode)();
  void (*clearDepth)(float depth);
  void (*depthRange)(float nearZ, float farZ);
  // The wrap mode of D3DTADDRESS_BORDER: GL_CLAMP_TO_BORDER, or GL_CLAMP_TO_EDGE where the
  // profile has no border (reported by the state check).
  GLenum borderWrap;

  // Level `level` of the bound 2D texture from A8R8G8B8 texels (null: undefined contents);
  // an opaque (X8R8G8B8) texture reads alpha as 1 whatever its texels hold: the desktop
  // profile swizzles the bound texture's alpha, ES writes alpha 1 into the texels.
  void (*texImage)(GLint level, GLsizei width, GLsizei height, const uint32_t* texels, bool opaque);
  // Rows [y, y + height) of level 0 of the bound texture from A8R8G8B8 texels.
  void (*texSubImage)(GLint y, GLsizei width, GLsizei height, const uint32_t* texels);
  // The alpha swizzle of the bound texture (what the rasteriser's code depends on): GL_ALPHA
  // always in ES, which never swizzles.
  GLint (*alphaSwizzle)();
  // The format and type that glTexImage2D, glTexSubImage2D and glReadPixels use.
  GLenum pixelFormat, pixelType;
  // count pixels as glReadPixels wrote them in the profile's format to A8R8G8B8 words, in place
  // or not.
  void (*toArgb)(const uint32_t* read, uint32_t* argb, size_t count);
  // Level `level` (width x height) of texture `name` into A8R8G8B8 words; the read framebuffer
  // binding and the texture binding of the active unit change.
  void (*readTexture)(GLuint name, GLint level, GLsizei width, GLsizei height, uint32_t* argb);
  // The first `bytes` of the bound pixel pack buffer for reading, until unmapPackBuffer (null
  // when they cannot be had). WebGL maps no buffer: it copies them out.
  const void* (*mapPackBuffer)(size_t bytes);
  void (*unmapPackBuffer)();
};

// The profile the layer's setting names (settings::glProfile), a copy of its own for a new
// device whose accept() fills in what the driver has (gl_profile_choice.cpp; in the browser,
// browser/gl_webgl.cpp).
GlProfile chooseGlProfile();

// The two profiles, for the choice.
GlProfile desktopProfile();
GlProfile esProfile();

// Reads width x height pixels of the read framebuffer at (0, 0) into A8R8G8B8 words.
void readPixels(const GlProfile& profile, GLsizei width, GLsizei height, uint32_t* argb);

}  // namespace kestra
