// The GDI back end of the canvas, images, labels and pictures.
#include <algorithm>
#include <cstring>
#include <string>

#include "ExtCtrls.hpp"
#include "StdCtrls.hpp"
#include "canvas.h"

std::wstring wideText(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(std::max(n, 0)), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], n);
  return wide;
}

TCanvas::TCanvas(int w, int h) : width(w), height(h) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  bitmap_ = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (!bitmap_) return;
  previous_ = SelectObject(dc, bitmap_);
  pixels = static_cast<uint32_t*>(bits);
  clip = RECT{0, 0, w, h};
}

TCanvas::~TCanvas() {
  if (previous_) SelectObject(dc, previous_);
  if (bitmap_) DeleteObject(bitmap_);
  if (dc) DeleteDC(dc);
}

void TCanvas::fill(const RECT& r, uint32_t rgb) {
  GdiFlush();  // GDI's drawing so far lands in the pixels before they are written directly
  RECT part;
  if (!IntersectRect(&part, &r, &clip)) return;
  for (LONG y = part.top; y < part.bottom; ++y) std::fill(pixels + y * width + part.left, pixels + y * width + part.right, rgb);
}

// Picture pixels are copied by hand, not by a GDI blit: the transparent colour is decided per
// picture pixel before the stretch picks whole pixels, the same way on every GDI.
void TImage::Paint(TCanvas* canvas) {
  if (picture_.Empty() || Width() == 0 || Height() == 0) return;
  const int pw = picture_.Width(), ph = picture_.Height();
  const int w = Stretch ? Width() : std::min(pw, Width()), h = Stretch ? Height() : std::min(ph, Height());
  RECT drawn{Left(), Top(), Left() + w, Top() + h}, part;
  if (!IntersectRect(&part, &drawn, &canvas->clip)) return;
  GdiFlush();
  const uint32_t key = picture_.TransparentPixel();
  const std::vector<uint32_t>& source = picture_.Pixels();
  for (LONG y = part.top; y < part.bottom; ++y) {
    const int sy = Stretch ? int(int64_t(y - Top()) * ph / Height()) : int(y - Top());
    for (LONG x = part.left; x < part.right; ++x) {
      const int sx = Stretch ? int(int64_t(x - Left()) * pw / Width()) : int(x - Left());
      const uint32_t p = source[size_t(sy) * pw + sx];
      if (!Transparent || p != key) canvas->pixels[y * canvas->width + x] = p;
    }
  }
}

TLabel::TLabel(TComponent* owner) : TControl(owner) { placeAt(0, 0, 65, 17); }

TLabel::~TLabel() = default;

TFontResource* TLabel::fontResource() {
  if (fontStale()) {
    LOGFONTW lf{};
    lf.lfHeight = Font.Height;
    lf.lfWeight = (Font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    std::wstring face = wideText(Font.Name).substr(0, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    font_ = font ? std::make_unique<TFontResource>(font) : nullptr;
    fontOpened_ = Font;
  }
  return font_.get();
}

void TLabel::AdjustSize() {
  if (!autoSize_) return;
  TFontResource* f = fontResource();
  HDC dc = f ? CreateCompatibleDC(nullptr) : nullptr;
  if (!dc) return;
  HGDIOBJ previous = SelectObject(dc, f->font);
  std::wstring text = wideText(caption_);
  SIZE size{};
  TEXTMETRICW metrics{};
  if (GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size) && GetTextMetricsW(dc, &metrics))
    placeAt(Left(), Top(), size.cx, metrics.tmHeight);
  SelectObject(dc, previous);
  DeleteDC(dc);
}

void TLabel::Paint(TCanvas* canvas) {
  RECT bounds{Left(), Top(), Left() + Width(), Top() + Height()};
  if (!Transparent) canvas->fill(bounds, pixelOf(Color));
  TFontResource* f = fontResource();
  if (!f || caption_.empty()) return;
  std::wstring text = wideText(caption_);
  HGDIOBJ previous = SelectObject(canvas->dc, f->font);
  SetBkMode(canvas->dc, TRANSPARENT);
  SetTextColor(canvas->dc, COLORREF(ColorToRGB(Font.Color)));
  ExtTextOutW(canvas->dc, Left(), Top(), ETO_CLIPPED, &canvas->clip, text.c_str(), UINT(text.size()), nullptr);
  SelectObject(canvas->dc, previous);
}

// GDI reads the bitmap (any of its pixel formats) into a 32-bit one; the checks before make sure
// it reads only the bytes given.
bool TPicture::LoadFromMemory(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  BITMAPFILEHEADER file;
  BITMAPINFOHEADER header;
  if (!bytes || size < sizeof file + sizeof header) return false;
  std::memcpy(&file, bytes, sizeof file);
  std::memcpy(&header, bytes + sizeof file, sizeof header);
  if (file.bfType != 0x4D42 || file.bfOffBits >= size || file.bfOffBits < sizeof file + header.biSize ||
      header.biSize < sizeof header)
    return false;
  const long width = header.biWidth, height = header.biHeight < 0 ? -long(header.biHeight) : header.biHeight;
  const int bpp = header.biBitCount;
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768 || header.biPlanes != 1) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (header.biCompression != BI_RGB && header.biCompression != BI_BITFIELDS) return false;
  size_t colours = bpp <= 8 ? (header.biClrUsed ? header.biClrUsed : (1u << bpp)) : 0;
  if (colours > (1u << bpp)) return false;
  size_t masks = header.biCompression == BI_BITFIELDS && header.biSize == sizeof header ? 3 : 0;
  if (sizeof file + header.biSize + 4 * (colours + masks) > file.bfOffBits) return false;
  const size_t stride = (size_t(width) * bpp + 31) / 32 * 4;
  if (size - file.bfOffBits < stride * size_t(height)) return false;

  // The header and colour table copied to aligned memory, as GDI takes them.
  std::vector<uint32_t> info((file.bfOffBits - sizeof file + 3) / 4);
  std::memcpy(info.data(), bytes + sizeof file, file.bfOffBits - sizeof file);
  BITMAPINFO target{};
  target.bmiHeader.biSize = sizeof target.bmiHeader;
  target.bmiHeader.biWidth = width;
  target.bmiHeader.biHeight = -height;
  target.bmiHeader.biPlanes = 1;
  target.bmiHeader.biBitCount = 32;
  target.bmiHeader.biCompression = BI_RGB;
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = dc ? CreateDIBSection(dc, &target, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  bool read = bitmap && SetDIBits(dc, bitmap, 0, UINT(height), bytes + file.bfOffBits,
                                  reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS) == int(height);
  if (read) {
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    pixels_.assign(p, p + size_t(width) * size_t(height));
    for (uint32_t& v : pixels_) v &= 0xFFFFFF;
    width_ = int(width);
    height_ = int(height);
  }
  if (bitmap) DeleteObject(bitmap);
  if (dc) DeleteDC(dc);
  return read;
}
