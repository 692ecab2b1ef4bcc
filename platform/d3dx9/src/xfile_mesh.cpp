// The objects of a .x file as one mesh, built as D3DX builds it: every Mesh in file order
// with the frame transforms that lead to it (row vectors: local x parent), polygons fanned
// (v0, vi, vi+1), a vertex copied when a face gives it another normal, the material lists of
// all meshes in order (nothing merged, unused materials kept), and one default material shared
// by the meshes without a list; normals made unit length, vertex colours packed with rounding,
// and DeclData's per-vertex normals, colours and texture sets taken in. Counts and indices are
// checked against the data actually present.
// Letter case of template names was settled by the parser: types here are standard spellings.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <unordered_map>

#include "xfile.h"

namespace kestra::xfile {
namespace {

constexpr uint32_t kMaxItems = 1u << 22;

struct Matrix {
  float m[4][4];
  static Matrix identity() {
    Matrix r{};
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
    return r;
  }
  Matrix operator*(const Matrix& b) const {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) r.m[i][j] += m[i][k] * b.m[k][j];
    return r;
  }
};

// Reads the flat numbers of one object with every access checked.
class Numbers {
 public:
  explicit Numbers(const std::vector<float>& values) : v_(values) {}
  bool ok() const { return ok_; }
  size_t left() const { return v_.size() - i_; }
  float next() {
    if (i_ >= v_.size()) {
      ok_ = false;
      return 0;
    }
    return v_[i_++];
  }
  // A count of items that take at least perItem numbers each.
  uint32_t count(size_t perItem) {
    double d = next();
    if (!ok_ || d < 0 || d > kMaxItems || d != std::floor(d) || double(left()) < d * double(perItem)) {
      ok_ = false;
      return 0;
    }
    return uint32_t(d);
  }
  uint32_t index(uint32_t limit) {
    double d = next();
    if (!ok_ || d < 0 || d >= limit || d != std::floor(d)) {
      ok_ = false;
      return 0;
    }
    return uint32_t(d);
  }

 private:
  const std::vector<float>& v_;
  size_t i_ = 0;
  bool ok_ = true;
};

// Polygons kept flat: polygon f has the corners from start[f] to start[f + 1].
struct Polygons {
  std::vector<uint32_t> start{0};
  std::vector<uint32_t> corners;
  size_t size() const { return start.size() - 1; }
  uint32_t cornerCount(size_t f) const { return start[f + 1] - start[f]; }
  const uint32_t* polygon(size_t f) const { return corners.data() + start[f]; }
};

// Polygons as lists of indices into a table of limit entries.
bool readPolygons(Numbers& n, uint32_t limit, Polygons& polygons) {
  uint32_t count = n.count(4);
  polygons.start.reserve(size_t(count) + 1);
  for (uint32_t f = 0; f < count; ++f) {
    uint32_t corners = n.count(1);
    if (!n.ok() || corners < 3) return false;
    for (uint32_t c = 0; c < corners; ++c) polygons.corners.push_back(n.index(limit));
    if (!n.ok()) return false;
    polygons.start.push_back(uint32_t(polygons.corners.size()));
  }
  return n.ok();
}

const Object* child(const Object& o, const char* type) {
  for (const Object& c : o.children)
    if (c.type == type) return &c;
  return nullptr;
}

D3DCOLORVALUE colour(Numbers& n, bool withAlpha) {
  D3DCOLORVALUE c;
  c.r = n.next();
  c.g = n.next();
  c.b = n.next();
  c.a = withAlpha ? n.next() : 1.0f;
  return c;
}

// A vertex colour as D3DX packs one: each channel times 255, rounded to the nearest byte, and
// out-of-range channels held to 0..1 (0.5 gives 0x80, 0.25 gives 0x40).
D3DCOLOR packColour(const D3DCOLORVALUE& c) {
  auto channel = [](float f) { return f >= 1.0f ? 0xFFu : f > 0.0f ? DWORD(f * 255.0f + 0.5f) : 0u; };
  return (channel(c.a) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

// D3DX hands out unit normals whatever length the file stores; a zero normal stays zero, as
// it has no direction to keep.
void normalise(float* n) {
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > 0)
    for (int k = 0; k < 3; ++k) n[k] /= length;
}

std::optional<Material> readMaterial(const Object& o) {
  Numbers n(o.numbers);
  Material m{};
  m.material.Diffuse = colour(n, true);
  m.material.Power = n.next();
  m.material.Specular = colour(n, false);
  m.material.Emissive = colour(n, false);
  m.material.Ambient = {0, 0, 0, 1};
  if (!n.ok()) return std::nullopt;
  if (const Object* t = child(o, "TextureFilename")) {
    if (t->strings.empty()) return std::nullopt;
    m.texture = t->strings.front();
  }
  return m;
}

// What D3DX gives a mesh without a material list: grey diffuse and specular with alpha 0,
// everything else zero, no texture.
Material defaultMaterial() {
  Material m{};
  m.material.Diffuse = {0.5f, 0.5f, 0.5f, 0.0f};
  m.material.Specular = {0.5f, 0.5f, 0.5f, 0.0f};
  return m;
}

// A vertex of one mesh and the normal a face gives it: a vertex is copied once per distinct
// normal. Texture coordinates and colour belong to the position, so the pair decides.
struct CopyKey {
  uint32_t position;
  uint32_t normal[3];  // bit patterns, -0 taken as +0 so that equal normals match
  bool operator==(const CopyKey& o) const {
    return position == o.position && std::equal(normal, normal + 3, o.normal);
  }
};
struct CopyKeyHash {
  size_t operator()(const CopyKey& k) const {
    uint64_t h = k.position;
    for (uint32_t n : k.normal) h = (h ^ n) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29));
  }
};
CopyKey copyKey(uint32_t position, const float* normal) {
  CopyKey key{position, {}};
  for (int k = 0; k < 3; ++k) {
    float f = normal[k] + 0.0f;
    std::memcpy(&key.normal[k], &f, 4);
  }
  return key;
}

