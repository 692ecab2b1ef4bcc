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
  uint64_t drawing() override { return device_.takeDrawing(); }

 private:
  GlDevice& device_;
  bool copied_;
};

}  // namespace

void GlDevice::announcePicture() {
  hooks::Pictures& listener = hooks::pictures();
  // The still screen needs the last picture, and the window's own back buffer is gone after
  // the swap: a copy of it stays in a GL buffer. Copying there is the driver's business and
  // cheap (about a tenth of a millisecond with the software renderer, where a read-back into
  // our memory and a texture copy from the window each took far longer); only a still screen
  // or a listener that reads the picture maps it.
  const bool keep = listener.copiesPictures();
  if (keep) copyPicture();
  Presented picture(*this, keep);
  listener.presented(picture);
}

uint64_t GlDevice::takeDrawing() {
  const uint64_t digest = digestingDraws_ ? drawDigest_.take() : 0;
  // Recording or playing starts before the device is made and ends after it goes: asked at
  // each picture, the next frame's draws are digested from their first.
  digestingDraws_ = hooks::pictures().comparesPictures();
  return digest;
}

void GlDevice::copyPicture() {
  const GLsizei w = GLsizei(params_.BackBufferWidth), h = GLsizei(params_.BackBufferHeight);
  if (!keptBuffer_) {
    glGenBuffers(1, &keptBuffer_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, keptBuffer_);
    glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(w) * h * 4, nullptr, GL_STREAM_READ);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, keptBuffer_);
  glReadPixels(0, 0, w, h, profile_.pixelFormat, profile_.pixelType, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  keptBottomUp_ = onscreen_;  // the window's rows run bottom-up
  // Every picture is kept: where asking GL for its error waits for another process (WebGL), the
  // copy is taken as made (a failed one reads back as nothing when it is mapped).
  pictureKept_ = !profile_.cheapStateQueries || glGetError() == GL_NO_ERROR;
}

const uint32_t* GlDevice::mapKeptPicture() {
  if (!pictureKept_) return nullptr;
  const size_t w = params_.BackBufferWidth, h = params_.BackBufferHeight;
  makeCurrent();
  glBindBuffer(GL_PIXEL_PACK_BUFFER, keptBuffer_);
  const auto* kept = static_cast<const uint32_t*>(profile_.mapPackBuffer(w * h * 4));
  if (!kept) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return kept;
}

const uint32_t* GlDevice::keptRow(const uint32_t* kept, size_t y) const {
  const size_t w = params_.BackBufferWidth, h = params_.BackBufferHeight;
  return kept + (keptBottomUp_ ? h - 1 - y : y) * w;
}

void GlDevice::unmapKeptPicture() {
  profile_.unmapPackBuffer();
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

bool GlDevice::keptPicture(std::vector<uint32_t>& pixels) {
  const uint32_t* kept = mapKeptPicture();
  if (!kept) return false;
  const size_t w = params_.BackBufferWidth, h = params_.BackBufferHeight;
  pixels.resize(w * h);
  for (size_t y = 0; y < h; ++y) profile_.toArgb(keptRow(kept, y), pixels.data() + y * w, w);
  unmapKeptPicture();
  return true;
}

namespace {

// Rows dimmed and uploaded at a time: the still screen never holds a whole picture of its own
// besides the kept one and the texture.
constexpr int kStillBandRows = 32;

// The word in white on a transparent surface; null without a usable face.
SDL_Surface* renderWord(const char* word) {
  static std::unique_ptr<TextFont> font = TextFont::open(TextStyle{"Tahoma", -72, true, ""});
  return font ? font->render(word, SDL_Color{255, 255, 255, 255}) : nullptr;
}

// Rows [top, top + rows) of the still screen, band[0] being the first: the picture at half its
// brightness, with the part of the word (if any) that falls on them over it.
void drawBand(uint32_t* band, int width, int height, int top, int rows, const SDL_Surface* text) {
  for (size_t i = 0; i < size_t(width) * size_t(rows); ++i) band[i] = 0xFF000000u | ((band[i] >> 1) & 0x007F7F7Fu);
  if (!text) return;
  const int x0 = (width - text->w) / 2, y0 = (height - text->h) / 2;
  for (int y = std::max(std::max(0, -y0), top - y0); y < text->h && y0 + y < std::min(height, top + rows); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(text->pixels) + y * text->pitch);
    for (int x = std::max(0, -x0); x < text->w && x0 + x < width; ++x) {
      const uint32_t a = row[x] >> 24;
      uint32_t& d = band[size_t(y0 + y - top) * size_t(width) + size_t(x0 + x)];
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (d >> shift) & 0xFF;
        out |= ((c * (255 - a) + 255 * a) / 255) << shift;
      }
      d = out;
    }
  }
}

}  // namespace

void GlDevice::showStill(const char* word) {
  // A program that ends hides or destroys its window, which loses the focus with it: a window
  // not on the screen has no still screen to show (it comes back with the window's exposure).
  if (!IsWindowVisible(windowHandle_)) return;
  const GLsizei w = GLsizei(params_.BackBufferWidth), h = GLsizei(params_.BackBufferHeight);
  const uint32_t* kept = mapKeptPicture();
  if (!kept) return;
  SDL_Surface* text = renderWord(word);
  GLint boundTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
  if (!stillTexture_) stillFramebuffer_ = makeColourFramebuffer(profile_, w, h, stillTexture_);
  glBindTexture(GL_TEXTURE_2D, stillTexture_);
  std::vector<uint32_t> band(size_t(w) * size_t(std::min<GLsizei>(h, kStillBandRows)));
  for (GLsizei top = 0; top < h; top += kStillBandRows) {
    const GLsizei rows = std::min<GLsizei>(kStillBandRows, h - top);
    for (GLsizei y = 0; y < rows; ++y)
      profile_.toArgb(keptRow(kept, size_t(top + y)), band.data() + ptrdiff_t(y) * w, size_t(w));
    drawBand(band.data(), w, h, top, rows, text);
    profile_.texSubImage(top, w, rows, band.data());
  }
  unmapKeptPicture();
  if (text) SDL_FreeSurface(text);
  glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
  presentFrom(stillFramebuffer_);
  SDL_GL_SwapWindow(window_);
  glBindFramebuffer(GL_FRAMEBUFFER, onscreen_ ? 0 : framebuffer_);
}

void GlDevice::stillScreen(void* self, const char* word) { static_cast<GlDevice*>(self)->showStill(word); }

}  // namespace kestra
