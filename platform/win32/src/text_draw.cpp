// Lines of text drawn with FreeType, as GDI's TextOut draws them: no kerning, glyphs advanced by
// whole pixels, bold made by overstriking when the face has no bold weight.
#include "kestra/text_draw.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>

#include "kestra/font_lookup.h"

namespace kestra {
namespace {

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return lib;
}

// GDI's cell height of a scalable face is its Windows ascent plus descent in font units.
int cellUnits(FT_Face face) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) return os2->usWinAscent + os2->usWinDescent;
  return std::max(1, face->ascender - face->descender);
}

class FreeTypeFont : public TextFont {
 public:
  FreeTypeFont(FT_Face face, std::string family, bool strike, bool syntheticBold)
      : face_(face), family_(std::move(family)), strike_(strike), syntheticBold_(syntheticBold) {
    ascent_ = int((face_->size->metrics.ascender + 63) >> 6);
    lineHeight_ = ascent_ + int((-face_->size->metrics.descender + 63) >> 6);
  }
  ~FreeTypeFont() override { FT_Done_Face(face_); }

  int ascent() const override { return ascent_; }
  int lineHeight() const override { return lineHeight_; }
  const std::string& family() const override { return family_; }

  int width(const std::string& utf8) const override {
    FT_Pos pen = 0;
    for (char32_t c : utf8CodePoints(utf8)) pen += advance(c);
    return int((pen + 63) >> 6);
  }

  // Measured once per code point: a long message box measures each character of its text.
  long advance(char32_t c) const override {
    auto known = advances_.find(c);
    if (known != advances_.end()) return known->second;
    FT_Pos a = 0;
    if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT) == 0) a = loadedAdvance();
    advances_.emplace(c, a);
    return a;
  }

  SDL_Surface* render(const std::string& utf8, SDL_Color colour) const override {
    int w = width(utf8);
    if (w <= 0) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, lineHeight_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    const Uint32 rgb = (Uint32(colour.r) << 16) | (Uint32(colour.g) << 8) | colour.b;
    for (int y = 0; y < surface->h; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
      std::fill(row, row + surface->w, rgb);
    }
    layout(utf8, [&](const FT_Bitmap& bitmap, int left, int top) {
      for (unsigned gy = 0; gy < bitmap.rows; ++gy) {
        int y = top + int(gy);
        if (y < 0 || y >= surface->h) continue;
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        const unsigned char* src = bitmap.buffer + gy * bitmap.pitch;
        for (unsigned gx = 0; gx < bitmap.width; ++gx) {
          int x = left + int(gx);
          if (x < 0 || x >= surface->w) continue;
          Uint32 coverage = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((src[gx >> 3] >> (7 - (gx & 7))) & 1) * 255
                                                                      : src[gx];
          Uint32 alpha = std::max(row[x] >> 24, coverage * colour.a / 255);
          row[x] = (alpha << 24) | rgb;
        }
      }
    });
    SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_BLEND);
    return surface;
  }

 private:
  // The advance of the glyph just loaded, emboldened as it is drawn: a bold made by
  // overstriking is one pixel wider.
  FT_Pos loadedAdvance() const {
    FT_GlyphSlot slot = face_->glyph;
    if (syntheticBold_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
    const bool overstrike = syntheticBold_ && slot->format == FT_GLYPH_FORMAT_BITMAP;
    return (strike_ ? (slot->advance.x + 32) & ~63 : slot->advance.x) + (overstrike ? 64 : 0);
  }

  // Walks the glyphs of the line, giving each rendered bitmap and its top-left corner on the
  // line; a glyph that cannot be drawn still takes its advance.
  void layout(const std::string& utf8, const std::function<void(const FT_Bitmap&, int, int)>& draw) const {
    FT_Pos pen = 0;  // 26.6
    for (char32_t c : utf8CodePoints(utf8)) {
      if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT) != 0) continue;
      FT_GlyphSlot slot = face_->glyph;
      const FT_Pos advance = loadedAdvance();
      const bool drawn = slot->format == FT_GLYPH_FORMAT_BITMAP || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
      if (drawn) {
        const int x = int((pen + 32) >> 6) + slot->bitmap_left;
        const int y = ascent_ - slot->bitmap_top;
        draw(slot->bitmap, x, y);
        // GDI's bold for a face without a bold weight: the glyph again one pixel to the right.
        if (syntheticBold_ && slot->format == FT_GLYPH_FORMAT_BITMAP) draw(slot->bitmap, x + 1, y);
      }
      pen += advance;
    }
  }

  FT_Face face_;
  std::string family_;
  bool strike_;
  bool syntheticBold_;
  int ascent_ = 0;
  int lineHeight_ = 0;
  mutable std::unordered_map<char32_t, FT_Pos> advances_;
};

// Selects the strike of a bitmap face for that height; false when it has none. A positive height
// is the cell height; a negative one the characters' height, which for these faces (as for the
// platform's raster fonts they come from) is the strike's ascent: "MS Sans Serif" at -11 is the
// 13-pixel strike.
bool selectStrike(FT_Face face, int height) {
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    if (height > 0 && face->available_sizes[i].height != height) continue;
    if (FT_Select_Size(face, i) != 0) continue;
    if (height > 0 || (face->size->metrics.ascender + 32) >> 6 == -height) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<TextFont> TextFont::open(const TextStyle& style) {
  if (!library() || style.height == 0) return nullptr;
  const int weight = style.bold ? 700 : 400;
  std::optional<FontFile> file = findFont(style.face, weight, style.language);
  for (int attempt = 0; file && attempt < 2; ++attempt) {
    FT_Face face = nullptr;
    if (FT_New_Face(library(), file->path.c_str(), file->index, &face) != 0) return nullptr;
    if (!file->scalable || !FT_IS_SCALABLE(face)) {
      if (selectStrike(face, style.height))
        return std::make_unique<FreeTypeFont>(face, file->family, true, file->syntheticBold);
      FT_Done_Face(face);
      file = findFont("", weight, style.language);
      continue;
    }
    FT_UInt em = style.height < 0 ? FT_UInt(-style.height)
                                  : FT_UInt(std::max<long>(1, long(style.height) * face->units_per_EM / cellUnits(face)));
    if (FT_Set_Pixel_Sizes(face, 0, em) != 0) {
      FT_Done_Face(face);
      return nullptr;
    }
    return std::make_unique<FreeTypeFont>(face, file->family, false, file->syntheticBold);
  }
  return nullptr;
}

std::u32string utf8CodePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = utf8[i];
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
    bool ok = extra >= 0 && i + extra < utf8.size();
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char cont = utf8[i + k];
      if ((cont & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cont & 0x3F);
    }
    if (!ok) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += c;
    i += extra + 1;
  }
  return out;
}

}  // namespace kestra
