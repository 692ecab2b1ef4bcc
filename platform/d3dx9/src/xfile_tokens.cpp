// The three forms of a .x file, read token by token:
//
// Text:       xof 0303txt 0032  then templates and objects in the usual notation.
// Binary:     xof 0303bin 0032  then 16-bit token codes with their payloads; a string is
//             followed by a 16-bit comma or semicolon token.
// Compressed: xof 0303tzip/bzip 0032, a 32-bit size of the whole expanded file, then blocks of
//             a 16-bit plain size, a 16-bit packed size and "CK" with a deflate stream; each
//             block may refer back into the previous 32 KiB of output.
#include "xfile_tokens.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kestra::xfile {
namespace {

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool isNameStart(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(uint8_t c) { return isNameStart(c) || isDigit(c) || c == '-' || c == '.'; }
bool isNumberChar(uint8_t c) { return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// A number starts with a digit, or a sign or point followed by one; a point that is not
// followed by a digit is the dot of a template's open marker "[...]".
bool startsNumber(const uint8_t* p, const uint8_t* end) {
  if (isDigit(p[0])) return true;
  if (p[0] == '.') return p + 1 < end && isDigit(p[1]);
  if (p[0] == '-' || p[0] == '+') return p + 1 < end && (isDigit(p[1]) || (p[1] == '.' && p + 2 < end && isDigit(p[2])));
  return false;
}

template <typename T>
bool readLe(const uint8_t*& p, const uint8_t* end, T& value) {
  if (size_t(end - p) < sizeof(T)) return false;
  std::memcpy(&value, p, sizeof(T));
  p += sizeof(T);
  return true;
}

Token make(Token::Kind kind, uint16_t code = 0) { return Token{kind, {}, 0, code, false, 0}; }

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

Token Lexer::nextText() {
  while (p_ < end_) {
    const uint8_t c = *p_;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0') {
      ++p_;
    } else if (c == '#' || (c == '/' && p_ + 1 < end_ && p_[1] == '/')) {
      while (p_ < end_ && *p_ != '\n') ++p_;
    } else if (c == '{' || c == '}') {
      ++p_;
      return make(c == '{' ? Token::Open : Token::Close);
    } else if (c == ',' || c == ';') {
      ++p_;
      return make(Token::Separator, c == ',' ? kComma : kSemicolon);
    } else if (c == '"' || c == '<') {
      const uint8_t close = c == '"' ? '"' : '>';
      const uint8_t* q = std::find(p_ + 1, end_, close);
      if (q == end_) return make(Token::Error);
      Token t = make(c == '"' ? Token::String : Token::Guid);
      t.text = std::string_view(reinterpret_cast<const char*>(p_ + 1), size_t(q - p_ - 1));
      p_ = q + 1;
      return t;
    } else if (startsNumber(p_, end_)) {
      return nextTextNumber();
    } else if (c == '[' || c == ']' || c == '.') {
      ++p_;
      return make(Token::Punct, c == '[' ? kOpenBracket : c == ']' ? kCloseBracket : kDot);
    } else if (isNameStart(c)) {
      const uint8_t* q = p_;
      while (q < end_ && isNameChar(*q)) ++q;
      Token t = make(Token::Name);
      t.text = std::string_view(reinterpret_cast<const char*>(p_), size_t(q - p_));
      p_ = q;
      if (sameName(t.text, "template")) t.kind = Token::Template;
      return t;
    } else {
      return make(Token::Error);
    }
  }
  return make(Token::End);
}

namespace {

// [first, last) as a whole decimal number: the C++ library's from_chars where it has the
// floating-point form (libc++, the browser build's, does not yet), else strtod on a copy (the
// programs never change the C locale, so the point is a point).
bool parseDecimal(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars)
  auto [stop, error] = std::from_chars(first, last, value);
  return error == std::errc() && stop == last;
#else
  const std::string text(first, last);
  if (text.empty() || !std::strchr("-0123456789.", text[0])) return false;  // strtod skips blanks
  char* stop = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &stop);
  return errno != ERANGE && stop == text.c_str() + text.size();
#endif
}

}  // namespace

