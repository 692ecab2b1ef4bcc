// Layer-only: breaking text into the lines of a box of limited width and height, for the
// message boxes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kestra {

// A code point's advance in 1/64 pixel, as the font draws it; a line is as wide as its advances'
// sum rounded up to a whole pixel.
using Advance = std::function<long(char32_t)>;

// The lines of UTF-8 text, each at most maxWidth pixels wide, at most maxLines of them. A line
// ends at each line break (trailing breaks are dropped); a line too wide breaks at its last blank
// that fits (the blank itself is dropped), else, as in file names and Chinese text, between
// characters, with at least one character on a line. Text beyond the last line is cut, and that
// line ends in an ellipsis "…" within the width. Each character is measured at most twice, so
// the time grows with the length of the text, and no faster.
std::vector<std::string> wrapText(const std::string& utf8, const Advance& advance, int maxWidth, size_t maxLines);

}  // namespace kestra