// The frame transforms: positions as points, normals by the inverse transpose (the cofactor
// matrix over the determinant) with their lengths kept. A mirroring frame has a negative
// determinant, which turns the normals with the surface.
void transformVertices(std::vector<Vertex>& vertices, const Matrix& transform) {
  const auto& m = transform.m;
  float a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0],
        h = m[2][1], i = m[2][2];
  float cof[3][3] = {{e * i - f * h, -(d * i - f * g), d * h - e * g},
                     {-(b * i - c * h), a * i - c * g, -(a * h - b * g)},
                     {b * f - c * e, -(a * f - c * d), a * e - b * d}};
  const float determinant = a * cof[0][0] + b * cof[0][1] + c * cof[0][2];
  const float sign = determinant < 0 ? -1.0f : 1.0f;
  for (Vertex& v : vertices) {
    float p[3] = {v.position[0], v.position[1], v.position[2]};
    for (int k = 0; k < 3; ++k) v.position[k] = p[0] * m[0][k] + p[1] * m[1][k] + p[2] * m[2][k] + m[3][k];
    float nrm[3] = {v.normal[0], v.normal[1], v.normal[2]};
    float length0 = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    float out[3];
    for (int k = 0; k < 3; ++k) out[k] = nrm[0] * cof[0][k] + nrm[1] * cof[1][k] + nrm[2] * cof[2][k];
    float length1 = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    for (int k = 0; k < 3; ++k) v.normal[k] = length1 > 0 ? sign * out[k] * (length0 / length1) : 0.0f;
  }
}

class Builder {
 public:
  Builder(const std::vector<Object>& top, size_t maxVertices) : maxVertices_(maxVertices) {
    for (const Object& o : top)
      if (o.type == "Material" && !o.name.empty()) named_[o.name] = &o;
  }

  bool visit(const Object& o, const Matrix& parent) {
    if (o.type == "Frame") {
      Matrix local = Matrix::identity();
      for (const Object& c : o.children) {
        if (c.type == "FrameTransformMatrix") {
          Numbers n(c.numbers);
          Matrix m;
          for (auto& row : m.m)
            for (float& f : row) f = n.next();
          if (!n.ok()) return false;
          local = local * m;
        } else if (!visit(c, local * parent)) {
          return false;
        }
      }
      return true;
    }
    if (o.type == "Mesh") return addMesh(o, parent);
    if (o.type == "Material" && !o.name.empty()) named_[o.name] = &o;
    return true;
  }

  MeshData& data() { return data_; }
  HRESULT error() const { return error_; }

