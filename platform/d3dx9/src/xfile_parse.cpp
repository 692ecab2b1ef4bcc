// The tree of data objects that a .x file's tokens spell. Tokens are read one at a time and
// only the objects the mesh builder uses are kept, so a file of nothing but separators,
// unknown objects or templates costs no memory beyond its bytes.
#include <cstring>

#include "xfile.h"
#include "xfile_tokens.h"

namespace kestra::xfile {
namespace {

constexpr size_t kMaxExpanded = 64u << 20;  // no model of ours comes near this
constexpr int kMaxDepth = 64;
constexpr size_t kMaxObjects = 1u << 16;  // objects and references kept, in all

// The templates the mesh builder reads, in their standard spelling, and what of their data
// it needs: numbers as floats, or (words) as exact 32-bit integers.
struct Kept {
  const char* type;
  bool numbers, string, references, words;
};
constexpr Kept kKept[] = {
    {"Frame", false, false, false, false},
    {"FrameTransformMatrix", true, false, false, false},
    {"Mesh", true, false, false, false},
    {"MeshNormals", true, false, false, false},
    {"MeshTextureCoords", true, false, false, false},
    {"MeshVertexColors", true, false, false, false},
    {"MeshMaterialList", true, false, true, false},
    {"Material", true, false, false, false},
    {"TextureFilename", false, true, false, false},
    {"DeclData", false, false, false, true},
};

const Kept* keptType(std::string_view type) {
  for (const Kept& k : kKept)
    if (sameName(type, k.type)) return &k;
  return nullptr;
}

bool isPunct(const Token& t, uint16_t code) { return t.kind == Token::Punct && t.code == code; }
bool isSemicolon(const Token& t) { return t.kind == Token::Separator && t.code == kSemicolon; }
bool isArray(const Token& t) { return t.kind == Token::Punct ? t.code == kArray : t.kind == Token::Name && sameName(t.text, "array"); }
bool isType(const Token& t) {
  return t.kind == Token::Name || (t.kind == Token::Punct && t.code >= kFirstType && t.code <= kLastType);
}

class TreeBuilder {
 public:
  explicit TreeBuilder(Lexer& lexer) : lex_(lexer) {}

  std::optional<std::vector<Object>> top() {
    std::vector<Object> objects;
    for (;;) {
      Token t = lex_.next();
      switch (t.kind) {
        case Token::End: return objects;
        case Token::Separator: break;
        case Token::Template:
          if (!readTemplate()) return std::nullopt;
          break;
        case Token::Name:
          if (!readObject(t.text, 0, &objects)) return std::nullopt;
          break;
        default: return std::nullopt;
      }
    }
  }

  // Why top() failed: the body does not parse, or it passes the reader's limits.
  HRESULT error() const { return error_; }

 private:
  // template Name { <guid> members [restrictions] }, as the format's grammar has it: every
  // member ends in a semicolon, in the binary form as in the text. Nothing in it is kept.
  bool readTemplate() {
    if (lex_.next().kind != Token::Name || lex_.next().kind != Token::Open || lex_.next().kind != Token::Guid)
      return false;
    for (;;) {
      Token t = lex_.next();
      if (t.kind == Token::Close) return true;
      if (isPunct(t, kOpenBracket)) return readRestrictions() && lex_.next().kind == Token::Close;
      if (!readMember(t)) return false;
    }
  }

  // type [name];  or  array type name[size]...;  with the first token already read.
  bool readMember(const Token& first) {
    if (isArray(first)) {
      if (!isType(lex_.next()) || lex_.next().kind != Token::Name) return false;
      int dimensions = 0;
      for (; isPunct(lex_.peek(), kOpenBracket); ++dimensions) {
        lex_.next();
        Token size = lex_.next();
        if ((size.kind != Token::Number && size.kind != Token::Name) || !isPunct(lex_.next(), kCloseBracket))
          return false;
      }
      return dimensions > 0 && isSemicolon(lex_.next());
    }
    if (!isType(first)) return false;
    if (lex_.peek().kind == Token::Name) lex_.next();
    return isSemicolon(lex_.next());
  }

  // [...] (open), or [Name [guid], ...] (restricted to those templates), the bracket read.
  bool readRestrictions() {
    if (isPunct(lex_.peek(), kDot)) {
      for (int i = 0; i < 3; ++i)
        if (!isPunct(lex_.next(), kDot)) return false;
      return isPunct(lex_.next(), kCloseBracket);
    }
    for (int names = 0;; ++names) {
      Token t = lex_.next();
      if (isPunct(t, kCloseBracket)) return names > 0;
      if (t.kind != Token::Name) return false;
      if (lex_.peek().kind == Token::Guid) lex_.next();
      if (lex_.peek().kind == Token::Separator && lex_.peek().code == kComma) lex_.next();
    }
  }