Token Lexer::nextTextNumber() {
  const uint8_t* q = p_;
  while (q < end_ && isNumberChar(*q)) ++q;
  const char* first = reinterpret_cast<const char*>(p_);
  const char* last = reinterpret_cast<const char*>(q);
  if (*first == '+') ++first;  // from_chars takes no plus sign
  double value = 0;
  if (!parseDecimal(first, last, value)) return make(Token::Error);
  p_ = q;
  Token t = make(Token::Number);
  t.number = float(value);
  // DWORD data (vertex declarations) must keep all 32 bits, which a float cannot.
  if (std::find_if(first, last, [](char ch) { return ch < '0' || ch > '9'; }) == last && value <= 4294967295.0) {
    t.integer = true;
    t.word = uint32_t(value);
  }
  return t;
}

Token Lexer::nextListItem() {
  --listLeft_;
  Token t = make(Token::Number);
  if (!listFloats_) {
    readLe(p_, end_, t.word);
    t.number = float(t.word);
    t.integer = true;
  } else if (doubles_) {
    double v = 0;
    readLe(p_, end_, v);
    t.number = float(v);
  } else {
    readLe(p_, end_, t.number);
  }
  return t;
}

Token Lexer::nextBinary() {
  for (;;) {
    if (listLeft_ > 0) return nextListItem();
    if (p_ == end_) return make(Token::End);
    uint16_t code;
    uint32_t count;
    if (!readLe(p_, end_, code)) return make(Token::Error);
    switch (code) {
      case 1:    // name
      case 2: {  // string, then a comma or semicolon token
        if (!readLe(p_, end_, count) || count > size_t(end_ - p_)) return make(Token::Error);
        Token t = make(code == 1 ? Token::Name : Token::String);
        t.text = std::string_view(reinterpret_cast<const char*>(p_), count);
        p_ += count;
        uint16_t terminator;
        if (code == 2 && (!readLe(p_, end_, terminator) || (terminator != 0x13 && terminator != 0x14)))
          return make(Token::Error);
        return t;
      }
      case 3: {  // integer
        Token t = make(Token::Number);
        if (!readLe(p_, end_, t.word)) return make(Token::Error);
        t.number = float(t.word);
        t.integer = true;
        return t;
      }
      case 5:  // guid
        if (end_ - p_ < 16) return make(Token::Error);
        p_ += 16;
        return make(Token::Guid);
      case 6:    // integer list
      case 7: {  // float list
        if (!readLe(p_, end_, count)) return make(Token::Error);
        const size_t size = code == 7 && doubles_ ? 8 : 4;
        if (count > size_t(end_ - p_) / size) return make(Token::Error);
        listLeft_ = count;
        listFloats_ = code == 7;
        continue;
      }
      case 0x0A: return make(Token::Open);
      case 0x0B: return make(Token::Close);
      case kComma:
      case kSemicolon: return make(Token::Separator, code);
      case 0x1F: return make(Token::Template);
      default:
        if ((code >= 0x0C && code <= kDot) || (code >= kFirstType && code <= kArray)) return make(Token::Punct, code);
        return make(Token::Error);
    }
  }
}

HRESULT inflateBlocks(const uint8_t* p, const uint8_t* end, size_t maxExpanded, std::vector<uint8_t>& out) {
  uint32_t total;
  if (!readLe(p, end, total) || total < 16) return D3DXFERR_PARSEERROR;
  if (total - 16 > maxExpanded) return E_OUTOFMEMORY;
  const size_t expected = total - 16;
  // A block of at least 7 bytes expands to at most 65535: reserve no more than the input allows.
  out.clear();
  out.reserve(std::min(expected, size_t(end - p) / 7 * 65535));
  while (p < end && out.size() < expected) {
    uint16_t plain, packed;
    if (!readLe(p, end, plain) || !readLe(p, end, packed)) return D3DXFERR_PARSEERROR;
    if (packed < 3 || packed > size_t(end - p) || p[0] != 'C' || p[1] != 'K') return D3DXFERR_PARSEERROR;
    if (plain == 0 || out.size() + plain > expected) return D3DXFERR_PARSEERROR;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return D3DXFERR_PARSEERROR;
    if (!out.empty()) {
      size_t window = std::min<size_t>(out.size(), 32768);
      inflateSetDictionary(&z, out.data() + out.size() - window, uInt(window));
    }
    size_t start = out.size();
    out.resize(start + plain);
    z.next_in = const_cast<Bytef*>(p + 2);
    z.avail_in = packed - 2;
    z.next_out = out.data() + start;
    z.avail_out = plain;
    int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (result != Z_STREAM_END || z.avail_out != 0) return D3DXFERR_PARSEERROR;
    p += packed;
  }
  return out.size() == expected ? S_OK : D3DXFERR_PARSEERROR;
}

}  // namespace kestra::xfile
