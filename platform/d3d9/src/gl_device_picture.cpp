// The presented picture beyond the screen: handed to whoever listens (a replay digests some of
// them), and the still screen, which shows the last picture dimmed with a word over it.
#include <kestra/hooks.h>
#include <kestra/text_draw.h>

#include <algorithm>

#include "gl_device.h"

namespace kestra {
namespace {

// The picture being presented, copied out of the back buffer only when it is read.
class Presented final : public hooks::Picture {
 public:
  Presented(GlDevice& device, bool copied) : device_(device), copied_(copied) {}
  bool pixels(std::vector<uint32_t>& out) override {
    if (!copied_) device_.copyPicture();
    copied_ = true;
    return device_.keptPicture(out);
  }

 private:
  GlDevice& device_;
  bool copied_;
};

}  // namespace

void GlDevice::announcePicture() {
  hooks::Listener& listener = hooks::listener();
  // The still screen needs the last picture, and the window's own back buffer is gone after
  // the swap: a copy of it stays in a GL buffer. Copying there is the driver's business and
  // cheap (about a tenth of a millisecond with the software renderer, where a read-back into
  // our memory and a texture copy from the window each took far longer); only a still screen
  // or a listener that reads the picture maps it.
  const bool keep = listener.keepsPictures();
  if (keep) copyPicture();
  Presented picture(*this, keep);
  listener.presented(picture);
}

void GlDevice::copyPicture() {
  const GLsizei w = GLsizei(params_.BackBufferWidth), h = GLsizei(params_.BackBufferHeight);
  if (!keptBuffer_) {
    glGenBuffers(1, &keptBuffer_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, keptBuffer_);
    glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(w) * h * 4, nullptr, GL_STREAM_READ);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, keptBuffer_);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  keptBottomUp_ = onscreen_;  // the window's rows run bottom-up
  pictureKept_ = glGetError() == GL_NO_ERROR;
}

bool GlDevice::keptPicture(std::vector<uint32_t>& pixels) {
  if (!pictureKept_) return false;
  const size_t w = params_.BackBufferWidth, h = params_.BackBufferHeight;
  makeCurrent();
  glBindBuffer(GL_PIXEL_PACK_BUFFER, keptBuffer_);
  const auto* kept = static_cast<const uint32_t*>(
      glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(w * h * 4), GL_MAP_READ_BIT));
  if (kept) {
    pixels.resize(w * h);
    for (size_t y = 0; y < h; ++y)
      std::copy_n(kept + (keptBottomUp_ ? h - 1 - y : y) * w, w, pixels.begin() + ptrdiff_t(y * w));
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return kept != nullptr;
}

namespace {

// The word in white, centred on the picture, over the picture at half its brightness.
void drawWord(std::vector<uint32_t>& pixels, int width, int height, const char* word) {
  for (uint32_t& p : pixels) p = 0xFF000000u | ((p >> 1) & 0x007F7F7Fu);
  static std::unique_ptr<TextFont> font = TextFont::open(TextStyle{"Tahoma", -72, true, ""});
  if (!font) return;
  SDL_Surface* text = font->render(word, SDL_Color{255, 255, 255, 255});
  if (!text) return;
  const int x0 = (width - text->w) / 2, y0 = (height - text->h) / 2;
  for (int y = std::max(0, -y0); y < text->h && y0 + y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(text->pixels) + y * text->pitch);
    for (int x = std::max(0, -x0); x < text->w && x0 + x < width; ++x) {
      const uint32_t a = row[x] >> 24;
      uint32_t& d = pixels[size_t(y0 + y) * size_t(width) + size_t(x0 + x)];
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (d >> shift) & 0xFF;
        out |= ((c * (255 - a) + 255 * a) / 255) << shift;
      }
      d = out;
    }
  }
  SDL_FreeSurface(text);
}

}  // namespace

void GlDevice::showStill(const char* word) {
  const GLsizei w = GLsizei(params_.BackBufferWidth), h = GLsizei(params_.BackBufferHeight);
  std::vector<uint32_t> pixels;
  if (!keptPicture(pixels)) return;
  drawWord(pixels, w, h, word);
  GLint boundTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
  if (!stillTexture_) stillFramebuffer_ = makeColourFramebuffer(w, h, stillTexture_);
  glBindTexture(GL_TEXTURE_2D, stillTexture_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
  glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
  presentFrom(stillFramebuffer_);
  SDL_GL_SwapWindow(window_);
  glBindFramebuffer(GL_FRAMEBUFFER, onscreen_ ? 0 : framebuffer_);
}

void GlDevice::stillScreen(void* self, const char* word) { static_cast<GlDevice*>(self)->showStill(word); }

}  // namespace kestra
