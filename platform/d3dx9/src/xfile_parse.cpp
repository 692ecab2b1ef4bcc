// Tokens of the three .x forms, and the tree of data objects they spell.
//
// Text:       xof 0303txt 0032  then templates and objects in the usual notation.
// Binary:     xof 0303bin 0032  then 16-bit token codes with their payloads.
// Compressed: xof 0303tzip/bzip 0032, a 32-bit total size, then blocks of a 16-bit plain size,
//             a 16-bit packed size and "CK" with a deflate stream; each block may refer back
//             into the previous 32 KiB of output.
#include <zlib.h>

#include <cstring>

#include "xfile.h"

namespace kestra::xfile {
namespace {

constexpr size_t kMaxExpanded = 64u << 20;  // no model of ours comes near this
constexpr int kMaxDepth = 64;

struct Token {
  enum Kind { Name, String, Number, Guid, Open, Close, Separator, End } kind;
  std::string text;
  double number = 0;
};

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool tokeniseText(const char* p, const char* end, std::vector<Token>& out) {
  while (p < end) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0') {
      ++p;
    } else if (c == '#' || (c == '/' && p + 1 < end && p[1] == '/')) {
      while (p < end && *p != '\n') ++p;
    } else if (c == '{') {
      out.push_back({Token::Open, "", 0});
      ++p;
    } else if (c == '}') {
      out.push_back({Token::Close, "", 0});
      ++p;
    } else if (c == ',' || c == ';') {
      out.push_back({Token::Separator, "", 0});
      ++p;
    } else if (c == '"') {
      const char* q = ++p;
      while (q < end && *q != '"') ++q;
      if (q >= end) return false;
      out.push_back({Token::String, std::string(p, q), 0});
      p = q + 1;
    } else if (c == '<') {
      const char* q = p;
      while (q < end && *q != '>') ++q;
      if (q >= end) return false;
      out.push_back({Token::Guid, std::string(p + 1, q), 0});
      p = q + 1;
    } else if (c == '[' || c == ']') {
      // Only template declarations use brackets; their contents are skipped with the template.
      out.push_back({Token::Separator, std::string(1, c), 0});
      ++p;
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
      char buffer[64];
      size_t n = 0;
      while (p < end && n < sizeof buffer - 1 &&
             ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.' || *p == 'e' || *p == 'E'))
        buffer[n++] = *p++;
      buffer[n] = '\0';
      char* stop = nullptr;
      double value = std::strtod(buffer, &stop);
      if (stop == buffer) return false;
      out.push_back({Token::Number, "", value});
    } else if (isNameStart(c)) {
      const char* q = p;
      while (q < end && isNameChar(*q)) ++q;
      out.push_back({Token::Name, std::string(p, q), 0});
      p = q;
    } else {
      return false;
    }
  }
  return true;
}

template <typename T>
bool readLe(const uint8_t*& p, const uint8_t* end, T& value) {
  if (size_t(end - p) < sizeof(T)) return false;
  std::memcpy(&value, p, sizeof(T));
  p += sizeof(T);
  return true;
}

bool tokeniseBinary(const uint8_t* p, const uint8_t* end, bool doubles, std::vector<Token>& out) {
  while (p < end) {
    uint16_t code;
    if (!readLe(p, end, code)) return false;
    uint32_t count;
    switch (code) {
      case 1:  // name
      case 2:  // string
        if (!readLe(p, end, count) || count > size_t(end - p)) return false;
        out.push_back({code == 1 ? Token::Name : Token::String, std::string(reinterpret_cast<const char*>(p), count), 0});
        p += count;
        if (code == 2) {
          uint32_t terminator;
          if (!readLe(p, end, terminator)) return false;
        }
        break;
      case 3: {  // integer
        uint32_t value;
        if (!readLe(p, end, value)) return false;
        out.push_back({Token::Number, "", double(value)});
        break;
      }
      case 5:  // guid
        if (end - p < 16) return false;
        p += 16;
        out.push_back({Token::Guid, "", 0});
        break;
      case 6:  // integer list
      case 7: {  // float list
        if (!readLe(p, end, count)) return false;
        size_t size = code == 6 ? 4 : (doubles ? 8 : 4);
        if (count > size_t(end - p) / size) return false;
        for (uint32_t i = 0; i < count; ++i) {
          double value = 0;
          if (code == 6) {
            uint32_t v = 0;
            readLe(p, end, v);
            value = v;
          } else if (doubles) {
            readLe(p, end, value);
          } else {
            float f = 0;
            readLe(p, end, f);
            value = f;
          }
          out.push_back({Token::Number, "", value});
        }
        break;
      }
      case 0x0A: out.push_back({Token::Open, "", 0}); break;
      case 0x0B: out.push_back({Token::Close, "", 0}); break;
      case 0x13:
      case 0x14: out.push_back({Token::Separator, "", 0}); break;
      case 0x1F: out.push_back({Token::Name, "template", 0}); break;
      default:
        // Punctuation and type keywords appear only inside templates, which are skipped.
        if ((code >= 0x0C && code <= 0x12) || (code >= 0x28 && code <= 0x34)) {
          out.push_back({Token::Separator, "", 0});
          break;
        }
        return false;
    }
  }
  return true;
}

bool inflateBlocks(const uint8_t* p, const uint8_t* end, std::vector<uint8_t>& out) {
  uint32_t total;
  if (!readLe(p, end, total)) return false;
  if (total < 16 || total - 16 > kMaxExpanded) return false;
  const size_t expected = total - 16;
  out.clear();
  out.reserve(expected);
  while (p < end && out.size() < expected) {
    uint16_t plain, packed;
    if (!readLe(p, end, plain) || !readLe(p, end, packed)) return false;
    if (packed < 2 || packed > size_t(end - p) || p[0] != 'C' || p[1] != 'K') return false;
    if (plain == 0 || out.size() + plain > expected) return false;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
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
    if (result != Z_STREAM_END || z.avail_out != 0) return false;
    p += packed;
  }
  return out.size() == expected;
}

class TreeBuilder {
 public:
  explicit TreeBuilder(const std::vector<Token>& tokens) : t_(tokens) {}

