// The GL the device includes, in the browser: emscripten's OpenGL ES 3.0 (WebGL 2) headers, and
// the few questions the device asks libepoxy answered by the page's WebGL context
// (library_kestra.js). The desktop profile's calls are declared and do nothing: the browser
// never chooses that profile (d3d9/src/browser/gl_webgl.cpp), but the ES profile is written as
// its delta.
#pragma once

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#ifdef __cplusplus
extern "C" {
#endif

// library_kestra.js
int kestra_webgl_has_extension(const char* name);  // "GL_EXT_clip_control": the WebGL extension, enabled
void kestra_webgl_clip_control(GLenum origin, GLenum depth);

#ifdef __cplusplus
}
#endif

static inline bool epoxy_has_gl_extension(const char* name) { return kestra_webgl_has_extension(name) != 0; }
static inline int epoxy_gl_version() { return 30; }
static inline bool epoxy_is_desktop_gl() { return false; }

// EXT_clip_control, which emscripten's GL does not know yet.
#ifndef GL_LOWER_LEFT_EXT
#define GL_LOWER_LEFT_EXT 0x8CA1
#define GL_UPPER_LEFT_EXT 0x8CA2
#define GL_NEGATIVE_ONE_TO_ONE_EXT 0x935E
#define GL_ZERO_TO_ONE_EXT 0x935F
#endif
static inline void glClipControlEXT(GLenum origin, GLenum depth) { kestra_webgl_clip_control(origin, depth); }

// NV_polygon_mode is never reported (WebGL's polygon mode draws no points): its call is unused.
#ifndef GL_POLYGON_MODE_NV
#define GL_POLYGON_MODE_NV 0x0B40
#endif
static inline void glPolygonModeNV(GLenum, GLenum) {}

// Desktop OpenGL only, for the desktop profile's code (never run here).
#define GL_BGRA 0x80E1
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#define GL_CLAMP_TO_BORDER 0x812D
#define GL_PROGRAM_POINT_SIZE 0x8642
#define GL_BACK_LEFT 0x0402
#define GL_POINT 0x1B00
#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#define GL_POLYGON_MODE 0x0B40
#define GL_LOWER_LEFT GL_LOWER_LEFT_EXT
#define GL_UPPER_LEFT GL_UPPER_LEFT_EXT
#define GL_ZERO_TO_ONE GL_ZERO_TO_ONE_EXT
static inline void glClipControl(GLenum, GLenum) {}
static inline void glPolygonMode(GLenum, GLenum) {}
static inline void glClearDepth(double) {}
static inline void glDepthRange(double, double) {}
static inline void glGetTexImage(GLenum, GLint, GLenum, GLenum, void*) {}
