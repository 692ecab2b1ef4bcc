// Tokens of the text and binary .x forms, read one at a time from the file's bytes, and the
// expansion of the compressed forms.
#pragma once

#include <d3dx9xof.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kestra::xfile {

// The binary form's codes of the tokens that template declarations use; the text form's
// brackets, dot, comma and semicolon are given the same codes.
enum TokenCode : uint16_t {
  kOpenBracket = 0x0E,
  kCloseBracket = 0x0F,
  kDot = 0x12,
  kComma = 0x13,
  kSemicolon = 0x14,
  kFirstType = 0x28,  // WORD, DWORD, FLOAT, DOUBLE, CHAR, UCHAR, SWORD, SDWORD, VOID, LPSTR,
  kLastType = 0x33,   // UNICODE, CSTRING
  kArray = 0x34,
};

struct Token {
  // Punct: brackets, dots, angle brackets and type keywords, which only templates hold.
  enum Kind { Name, String, Number, Guid, Open, Close, Separator, Punct, Template, End, Error } kind = End;
  std::string_view text;  // Name and String; points into the bytes being read
  float number = 0;
  uint16_t code = 0;     // Punct and Separator: the binary code (TokenCode)
  bool integer = false;  // Number: written as an integer of 0 to 2^32 - 1, which is word
  uint32_t word = 0;
};

// Reads tokens from bytes that outlive it. Numbers of a binary list come one token each, so
// nothing is stored per token.
class Lexer {
 public:
  Lexer(const uint8_t* begin, const uint8_t* end, bool binary, bool doubles)
      : p_(begin), end_(end), binary_(binary), doubles_(doubles) {}

  const Token& peek() {
    if (!peeked_) {
      token_ = binary_ ? nextBinary() : nextText();
      peeked_ = true;
    }
    return token_;
  }
  Token next() {
    peek();
    peeked_ = false;
    return token_;
  }

 private:
  Token nextText();
  Token nextTextNumber();
  Token nextBinary();
  Token nextListItem();

  const uint8_t* p_;
  const uint8_t* end_;
  bool binary_, doubles_;
  Token token_;
  bool peeked_ = false;
  uint32_t listLeft_ = 0;  // numbers still to come from a binary list
  bool listFloats_ = false;
};

// The body of a compressed file expanded into out: D3D_OK, D3DXFERR_PARSEERROR when the blocks
// are broken, E_OUTOFMEMORY when they would expand beyond maxExpanded bytes.
HRESULT inflateBlocks(const uint8_t* p, const uint8_t* end, size_t maxExpanded, std::vector<uint8_t>& out);

// ASCII letters compared without regard to case, as the .x format compares template names.
bool sameName(std::string_view a, std::string_view b);

}  // namespace kestra::xfile
