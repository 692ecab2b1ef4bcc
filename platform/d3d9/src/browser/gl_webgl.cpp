// The GL profile in the browser: OpenGL ES 3.0 as WebGL 2 gives it (gl_profile.h). Its one
// difference from ES on a driver is that WebGL maps no buffer: a kept picture is copied out of
// the pixel pack buffer instead (getBufferSubData).
#include <GLES3/gl3.h>

#include <vector>

#include "../gl_profile.h"

extern "C" void glGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data);  // emscripten's WebGL 2

namespace kestra {
namespace {

std::vector<unsigned char>& packCopy() {
  static std::vector<unsigned char> copy;
  return copy;
}

const void* copyPackBuffer(size_t bytes) {
  packCopy().resize(bytes);
  glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), packCopy().data());
  return glGetError() == GL_NO_ERROR ? packCopy().data() : nullptr;
}

void keepPackCopy() {}  // reused by the next picture

}  // namespace

GlProfile chooseGlProfile() {
  GlProfile webgl = esProfile();
  webgl.name = "WebGL 2";
  webgl.cheapStateQueries = false;
  webgl.mapPackBuffer = copyPackBuffer;
  webgl.unmapPackBuffer = keepPackCopy;
  return webgl;
}

}  // namespace kestra

// The mapping the other profiles read a kept picture with: WebGL has none (emscripten leaves it
// undefined), and this profile never calls it.
extern "C" void* glMapBufferRange(GLenum, GLintptr, GLsizeiptr, GLbitfield) { return nullptr; }
extern "C" GLboolean glUnmapBuffer(GLenum) { return GL_FALSE; }