  std::optional<std::vector<Object>> top() {
    std::vector<Object> objects;
    while (at().kind != Token::End) {
      if (at().kind == Token::Separator) {
        ++i_;
        continue;
      }
      if (at().kind != Token::Name) return std::nullopt;
      if (at().text == "template") {
        if (!skipTemplate()) return std::nullopt;
        continue;
      }
      Object object;
      if (!readObject(object, 0)) return std::nullopt;
      objects.push_back(std::move(object));
    }
    return objects;
  }

 private:
  const Token& at() const {
    static const Token end{Token::End, "", 0};
    return i_ < t_.size() ? t_[i_] : end;
  }

  bool skipTemplate() {
    ++i_;
    while (at().kind != Token::Open) {
      if (at().kind == Token::End) return false;
      ++i_;
    }
    while (at().kind != Token::Close) {
      if (at().kind == Token::End) return false;
      ++i_;
    }
    ++i_;
    return true;
  }

  // Type [name] { [guid] members }
  bool readObject(Object& object, int depth) {
    if (depth > kMaxDepth) return false;
    object.type = at().text;
    ++i_;
    if (at().kind == Token::Name) {
      object.name = at().text;
      ++i_;
    }
    if (at().kind != Token::Open) return false;
    ++i_;
    if (at().kind == Token::Guid) ++i_;
    for (;;) {
      const Token& token = at();
      switch (token.kind) {
        case Token::End: return false;
        case Token::Close: ++i_; return true;
        case Token::Separator:
        case Token::Guid: ++i_; break;
        case Token::Number: object.numbers.push_back(token.number); ++i_; break;
        case Token::String: object.strings.push_back(token.text); ++i_; break;
        case Token::Open: {  // { Name } refers to an object defined elsewhere
          ++i_;
          std::string name;
          while (at().kind != Token::Close) {
            if (at().kind == Token::End) return false;
            if (at().kind == Token::Name && name.empty()) name = at().text;
            ++i_;
          }
          ++i_;
          object.children.push_back(Object{"@ref", name, {}, {}, {}});  // in order with the objects
          break;
        }
        case Token::Name: {
          Object child;
          if (!readObject(child, depth + 1)) return false;
          object.children.push_back(std::move(child));
          break;
        }
      }
    }
  }

  const std::vector<Token>& t_;
  size_t i_ = 0;
};

}  // namespace

std::optional<std::vector<Object>> parse(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 16 || std::memcmp(bytes.data(), "xof ", 4) != 0) return std::nullopt;
  std::string format(reinterpret_cast<const char*>(bytes.data()) + 8, 4);
  std::string floatSize(reinterpret_cast<const char*>(bytes.data()) + 12, 4);
  if (floatSize != "0032" && floatSize != "0064") return std::nullopt;
  const bool doubles = floatSize == "0064";
  const uint8_t* body = bytes.data() + 16;
  const uint8_t* end = bytes.data() + bytes.size();
  std::vector<uint8_t> expanded;
  if (format == "tzip" || format == "bzip") {
    if (!inflateBlocks(body, end, expanded)) return std::nullopt;
    body = expanded.data();
    end = expanded.data() + expanded.size();
  }
  std::vector<Token> tokens;
  bool ok;
  if (format == "txt " || format == "tzip") {
    ok = tokeniseText(reinterpret_cast<const char*>(body), reinterpret_cast<const char*>(end), tokens);
  } else if (format == "bin " || format == "bzip") {
    ok = tokeniseBinary(body, end, doubles, tokens);
  } else {
    return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return TreeBuilder(tokens).top();
}

}  // namespace kestra::xfile