  bool keepOne(std::vector<Object>* into) {
    if (!into) return false;
    if (kept_ >= kMaxObjects) {
      tooMany_ = true;
      error_ = E_OUTOFMEMORY;
      return false;
    }
    ++kept_;
    return true;
  }

  // Type [name] { [guid] members }, with the type already read. The object goes into `into`
  // when its template is kept there; otherwise it is read and dropped.
  bool readObject(std::string_view typeName, int depth, std::vector<Object>* into) {
    if (depth > kMaxDepth) {
      error_ = E_OUTOFMEMORY;
      return false;
    }
    const Kept* kind = keptType(typeName);
    Object* object = nullptr;
    if (kind && keepOne(into)) {
      into->push_back(Object{kind->type, {}, {}, {}, {}, {}});
      object = &into->back();
    }
    if (tooMany_) return false;
    Token t = lex_.next();
    if (t.kind == Token::Name) {
      if (object) object->name = std::string(t.text);
      t = lex_.next();
    }
    if (t.kind != Token::Open) return false;
    if (lex_.peek().kind == Token::Guid) lex_.next();
    for (;;) {
      t = lex_.next();
      switch (t.kind) {
        case Token::Close: return true;
        case Token::Separator:
        case Token::Guid:
        case Token::Punct: break;
        case Token::Number:
          if (object && kind->numbers) object->numbers.push_back(t.number);
          if (object && kind->words) {
            if (!t.integer) {
              error_ = E_FAIL;  // DWORD data written as a fraction
              return false;
            }
            object->words.push_back(t.word);
          }
          break;
        case Token::String:
          if (object && kind->string && object->strings.empty()) object->strings.emplace_back(t.text);
          break;
        case Token::Open:
          if (!readReference(object && kind->references ? &object->children : nullptr)) return false;
          break;
        case Token::Name:
          if (!readObject(t.text, depth + 1, object ? &object->children : nullptr)) return false;
          break;
        default: return false;
      }
    }
  }

  // { Name [guid] } or { guid }: a reference to an object defined elsewhere.
  bool readReference(std::vector<Object>* into) {
    std::string_view name;
    for (Token t = lex_.next(); t.kind != Token::Close; t = lex_.next()) {
      if (t.kind == Token::Name && name.empty()) {
        name = t.text;
      } else if (t.kind != Token::Guid && t.kind != Token::Separator) {
        return false;
      }
    }
    if (keepOne(into)) into->push_back(Object{"@ref", std::string(name), {}, {}, {}, {}});
    return !tooMany_;
  }

  Lexer& lex_;
  size_t kept_ = 0;
  bool tooMany_ = false;
  HRESULT error_ = D3DXFERR_PARSEERROR;
};

// The 16-byte header: "xof ", the version (major 03, minor 02 or 03), the form and the size
// of floats. D3D_OK when the body can be read.
HRESULT checkHeader(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 16 || std::memcmp(bytes.data(), "xof ", 4) != 0) return D3DXFERR_BADFILETYPE;
  const std::string_view header(reinterpret_cast<const char*>(bytes.data()), 16);
  const std::string_view version = header.substr(4, 4), format = header.substr(8, 4), floatSize = header.substr(12, 4);
  if (version != "0302" && version != "0303") return D3DXFERR_BADFILEVERSION;
  if (format != "txt " && format != "bin " && format != "tzip" && format != "bzip") return D3DXFERR_BADFILETYPE;
  if (floatSize != "0032" && floatSize != "0064") return D3DXFERR_BADFILEFLOATSIZE;
  return D3D_OK;
}

}  // namespace

std::optional<std::vector<Object>> parse(const std::vector<uint8_t>& bytes, HRESULT* error) {
  HRESULT ignored;
  HRESULT& result = error ? *error : ignored;
  result = checkHeader(bytes);
  if (FAILED(result)) return std::nullopt;
  const std::string_view format(reinterpret_cast<const char*>(bytes.data()) + 8, 4);
  const bool doubles = std::memcmp(bytes.data() + 12, "0064", 4) == 0;
  const uint8_t* body = bytes.data() + 16;
  const uint8_t* end = bytes.data() + bytes.size();
  std::vector<uint8_t> expanded;
  if (format == "tzip" || format == "bzip") {
    result = inflateBlocks(body, end, kMaxExpanded, expanded);
    if (FAILED(result)) return std::nullopt;
    body = expanded.data();
    end = expanded.data() + expanded.size();
  }
  Lexer lexer(body, end, format == "bin " || format == "bzip", doubles);
  TreeBuilder builder(lexer);
  auto objects = builder.top();
  result = objects ? D3D_OK : builder.error();
  return objects;
}

}  // namespace kestra::xfile
