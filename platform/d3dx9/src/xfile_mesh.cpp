// The objects of a .x file as one mesh, built as D3DX builds it: every Mesh in file order
// with the frame transforms that lead to it (row vectors: local x parent), polygons fanned
// (v0, vi, vi+1), a vertex copied when a face gives it another normal, the material lists of
// all meshes in order (nothing merged, unused materials kept), and one default material shared
// by the meshes without a list. Counts and indices are checked against the data actually present.
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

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
  explicit Numbers(const std::vector<double>& values) : v_(values) {}
  bool ok() const { return ok_; }
  size_t left() const { return v_.size() - i_; }
  double next() {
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
  const std::vector<double>& v_;
  size_t i_ = 0;
  bool ok_ = true;
};

// Polygons as lists of indices into a table of limit entries.
bool readPolygons(Numbers& n, uint32_t limit, std::vector<std::vector<uint32_t>>& polygons) {
  uint32_t count = n.count(4);
  polygons.resize(count);
  for (auto& polygon : polygons) {
    uint32_t corners = n.count(1);
    if (!n.ok() || corners < 3) return false;
    polygon.resize(corners);
    for (uint32_t& index : polygon) index = n.index(limit);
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
  c.r = float(n.next());
  c.g = float(n.next());
  c.b = float(n.next());
  c.a = withAlpha ? float(n.next()) : 1.0f;
  return c;
}

std::optional<Material> readMaterial(const Object& o) {
  Numbers n(o.numbers);
  Material m{};
  m.material.Diffuse = colour(n, true);
  m.material.Power = float(n.next());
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

Material defaultMaterial() {
  Material m{};
  m.material.Diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
  m.material.Ambient = {0, 0, 0, 1};
  m.material.Specular = {0.5f, 0.5f, 0.5f, 1.0f};
  m.material.Emissive = {0, 0, 0, 1};
  return m;
}

class Builder {
 public:
  explicit Builder(const std::vector<Object>& top) {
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
            for (float& f : row) f = float(n.next());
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

 private:
  // One Mesh object's own data, checked and ready to merge.
  struct Parts {
    uint32_t vertexCount = 0;
    std::vector<float> positions;  // three per vertex
    std::vector<std::vector<uint32_t>> faces;
    std::vector<float> normals;  // three per normal, empty without MeshNormals
    std::vector<std::vector<uint32_t>> normalFaces;
    std::vector<float> uvs;  // two per vertex, empty without MeshTextureCoords
  };

  bool addMesh(const Object& mesh, const Matrix& transform) {
    Parts parts;
    std::vector<uint32_t> faceMaterial;
    if (!readGeometry(mesh, parts) || !readMaterials(mesh, parts.faces.size(), faceMaterial)) return false;
    std::vector<Vertex> vertices = buildVertices(parts, faceMaterial);
    transformVertices(vertices, transform);
    data_.vertices.insert(data_.vertices.end(), vertices.begin(), vertices.end());
    return data_.vertices.size() <= kMaxItems;
  }

  bool readGeometry(const Object& mesh, Parts& parts) {
    Numbers n(mesh.numbers);
    parts.vertexCount = n.count(3);
    parts.positions.resize(size_t(parts.vertexCount) * 3);
    for (float& f : parts.positions) f = float(n.next());
    if (!n.ok() || !readPolygons(n, parts.vertexCount, parts.faces)) return false;

    // Normals have their own face list, which must match the mesh's face for face.
    if (const Object* o = child(mesh, "MeshNormals")) {
      Numbers nn(o->numbers);
      uint32_t count = nn.count(3);
      parts.normals.resize(size_t(count) * 3);
      for (float& f : parts.normals) f = float(nn.next());
      if (!nn.ok() || !readPolygons(nn, count, parts.normalFaces) || parts.normalFaces.size() != parts.faces.size())
        return false;
      for (size_t f = 0; f < parts.faces.size(); ++f)
        if (parts.normalFaces[f].size() != parts.faces[f].size()) return false;
      data_.hasNormals = true;
    }
    if (const Object* o = child(mesh, "MeshTextureCoords")) {
      Numbers nt(o->numbers);
      uint32_t count = nt.count(2);
      if (!nt.ok() || count != parts.vertexCount) return false;
      parts.uvs.resize(size_t(count) * 2);
      for (float& f : parts.uvs) f = float(nt.next());
      data_.hasTexCoords = true;
    }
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
  // position keeps its index with the first normal a face gives it, and another normal for
  // the same position makes a copy at the end.
  std::vector<Vertex> buildVertices(const Parts& parts, const std::vector<uint32_t>& faceMaterial) {
    const uint32_t base = uint32_t(data_.vertices.size());
    std::vector<Vertex> vertices(parts.vertexCount);
    std::vector<bool> normalSet(parts.vertexCount, false);
    std::multimap<uint32_t, uint32_t> copies;  // position -> copied vertex
    for (uint32_t v = 0; v < parts.vertexCount; ++v) {
      std::copy_n(&parts.positions[size_t(v) * 3], 3, vertices[v].position);
      if (!parts.uvs.empty()) std::copy_n(&parts.uvs[size_t(v) * 2], 2, vertices[v].uv);
    }
    auto vertexFor = [&](uint32_t position, const float* normal) -> uint32_t {
      if (!normal) return position;
      auto same = [&](uint32_t v) { return std::equal(normal, normal + 3, vertices[v].normal); };
      if (!normalSet[position]) {
        std::copy_n(normal, 3, vertices[position].normal);
        normalSet[position] = true;
        return position;
      }
      if (same(position)) return position;
      auto range = copies.equal_range(position);
      for (auto it = range.first; it != range.second; ++it)
        if (same(it->second)) return it->second;
      Vertex copy = vertices[position];
      std::copy_n(normal, 3, copy.normal);
      vertices.push_back(copy);
      copies.emplace(position, uint32_t(vertices.size() - 1));
      return uint32_t(vertices.size() - 1);
    };
    for (size_t f = 0; f < parts.faces.size(); ++f) {
      const std::vector<uint32_t>& face = parts.faces[f];
      std::vector<uint32_t> corners(face.size());
      for (size_t c = 0; c < corners.size(); ++c)
        corners[c] = vertexFor(face[c], parts.normals.empty() ? nullptr : &parts.normals[size_t(parts.normalFaces[f][c]) * 3]);
      for (size_t c = 1; c + 1 < corners.size(); ++c) {
        data_.indices.insert(data_.indices.end(), {base + corners[0], base + corners[c], base + corners[c + 1]});
        data_.attributes.push_back(faceMaterial[f]);
      }
    }
    return vertices;
  }

  // The frame transforms: positions as points, normals by the inverse transpose with their
  // lengths kept (the frames place a mesh; they do not change how it is lit).
  static void transformVertices(std::vector<Vertex>& vertices, const Matrix& transform) {
    const auto& m = transform.m;
    float a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0],
          h = m[2][1], i = m[2][2];
    float cof[3][3] = {{e * i - f * h, -(d * i - f * g), d * h - e * g},
                       {-(b * i - c * h), a * i - c * g, -(a * h - b * g)},
                       {b * f - c * e, -(a * f - c * d), a * e - b * d}};
    for (Vertex& v : vertices) {
      float p[3] = {v.position[0], v.position[1], v.position[2]};
      for (int k = 0; k < 3; ++k) v.position[k] = p[0] * m[0][k] + p[1] * m[1][k] + p[2] * m[2][k] + m[3][k];
      float nrm[3] = {v.normal[0], v.normal[1], v.normal[2]};
      float length0 = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
      float out[3];
      for (int k = 0; k < 3; ++k) out[k] = nrm[0] * cof[0][k] + nrm[1] * cof[1][k] + nrm[2] * cof[2][k];
      float length1 = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
      for (int k = 0; k < 3; ++k) v.normal[k] = length1 > 0 ? out[k] * (length0 / length1) : 0.0f;
    }
  }

  std::map<std::string, const Object*> named_;
  std::optional<uint32_t> defaultMaterial_;
  MeshData data_;
};

}  // namespace

std::optional<MeshData> buildMesh(const std::vector<Object>& objects) {
  Builder builder(objects);
  for (const Object& o : objects)
    if (!builder.visit(o, Matrix::identity())) return std::nullopt;
  MeshData data = std::move(builder.data());
  if (data.indices.empty()) return std::nullopt;  // a file with no mesh in it
  // Subset i holds the triangles of material i, in file order.
  std::vector<uint32_t> order(data.attributes.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t x, uint32_t y) { return data.attributes[x] < data.attributes[y]; });
  std::vector<uint32_t> indices, attributes;
  indices.reserve(data.indices.size());
  for (uint32_t t : order) {
    indices.insert(indices.end(), &data.indices[size_t(t) * 3], &data.indices[size_t(t) * 3] + 3);
    attributes.push_back(data.attributes[t]);
  }
  data.indices = std::move(indices);
  data.attributes = std::move(attributes);
  return data;
}

}  // namespace kestra::xfile