 private:
  // One Mesh object's own data, checked and ready to merge.
  struct Parts {
    uint32_t vertexCount = 0;
    std::vector<float> positions;  // three per vertex
    Polygons faces;
    std::vector<float> normals;  // three per normal, empty without MeshNormals
    Polygons normalFaces;
    std::vector<D3DCOLOR> colours;  // one per vertex, empty without MeshVertexColors
    DeclValues perVertex;           // texture coordinates, DeclData's normals and colours
  };

  bool fail(HRESULT error) {
    error_ = error;
    return false;
  }

  bool addMesh(const Object& mesh, const Matrix& transform) {
    Parts parts;
    std::vector<uint32_t> faceMaterial;
    if (!readGeometry(mesh, parts) || !readMaterials(mesh, parts.faces.size(), faceMaterial)) return false;
    // D3DX makes a mesh of each Mesh object before it merges them, and no mesh can be made
    // without a face: the load fails at the first such object, whatever comes after it.
    if (parts.faces.size() == 0) return fail(D3DERR_INVALIDCALL);
    std::vector<Vertex> vertices;
    std::vector<uint32_t> source;
    if (!buildVertices(parts, faceMaterial, vertices, source)) return false;
    transformVertices(vertices, transform);
    appendExtras(parts.perVertex, source);
    data_.vertices.insert(data_.vertices.end(), vertices.begin(), vertices.end());
    return true;
  }

  bool readGeometry(const Object& mesh, Parts& parts) {
    Numbers n(mesh.numbers);
    parts.vertexCount = n.count(3);
    if (!n.ok()) return false;
    if (data_.vertices.size() + parts.vertexCount > maxVertices_) return fail(D3DERR_INVALIDCALL);
    parts.positions.resize(size_t(parts.vertexCount) * 3);
    for (float& f : parts.positions) f = n.next();
    if (!n.ok() || !readPolygons(n, parts.vertexCount, parts.faces)) return false;

    // Normals have their own face list, which must match the mesh's face for face.
    if (const Object* o = child(mesh, "MeshNormals")) {
      Numbers nn(o->numbers);
      uint32_t count = nn.count(3);
      parts.normals.resize(size_t(count) * 3);
      for (float& f : parts.normals) f = nn.next();
      if (!nn.ok() || !readPolygons(nn, count, parts.normalFaces) || parts.normalFaces.start != parts.faces.start)
        return false;
      for (size_t i = 0; i < parts.normals.size(); i += 3) normalise(&parts.normals[i]);
    }
    if (const Object* o = child(mesh, "MeshTextureCoords")) {
      Numbers nt(o->numbers);
      uint32_t count = nt.count(2);
      if (!nt.ok() || count != parts.vertexCount) return false;
      parts.perVertex.uvSets.emplace_back(size_t(count) * 2);
      for (float& f : parts.perVertex.uvSets[0]) f = nt.next();
    }
    return readColours(mesh, parts) && readDecl(mesh, parts);
  }

  // Colours are given by vertex index; a vertex the list leaves out is white with alpha 0.
  bool readColours(const Object& mesh, Parts& parts) {
    const Object* o = child(mesh, "MeshVertexColors");
    if (!o) return true;
    Numbers nc(o->numbers);
    uint32_t count = nc.count(5);
    parts.colours.assign(parts.vertexCount, 0x00FFFFFF);
    for (uint32_t k = 0; k < count && nc.ok(); ++k) {
      uint32_t index = nc.index(parts.vertexCount);
      D3DCOLOR c = packColour(colour(nc, true));
      if (nc.ok()) parts.colours[index] = c;
    }
    return nc.ok();
  }

  // DeclData adds per-vertex data; what the mesh's own templates already give may not come twice.
  bool readDecl(const Object& mesh, Parts& parts) {
    const Object* o = child(mesh, "DeclData");
    if (!o) return true;
    DeclValues decl;
    HRESULT result = readDeclData(o->words, parts.vertexCount, decl);
    if (FAILED(result)) return fail(result);
    DeclValues& own = parts.perVertex;
    const bool twice = (!decl.normals.empty() && !parts.normals.empty()) ||
                       (!decl.diffuse.empty() && !parts.colours.empty()) ||
                       (!decl.uvSets.empty() && !own.uvSets.empty() && !decl.uvSets[0].empty());
    if (twice) return false;
    own.normals = std::move(decl.normals);
    if (!decl.diffuse.empty()) parts.colours = std::move(decl.diffuse);
    own.specular = std::move(decl.specular);
    if (decl.uvSets.size() > own.uvSets.size()) own.uvSets.resize(decl.uvSets.size());
    for (size_t k = 0; k < decl.uvSets.size(); ++k)
      if (!decl.uvSets[k].empty()) own.uvSets[k] = std::move(decl.uvSets[k]);
    // A vertex format has sets 0 to n - 1: one set missing below another cannot be carried.
    for (const auto& set : own.uvSets)
      if (set.empty()) return fail(E_NOTIMPL);
    return true;
  }

