// Layer-only: drawing a line of text as GDI draws it with a font of a face name, height and
// weight, for the launcher's toolkit, the message boxes and the picture generator.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

namespace kestra {

struct TextStyle {
  std::string face;       // "MS Sans Serif", ...; empty: the system's sans face
  int height = -11;       // GDI's: negative, the characters' em height in pixels; positive, the cell height
  bool bold = false;
  std::string language;   // e.g. "zh-cn" when the text needs that script's glyphs
};

class TextFont {
 public:
  // The face found through the font lookup. A bitmap face (MS Sans Serif) is used at its own
  // strikes only; a height without a strike takes the system's scalable sans face at that
  // height instead of blowing up a strike's pixels. Null when no usable face is installed.
  static std::unique_ptr<TextFont> open(const TextStyle& style);
  virtual ~TextFont() = default;

  virtual int ascent() const = 0;      // pixels from the top of a line to the baseline
  virtual int lineHeight() const = 0;  // pixels from one line's top to the next
  virtual int width(const std::string& utf8) const = 0;
  // A code point's advance in 1/64 pixel: a line's width is the sum of its advances rounded up.
  virtual long advance(char32_t c) const = 0;
  // The line in that colour on a transparent ARGB8888 surface of width(text) x lineHeight();
  // the caller frees it. Null for an empty line.
  virtual SDL_Surface* render(const std::string& utf8, SDL_Color colour) const = 0;
  // Whether the face file is the one asked for, for tests and diagnostics.
  virtual const std::string& family() const = 0;
};

// The Unicode code points of UTF-8 text; a broken sequence gives U+FFFD.
std::u32string utf8CodePoints(const std::string& utf8);

}  // namespace kestra
