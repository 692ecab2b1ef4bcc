/*
 * Turns triangles into a mesh, prints the mesh as .x text, rewrites such text as binary tokens and
 * packs either form into deflate blocks. Data moves one way: addTriangle fills the mesh's parallel
 * arrays, toText walks them, textToBinary scans the finished text, and compress takes the bytes of
 * the text or binary form. The stages share no state, but both later ones rely on the 16-byte
 * header that opens their input.
 */
#include "xwriter.h"

#include <zlib.h>

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>
#include <sstream>

namespace tools {
namespace {

Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector comes back unchanged, so a triangle without area gets a zero normal instead of a
// division by zero.
Vec3 normalised(Vec3 v) {
  float l = std::sqrt(dot(v, v));
  return l > 0 ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

// Shifting writes the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

void XMesh::addTriangle(Vec3 a, Vec3 b, Vec3 c, Vec3 outward, uint32_t material, const float uvA[2],
                        const float uvB[2], const float uvC[2]) {
  // Direct3D's front faces are clockwise: cross(b - a, c - a) points out of them.
  Vec3 n = cross(sub(b, a), sub(c, a));
  // Swapping two corners reverses the winding. With a=(0,0,0), b=(1,0,0), c=(0,1,0), n is (0,0,1);
  // for outward (0,0,-1) the dot product is -1, so b and c trade places and n is negated to match.
  // The uv pointers must follow their corners.
  if (dot(n, outward) < 0) {
    std::swap(b, c);
    std::swap(uvB, uvC);
    n = {-n.x, -n.y, -n.z};
  }
  n = normalised(n);
  // Taken before the corners are appended, so it indexes the first of them: a third triangle gets
  // 6, 7, 8.
  uint32_t base = uint32_t(positions.size());
  for (auto [p, uv] : {std::pair{a, uvA}, std::pair{b, uvB}, std::pair{c, uvC}}) {
    positions.push_back(p);
    normals.push_back(n);
    uvs.push_back(uv[0]);
    uvs.push_back(uv[1]);
  }
  triangles.insert(triangles.end(), {base, base + 1, base + 2});
  faceMaterials.push_back(material);
}

std::string toText(const XMesh& m) {
  std::ostringstream s;
  // Fixed notation gives every finite float a decimal point, even 1.000000. textToBinary tells
  // floats from integers by that point, so counts and indices, printed without one, land in
  // integer lists.
  s.setf(std::ios::fixed);
  s.precision(6);
  s << "xof 0303txt 0032\n\nMesh {\n  " << m.positions.size() << ";\n";
  for (size_t i = 0; i < m.positions.size(); ++i)
    s << "  " << m.positions[i].x << ";" << m.positions[i].y << ";" << m.positions[i].z << ";"
      << (i + 1 < m.positions.size() ? ",\n" : ";\n");
  size_t faces = m.triangles.size() / 3;
  s << "  " << faces << ";\n";
  for (size_t f = 0; f < faces; ++f)
    s << "  3;" << m.triangles[f * 3] << "," << m.triangles[f * 3 + 1] << "," << m.triangles[f * 3 + 2] << ";"
      << (f + 1 < faces ? ",\n" : ";\n");
  // Normals run parallel to positions, so their face list below repeats the mesh's own indices.
  s << "\n  MeshNormals {\n    " << m.normals.size() << ";\n";
  for (size_t i = 0; i < m.normals.size(); ++i)
    s << "    " << m.normals[i].x << ";" << m.normals[i].y << ";" << m.normals[i].z << ";"
      << (i + 1 < m.normals.size() ? ",\n" : ";\n");
  s << "    " << faces << ";\n";
  for (size_t f = 0; f < faces; ++f)
    s << "    3;" << m.triangles[f * 3] << "," << m.triangles[f * 3 + 1] << "," << m.triangles[f * 3 + 2] << ";"
      << (f + 1 < faces ? ",\n" : ";\n");
  s << "  }\n\n  MeshTextureCoords {\n    " << m.positions.size() << ";\n";
  for (size_t i = 0; i < m.positions.size(); ++i)
    s << "    " << m.uvs[i * 2] << ";" << m.uvs[i * 2 + 1] << ";" << (i + 1 < m.positions.size() ? ",\n" : ";\n");
  s << "  }\n\n  MeshMaterialList {\n    " << m.materials.size() << ";\n    " << faces << ";\n";
  // Needs one entry per triangle, each an index into the materials written next.
  for (size_t f = 0; f < faces; ++f) s << "    " << m.faceMaterials[f] << (f + 1 < faces ? ",\n" : ";\n");
  for (const XMaterial& mat : m.materials) {
    s << "\n    Material {\n      " << mat.r << ";" << mat.g << ";" << mat.b << ";" << mat.a << ";;\n      "
      << mat.power << ";\n      " << mat.sr << ";" << mat.sg << ";" << mat.sb << ";;\n      " << mat.er << ";"
      << mat.eg << ";" << mat.eb << ";;\n";
    if (!mat.texture.empty()) s << "      TextureFilename {\n        \"" << mat.texture << "\";\n      }\n";
    s << "    }\n";
  }
  s << "  }\n}\n";
  return s.str();
}

namespace {

// Binary codes of the keywords and punctuation that template declarations use.
constexpr std::pair<const char*, uint16_t> kKeywords[] = {
    {"template", 0x1F}, {"WORD", 0x28},  {"DWORD", 0x29},  {"FLOAT", 0x2A},   {"DOUBLE", 0x2B},
    {"CHAR", 0x2C},     {"UCHAR", 0x2D}, {"SWORD", 0x2E},  {"SDWORD", 0x2F},  {"VOID", 0x30},
    {"LPSTR", 0x31},    {"UNICODE", 0x32}, {"CSTRING", 0x33}, {"ARRAY", 0x34}, {"STRING", 0x31},
};

// Returns 0 for a name that is no keyword, which no table entry uses as its code. Case is ignored,
// so "array" matches too.
uint16_t keywordCode(const std::string& name) {
  for (auto [word, code] : kKeywords)
    if (strcasecmp(word, name.c_str()) == 0) return code;
  return 0;
}

// <xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx> as the 16 bytes of a GUID: Data1 to Data3 little-endian,
// Data4 in order.
void putGuid(std::vector<uint8_t>& out, const std::string& text) {
  std::string hex;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
  // Dashes were dropped above; padding or cutting to 32 digits keeps every substr below in range.
  hex.resize(32, '0');
  auto field = [&](size_t at, size_t digits) { return uint32_t(std::stoul(hex.substr(at, digits), nullptr, 16)); };
  put16(out, 5);
  put32(out, field(0, 8));
  put16(out, uint16_t(field(8, 4)));
  put16(out, uint16_t(field(12, 4)));
  for (size_t i = 16; i < 32; i += 2) out.push_back(uint8_t(field(i, 2)));
}

}  // namespace

std::vector<uint8_t> textToBinary(const std::string& text) {
  const char header[] = "xof 0303bin 0032";
  std::vector<uint8_t> out(header, header + 16);
  // The text's own header is skipped unread, as the binary one already stands in its place.
  size_t i = 16;
  std::vector<double> numbers;
  bool floats = false;
  // Writes the pending numbers as one list: token, count, values. Every branch that emits another
  // token after numbers may have gathered must call this first, or the order of the data would
  // change.
  auto flush = [&] {
    if (numbers.empty()) return;
    put16(out, floats ? 7 : 6);
    put32(out, uint32_t(numbers.size()));
    for (double d : numbers) {
      if (floats) {
        float f = float(d);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(out, bits);
      } else {
        put32(out, uint32_t(d));
      }
    }
    numbers.clear();
  };
  auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  const std::string punctuation = "{}()[]<>.";
  const uint16_t punctuationCodes[] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12};
  bool inTemplate = false;  // a template's array sizes are single integer tokens, not lists
  while (i < text.size()) {
    char c = text[i];
    char after = i + 1 < text.size() ? text[i + 1] : '\0';
    // Must be tested before the separator branch, which would swallow the semicolon.
    if (inTemplate && c == ';') {
      put16(out, 0x14);  // a template's members each end in a semicolon token, as in the text
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == ';') {
      // Lists carry their own lengths: separators go, except after a string and after a
      // template's member. Restrictions ([Name <guid> Name]) have no commas in the binary form.
      ++i;
    } else if (c == '#' || (c == '/' && after == '/')) {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '<') {
      flush();
      size_t end = text.find('>', i);
      putGuid(out, text.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '"') {
      flush();
      size_t end = text.find('"', i + 1);
      std::string s = text.substr(i + 1, end - i - 1);
      put16(out, 2);
      put32(out, uint32_t(s.size()));
      out.insert(out.end(), s.begin(), s.end());
      put16(out, 0x14);  // the semicolon token that ends a string, 16 bits like every token
      // A dot or minus starts a number only before a digit; the dots of "[...]" therefore reach
      // the punctuation branch.
      i = end + 1;
    } else if (isDigit(c) || ((c == '-' || c == '.') && isDigit(after))) {
      size_t end = i;
      while (end < text.size() && (isDigit(text[end]) || text[end] == '-' || text[end] == '.' || text[end] == 'e' ||
                                   text[end] == 'E'))
        ++end;
      std::string token = text.substr(i, end - i);
      if (inTemplate) {
        put16(out, 3);
        put32(out, uint32_t(std::stoul(token)));
        i = end;
        continue;
      }
      bool isFloat = token.find_first_of(".eE") != std::string::npos;
      // A change of kind ends the list, and must do so before the flag changes: a vertex count of
      // 3 forms its own integer list ahead of nine floats.
      if (!numbers.empty() && isFloat != floats) flush();
      floats = isFloat;
      numbers.push_back(std::stod(token));
      i = end;
    } else if (punctuation.find(c) != std::string::npos) {
      flush();
      put16(out, punctuationCodes[punctuation.find(c)]);
      if (c == '}') inTemplate = false;
      ++i;
    } else {
      flush();
      size_t end = i;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
      if (end == i) {
        ++i;  // nothing else appears in our files
        continue;
      }
      std::string name = text.substr(i, end - i);
      if (uint16_t code = keywordCode(name)) {
        put16(out, code);
        if (code == 0x1F) inTemplate = true;
      } else {
        put16(out, 1);
        put32(out, uint32_t(name.size()));
        out.insert(out.end(), name.begin(), name.end());
      }
      i = end;
    }
  }
  // Numbers at the very end have no later token to push them out.
  flush();
  return out;
}

// Keeps the header except for the format word at offset 8, then stores the full unpacked size,
// header included. The input must hold at least those 16 bytes.
std::vector<uint8_t> compress(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> out(file.begin(), file.begin() + 16);
  bool binary = std::memcmp(&file[8], "bin ", 4) == 0;
  std::memcpy(&out[8], binary ? "bzip" : "tzip", 4);
  put32(out, uint32_t(file.size()));
  const size_t kBlock = 32768;
  // A file of 70000 bytes yields blocks of 32768, 32768 and 4448 bytes, since the header is not
  // packed.
  for (size_t start = 16; start < file.size(); start += kBlock) {
    size_t plain = std::min(kBlock, file.size() - start);
    z_stream z{};
    // Negative window bits select raw deflate, without zlib's header and checksum. Each block is a
    // complete stream of its own.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Later blocks may refer back into the preceding 32768 plain bytes, so a reader must supply
    // these as the dictionary when inflating.
    if (start > 16) {
      size_t window = std::min<size_t>(start - 16, 32768);
      deflateSetDictionary(&z, &file[start - window], uInt(window));
    }
    // deflateBound leaves enough room for the single Z_FINISH call to complete the block; the 2
    // extra bytes hold the "CK" mark.
    std::vector<uint8_t> packed(deflateBound(&z, uLong(plain)) + 2);
    packed[0] = 'C';
    packed[1] = 'K';
    z.next_in = const_cast<Bytef*>(&file[start]);
    z.avail_in = uInt(plain);
    z.next_out = &packed[2];
    z.avail_out = uInt(packed.size() - 2);
    deflate(&z, Z_FINISH);
    packed.resize(2 + z.total_out);
    deflateEnd(&z);
    put16(out, uint16_t(plain));
    // This size counts the "CK" mark as well as the deflate data.
    put16(out, uint16_t(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

}  // namespace tools