  // Appends the mesh's materials and gives each polygon its material's index in the merged list.
  bool readMaterials(const Object& mesh, size_t faceCount, std::vector<uint32_t>& faceMaterial) {
    const uint32_t materialBase = uint32_t(data_.materials.size());
    faceMaterial.assign(faceCount, materialBase);
    const Object* list = child(mesh, "MeshMaterialList");
    if (!list) {
      // Meshes without a material list share one default material.
      if (!defaultMaterial_) {
        defaultMaterial_ = materialBase;
        data_.materials.push_back(defaultMaterial());
      }
      std::fill(faceMaterial.begin(), faceMaterial.end(), *defaultMaterial_);
      return true;
    }
    Numbers nm(list->numbers);
    uint32_t materialCount = nm.count(0);
    uint32_t indexCount = nm.count(1);
    for (uint32_t f = 0; f < indexCount && nm.ok(); ++f) {
      uint32_t index = nm.index(std::max(materialCount, 1u));
      if (f < faceCount) faceMaterial[f] = materialBase + index;
    }
    if (!nm.ok()) return false;
    // Faces past the end of the list take the last index given.
    for (size_t f = indexCount; f < faceCount && indexCount > 0; ++f) faceMaterial[f] = faceMaterial[indexCount - 1];
    uint32_t found = 0;
    for (const Object& c : list->children) {
      const Object* m = &c;
      if (c.type == "@ref") {
        auto it = named_.find(c.name);
        if (it == named_.end()) return false;
        m = it->second;
      } else if (c.type != "Material") {
        continue;
      }
      auto material = readMaterial(*m);
      if (!material) return false;
      if (found++ < materialCount) data_.materials.push_back(*material);
    }
    if (found < materialCount) return false;
    if (materialCount == 0) data_.materials.push_back(defaultMaterial());
    return true;
  }

  // The mesh's vertices, with its fanned triangles appended to the merged index list: a
  // position keeps its index with the first normal a face gives it, and each other normal for
  // the same position makes one copy at the end; source gives each vertex's position. Fails
  // as soon as the merged mesh would pass the vertex limit.
  bool buildVertices(const Parts& parts, const std::vector<uint32_t>& faceMaterial, std::vector<Vertex>& vertices,
                     std::vector<uint32_t>& source) {
    const uint32_t base = uint32_t(data_.vertices.size());
    const DeclValues& pv = parts.perVertex;
    vertices.assign(parts.vertexCount, Vertex{});
    source.resize(parts.vertexCount);
    std::iota(source.begin(), source.end(), 0u);
    for (uint32_t v = 0; v < parts.vertexCount; ++v) {
      std::copy_n(&parts.positions[size_t(v) * 3], 3, vertices[v].position);
      if (!pv.normals.empty()) std::copy_n(&pv.normals[size_t(v) * 3], 3, vertices[v].normal);
      if (!pv.uvSets.empty()) std::copy_n(&pv.uvSets[0][size_t(v) * 2], 2, vertices[v].uv);
      vertices[v].colour = parts.colours.empty() ? 0xFFFFFFFF : parts.colours[v];
    }
    data_.hasNormals |= !parts.normals.empty() || !pv.normals.empty();
    data_.hasColours |= !parts.colours.empty();
    std::vector<bool> normalSet(parts.vertexCount, false);
    std::unordered_map<CopyKey, uint32_t, CopyKeyHash> copies;
    constexpr uint32_t kFull = ~0u;
    auto vertexFor = [&](uint32_t position, const float* normal) -> uint32_t {
      if (!normal) return position;
      if (!normalSet[position]) {
        std::copy_n(normal, 3, vertices[position].normal);
        normalSet[position] = true;
        copies.emplace(copyKey(position, normal), position);
        return position;
      }
      auto [it, added] = copies.emplace(copyKey(position, normal), uint32_t(vertices.size()));
      if (!added) return it->second;
      if (base + vertices.size() + 1 > maxVertices_) return kFull;
      Vertex copy = vertices[position];
      std::copy_n(normal, 3, copy.normal);
      vertices.push_back(copy);
      source.push_back(position);
      return it->second;
    };
    std::vector<uint32_t> corners;
    for (size_t f = 0; f < parts.faces.size(); ++f) {
      const uint32_t* face = parts.faces.polygon(f);
      const uint32_t* normalFace = parts.normals.empty() ? nullptr : parts.normalFaces.polygon(f);
      corners.resize(parts.faces.cornerCount(f));
      for (size_t c = 0; c < corners.size(); ++c) {
        corners[c] = vertexFor(face[c], normalFace ? &parts.normals[size_t(normalFace[c]) * 3] : nullptr);
        if (corners[c] == kFull) return fail(D3DERR_INVALIDCALL);
      }
      for (size_t c = 1; c + 1 < corners.size(); ++c) {
        data_.indices.insert(data_.indices.end(), {base + corners[0], base + corners[c], base + corners[c + 1]});
        data_.attributes.push_back(faceMaterial[f]);
      }
    }
    return true;
  }

