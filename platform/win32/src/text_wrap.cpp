// Greedy line breaking over advances measured once per character.
#include "kestra/text_wrap.h"

#include "kestra/text_draw.h"

namespace kestra {
namespace {

// Breaks UTF-8 text into at most maxLines lines: wrapText decodes it and drops trailing line ends,
// then a Wrapper splits it at newlines and fills each line greedily. Finished lines gather in
// lines_, which run moves out at its end, so a Wrapper serves for one call.
constexpr char32_t kEllipsis = U'\u2026';

// Rounds a 26.6 sum up to whole pixels: 64 gives 1, 65 gives 2.
int pixels(long long pen) { return int((pen + 63) >> 6); }

// Encodes text[begin, end); U+2026 becomes E2 80 A6.
std::string toUtf8(const std::u32string& text, size_t begin, size_t end) {
  std::string out;
  for (size_t i = begin; i < end; ++i) {
    char32_t c = text[i];
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class Wrapper {
 public:
  Wrapper(const Advance& advance, int maxWidth, size_t maxLines)
      : advance_(advance), maxWidth_(maxWidth), maxLines_(maxLines) {}

  std::vector<std::string> run(const std::u32string& text) {
    text_ = &text;
    size_t start = 0;
    while (lines_.size() < maxLines_) {
      size_t end = text.find(U'\n', start);
      const bool lastParagraph = end == std::u32string::npos;
      if (lastParagraph) end = text.size();
      size_t trimmed = end > start && text[end - 1] == U'\r' ? end - 1 : end;
      if (!paragraph(start, trimmed, lastParagraph) || lastParagraph) break;
      start = end + 1;
    }
    return std::move(lines_);
  }

 private:
  // Breaks text[begin, end) into lines; false when the lines ran out before its end (the
  // last line then carries the ellipsis).
  bool paragraph(size_t begin, size_t end, bool lastParagraph) {
    const std::u32string& text = *text_;
    // An empty paragraph still passes once through the loop and gives an empty line.
    size_t i = begin;
    do {
      // The longest run from i that fits, and the last blank that ends a run that fits.
      long long pen = 0;
      size_t j = i, blank = std::u32string::npos;
      while (j < end) {
        // A blank at the line's start is no break point, as breaking there would give an empty
        // line.
        if (text[j] == U' ' && j > i) blank = j;
        long a = advance_(text[j]);
        // The first character is taken even when too wide; otherwise i would never move on.
        if (j > i && pixels(pen + a) > maxWidth_) break;
        pen += a;
        ++j;
      }
      const bool fitsToEnd = j == end;
      // On the last allowed line, text that fits is still cut if another paragraph follows.
      if (lines_.size() + 1 == maxLines_ && !(fitsToEnd && lastParagraph)) {
        lines_.push_back(cutLine(i, end));
        return false;
      }
      if (fitsToEnd) {
        lines_.push_back(toUtf8(text, i, end));
        return true;
      }
      // With 10-pixel characters and a width of 30, "abc de" gives "abc" and "de", the blank
      // dropped; "abcdef" splits after "abc".
      size_t stop = blank != std::u32string::npos ? blank : j;
      lines_.push_back(toUtf8(text, i, stop));
      i = blank != std::u32string::npos ? blank + 1 : j;
    } while (i < end);
    // Reached when the dropped blank was the paragraph's last character.
    return true;
  }

  // The last line: what fits from i together with the ellipsis, without its trailing blanks.
  std::string cutLine(size_t i, size_t end) {
    const std::u32string& text = *text_;
    // Its width is set aside first; if no character fits beside it, the line is the ellipsis
    // alone.
    const long ellipsis = advance_(kEllipsis);
    long long pen = 0;
    size_t j = i;
    while (j < end) {
      long a = advance_(text[j]);
      if (pixels(pen + a + ellipsis) > maxWidth_) break;
      pen += a;
      ++j;
    }
    while (j > i && text[j - 1] == U' ') --j;
    return toUtf8(text, i, j) + toUtf8(std::u32string(1, kEllipsis), 0, 1);
  }

  // Held by reference, so the caller's function must outlive the Wrapper.
  const Advance& advance_;
  int maxWidth_;
  size_t maxLines_;
  const std::u32string* text_ = nullptr;
  std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> wrapText(const std::string& utf8, const Advance& advance, int maxWidth, size_t maxLines) {
  std::u32string text = utf8CodePoints(utf8);
  while (!text.empty() && (text.back() == U'\n' || text.back() == U'\r')) text.pop_back();
  return Wrapper(advance, maxWidth, maxLines).run(text);
}

}  // namespace kestra
