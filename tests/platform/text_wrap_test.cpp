// Breaking message-box text into lines: blanks, long names, Chinese text, line breaks, and the
// cut with an ellipsis where the box's lines run out.
#include <gtest/gtest.h>
#include <kestra/text_wrap.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// One pixel per character, "W" three, Chinese characters two, "i" half a pixel.
long advance(char32_t c) {
  if (c == U'W') return 3 * 64;
  if (c == U'i') return 32;
  if (c >= 0x4E00 && c < 0xA000) return 2 * 64;
  return 64;
}

using Lines = std::vector<std::string>;

TEST(TextWrap, LinesFitTheWidthAndTheTextBeyondTheLastLineIsCutWithAnEllipsis) {
  struct Case {
    const char* name;
    std::string text;
    int width;
    size_t lines;
    Lines expected;
  };
  const std::string many = std::string(5, 'a') + "\n" + std::string(5, 'b') + "\n" + std::string(5, 'c');
  const Case cases[] = {
      {"fits", "short", 10, 5, {"short"}},
      {"empty", "", 10, 5, {""}},
      {"breaks at the last blank that fits", "one two three four", 10, 5, {"one two", "three four"}},
      {"a blank right after a full line", "abcdefghij klm", 10, 5, {"abcdefghij", "klm"}},
      {"a name without blanks breaks between characters", "abcdefghijklmnopqrstuvwxy", 10, 5,
       {"abcdefghij", "klmnopqrst", "uvwxy"}},
      {"line breaks, trailing ones dropped", "a\r\nb\n\nc\n\r\n", 10, 5, {"a", "b", "", "c"}},
      {"wide characters", "WWWW", 10, 5, {"WWW", "W"}},
      {"a character wider than the box still takes a line", "WW", 2, 5, {"W", "W"}},
      {"half-pixel advances round up", std::string(21, 'i'), 10, 5, {std::string(20, 'i'), "i"}},
      {"Chinese text", "\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80", 10, 5,
       {"\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80", "\xE4\xB8\x80"}},
      {"the last line fits exactly", "abc\ndef", 10, 2, {"abc", "def"}},
      {"cut inside a long name", "abcdefghijklmnopqrstuvwxyz", 10, 2, {"abcdefghij", "klmnopqrs\xE2\x80\xA6"}},
      {"cut at a line break", many, 10, 2, {"aaaaa", "bbbbb\xE2\x80\xA6"}},
      {"cut before an empty line", "a\n\nb", 10, 2, {"a", "\xE2\x80\xA6"}},
      {"a cut line drops its trailing blanks", "aaaa bbb cccc", 10, 1, {"aaaa bbb\xE2\x80\xA6"}},
      {"one line, too long", "abcdefghijklmnop", 10, 1, {"abcdefghi\xE2\x80\xA6"}},
      {"no lines at all", "abc", 10, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kestra::wrapText(c.text, advance, c.width, c.lines), c.expected);
  }
}

// Each character is measured a bounded number of times however long the text is: a long name
// once (and the one that ends a line again), words whose line breaks at a blank at most twice.
TEST(TextWrap, EachCharacterIsMeasuredAtMostTwice) {
  std::string name;
  for (int i = 0; i < 100000; ++i) name += char('a' + i % 26);
  std::string words;
  for (int i = 0; words.size() < 100000; ++i) words += std::string(1 + i % 9, 'x') + " ";
  for (const std::string& text : {name, words}) {
    long calls = 0;
    auto counted = [&calls](char32_t c) {
      ++calls;
      return advance(c);
    };
    Lines lines = kestra::wrapText(text, counted, 480, SIZE_MAX);
    EXPECT_GT(lines.size(), 100u);
    EXPECT_LE(calls, long(2 * text.size() + lines.size()));
  }
}

}  // namespace