  // The specular colours and texture coordinate sets past the first of the vertices about to
  // be appended, taken from their positions. Meshes merged without them get zeros.
  void appendExtras(const DeclValues& pv, const std::vector<uint32_t>& source) {
    const size_t before = data_.vertices.size();
    if (pv.uvSets.size() > data_.texSets) growTexSets(uint32_t(pv.uvSets.size()));
    if (!pv.specular.empty() && !data_.hasSpecular) {
      data_.hasSpecular = true;
      data_.speculars.assign(before, 0);
    }
    if (data_.hasSpecular)
      for (uint32_t s : source) data_.speculars.push_back(pv.specular.empty() ? 0 : pv.specular[s]);
    if (data_.texSets < 2) return;
    for (uint32_t s : source)
      for (uint32_t k = 1; k < data_.texSets; ++k)
        for (int c = 0; c < 2; ++c) data_.moreUvs.push_back(k < pv.uvSets.size() ? pv.uvSets[k][size_t(s) * 2 + c] : 0.0f);
  }

  // More texture coordinate sets for every vertex merged so far, the new ones zero.
  void growTexSets(uint32_t sets) {
    const size_t oldStride = data_.texSets > 1 ? 2 * (data_.texSets - 1) : 0, newStride = 2 * (sets - 1);
    std::vector<float> grown(data_.vertices.size() * newStride, 0.0f);
    for (size_t v = 0; v < data_.vertices.size(); ++v)
      std::copy_n(data_.moreUvs.data() + v * oldStride, oldStride, grown.data() + v * newStride);
    data_.moreUvs = std::move(grown);
    data_.texSets = sets;
  }

  size_t maxVertices_;
  std::map<std::string, const Object*> named_;
  std::optional<uint32_t> defaultMaterial_;
  MeshData data_;
  HRESULT error_ = E_FAIL;
};

}  // namespace

std::optional<MeshData> buildMesh(const std::vector<Object>& objects, size_t maxVertices, HRESULT* error) {
  HRESULT ignored;
  HRESULT& result = error ? *error : ignored;
  Builder builder(objects, maxVertices);
  for (const Object& o : objects)
    if (!builder.visit(o, Matrix::identity())) {
      result = builder.error();
      return std::nullopt;
    }
  MeshData data = std::move(builder.data());
  if (data.indices.empty()) {
    // Every mesh has faces (addMesh): the file has no mesh at all, no data to make one from.
    result = E_FAIL;
    return std::nullopt;
  }
  result = D3D_OK;
  // Subset i holds the triangles of material i, in file order.
  std::vector<uint32_t> order(data.attributes.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t x, uint32_t y) { return data.attributes[x] < data.attributes[y]; });
  std::vector<uint32_t> indices, attributes;
  indices.reserve(data.indices.size());
  attributes.reserve(data.attributes.size());
  for (uint32_t t : order) {
    indices.insert(indices.end(), &data.indices[size_t(t) * 3], &data.indices[size_t(t) * 3] + 3);
    attributes.push_back(data.attributes[t]);
  }
  data.indices = std::move(indices);
  data.attributes = std::move(attributes);
  return data;
}

}  // namespace kestra::xfile
