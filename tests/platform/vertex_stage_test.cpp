// The fixed-function vertex stage on the CPU: lit colours against Direct3D 9's lighting
// equations worked in double precision, where pixel centres land, and which draws it drops.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vertex_stage.h"

namespace {

using kestra::BatchVertex;
using kestra::StageInput;
using kestra::StageLight;
using kestra::VertexStageState;

// The fields must stay in the order Direct3D fixes for kFvf: position, normal, diffuse, specular.
// process() hands the vector over as raw bytes with sizeof(Vertex), 32, as the stride, so a new or
// moved field needs the format changed with it.
struct Vertex {
  float x, y, z, nx, ny, nz;
  D3DCOLOR diffuse, specular;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;

D3DMATRIX identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Camera space is world space (identity view and projection), so the lights below are given
// where the stage reads them.
VertexStageState litState() {
  VertexStageState s;
  s.view = s.projection = identity();
  // The matrix for normals is a 3 x 3 of its own, with its diagonal at 0, 4 and 8. Changing view
  // does not change it, so a lit test with another view would have to set both.
  s.viewNormal[0] = s.viewNormal[4] = s.viewNormal[8] = 1.0f;
  s.viewport[2] = s.viewport[3] = 600.0f;
  s.depthRange[1] = 1.0f;
  s.lighting = true;
  s.localViewer = true;
  s.globalAmbient[0] = 0.25f, s.globalAmbient[1] = 0.2f, s.globalAmbient[2] = 0.1f;
  return s;
}

StageLight directional(float x, float y, float z, float r, float g, float b) {
  StageLight l;
  l.type = D3DLIGHT_DIRECTIONAL;
  // The direction must have length 1, because the dot products with it are taken as cosines:
  // (-1,-1,-1) becomes about -0.577 in each part. A zero vector would divide by zero here.
  const float n = std::sqrt(x * x + y * y + z * z);
  l.direction[0] = x / n, l.direction[1] = y / n, l.direction[2] = z / n;
  l.diffuse[0] = r, l.diffuse[1] = g, l.diffuse[2] = b;
  l.specular[0] = l.specular[1] = l.specular[2] = 0.8f;
  l.ambient[0] = 0.1f, l.ambient[1] = 0.05f, l.ambient[2] = 0.0f;
  return l;
}

// Builds on a directional light along +z, which is also the way a spot light made here points. The
// attenuation divides by 0.5 + 0.02d + 0.001d², so at distance 10 the light is scaled by 1 / 0.8 =
// 1.25.
StageLight local(D3DLIGHTTYPE type, float x, float y, float z, float range) {
  StageLight l = directional(0, 0, 1, 1.0f, 0.9f, 0.7f);
  l.type = type;
  l.position[0] = x, l.position[1] = y, l.position[2] = z;
  l.range = range;
  l.attenuation[0] = 0.5f, l.attenuation[1] = 0.02f, l.attenuation[2] = 0.001f;
  l.falloff = 2.0f;
  // The cone's angles are kept as cosines, so the inner cone has the larger value: about 0.955
  // against 0.765 for the outer one.
  l.cosHalfTheta = std::cos(0.3f), l.cosHalfPhi = std::cos(0.7f);
  return l;
}

D3DCOLORVALUE colour(float r, float g, float b, float a) { return {r, g, b, a}; }

// Takes one 8-bit channel to the range 0..1: 0x40 gives 64 / 255, about 0.251.
double channel(D3DCOLOR c, int shift) { return double((c >> shift) & 0xFF) / 255.0; }

// Direct3D 9's lighting of one vertex in camera space, in double precision.
struct Lit {
  double diffuse[4], specular[4];
};
// Works out the expected colours for process(). The vertex is given where it ends up in camera
// space, while normalScale stands for what the world transform does to its normal. Light is summed
// over all the lights first, then multiplied by the material's or the vertex's colours and clamped
// once at the end.
Lit reference(const VertexStageState& s, const D3DMATERIAL9& m, const Vertex& v, float normalScale) {
  double n[3] = {v.nx * normalScale, v.ny * normalScale, v.nz * normalScale};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Without normalizeNormals a short normal stays short and dims the light: at scale 0.5 the
  // diffuse part is halved. The length check keeps a zero normal from being divided by zero.
  if (s.normalizeNormals && length > 0)
    for (double& c : n) c /= length;
  const double p[3] = {v.x, v.y, v.z};
  const double plen = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  // A viewer that is not local looks from far back along the camera's axis.
  const double toEye[3] = {s.localViewer ? -p[0] / plen : 0.0, s.localViewer ? -p[1] / plen : 0.0,
                           s.localViewer ? -p[2] / plen : -1.0};
  // The global ambient light goes in once, before the loop, and so is there even when no light
  // reaches the vertex.
  double ambient[3] = {s.globalAmbient[0], s.globalAmbient[1], s.globalAmbient[2]}, diffuse[3] = {},
         specular[3] = {};
  for (int i = 0; i < s.lightCount; ++i) {
    const StageLight& l = s.lights[size_t(i)];
    double dir[3], atten = 1;
    if (l.type == D3DLIGHT_DIRECTIONAL) {
      // A light's direction is the way it shines, so it is negated to point from the vertex to the
      // light, as dir does for the other kinds.
      for (int c = 0; c < 3; ++c) dir[c] = -l.direction[c];
    } else {
      double d[3] = {l.position[0] - p[0], l.position[1] - p[1], l.position[2] - p[2]};
      const double dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // A light out of range adds nothing at all, not even its ambient part. In the cases the
      // point light at (3,-2,-6) is between about 15.7 and 26.2 from the vertices, so a range of
      // 50 reaches all of them and a range of 4 none.
      if (dist > l.range) continue;
      for (int c = 0; c < 3; ++c) dir[c] = d[c] / dist;
      atten = 1 / (l.attenuation[0] + l.attenuation[1] * dist + l.attenuation[2] * dist * dist);
      if (l.type == D3DLIGHT_SPOT) {
        // The cosine of the angle between the spot's axis and the line from the light to the
        // vertex; the minus is there because dir points the other way.
        const double rho = -(dir[0] * l.direction[0] + dir[1] * l.direction[1] + dir[2] * l.direction[2]);
        // Full light inside the inner cone, none outside the outer one, and a power curve between.
        // The vertex (-3,2,8) seen from the spot at (1,1,2) has rho of about 0.824, which is 0.31
        // of the way from 0.765 to 0.955; with a falloff of 2 that leaves about 0.097 of the
        // light.
        if (rho <= l.cosHalfPhi) atten = 0;
        else if (rho <= l.cosHalfTheta)
          atten *= std::pow((rho - l.cosHalfPhi) / (l.cosHalfTheta - l.cosHalfPhi), l.falloff);
      }
    }
    const double nl = n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2];
    // The halfway vector between the directions to the eye and to the light. Both have length 1,
    // so their plain sum lies midway, and only the sum's own length has to be divided out of nh
    // below.
    double h[3] = {toEye[0] + dir[0], toEye[1] + dir[1], toEye[2] + dir[2]};
    const double hlen = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    const double nh = (n[0] * h[0] + n[1] * h[1] + n[2] * h[2]) / hlen;
    for (int c = 0; c < 3; ++c) {
      // Ambient light is added whichever way the normal faces, while the diffuse and specular
      // parts below need the light in front of the surface.
      ambient[c] += atten * l.ambient[c];
      if (nl > 0) diffuse[c] += atten * nl * l.diffuse[c];
      // With a power of 0 the pow gives 1, so the specular colour comes in full wherever both
      // cosines are positive; without those checks it would also appear on faces turned away.
      if (nl > 0 && nh > 0 && s.specular) specular[c] += atten * std::pow(nh, double(m.Power)) * l.specular[c];
    }
  }
  // Material colours, or the vertex's when D3DRS_COLORVERTEX names them.
  auto pick = [&](DWORD source, const D3DCOLORVALUE& material, double out[4]) {
    const double mat[4] = {material.r, material.g, material.b, material.a};
    for (int c = 0; c < 4; ++c) out[c] = mat[c];
    if (source == D3DMCS_COLOR1 || source == D3DMCS_COLOR2) {
      const D3DCOLOR vc = source == D3DMCS_COLOR1 ? v.diffuse : v.specular;
      // Shifts that take red, green, blue and alpha, in that order, out of a 0xAARRGGBB colour.
      const int shifts[4] = {16, 8, 0, 24};
      for (int c = 0; c < 4; ++c) out[c] = channel(vc, shifts[c]);
    }
  };
  double cd[4], ca[4], cs[4], ce[4];
  pick(s.diffuseSource, m.Diffuse, cd);
  pick(s.ambientSource, m.Ambient, ca);
  pick(s.specularSource, m.Specular, cs);
  pick(s.emissiveSource, m.Emissive, ce);
  auto clamp = [](double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); };
  Lit out;
  for (int c = 0; c < 3; ++c) {
    // Only the finished sum is clamped. The light sums may pass 1 on the way, and clamping them
    // earlier would give a different colour once a dark material scales them down.
    out.diffuse[c] = clamp(ce[c] + ca[c] * ambient[c] + cd[c] * diffuse[c]);
    out.specular[c] = clamp(cs[c] * specular[c]);
  }
  // Alpha takes no part in the lighting: it comes straight from the chosen diffuse colour, and for
  // the specular output from the chosen specular one.
  out.diffuse[3] = clamp(cd[3]);
  out.specular[3] = clamp(cs[3]);
  return out;
}

std::vector<BatchVertex> process(const VertexStageState& s, const std::vector<Vertex>& vertices, const D3DMATRIX& world,
                                 const D3DMATERIAL9& material, bool* shown = nullptr) {
  // Static because every call uses the same format, so it is decoded once.
  static const kestra::FvfLayout layout = kestra::decodeFvf(kFvf);
  std::vector<BatchVertex> out(vertices.size());
  // The input holds only pointers to the layout, vertices, matrix and material, all of which
  // outlive the call below. The output must have room for as many vertices as the input names.
  const StageInput input{&layout,   reinterpret_cast<const BYTE*>(vertices.data()), sizeof(Vertex), UINT(vertices.size()),
                         &world,    &material,
                         -1};
  const bool visible = kestra::processVertices(s, input, out.data());
  if (shown) *shown = visible;
  return out;
}

// Runs each case's lights and settings over all the vertices and compares every channel with
// reference(). The cases vary one thing at a time where they can, so a failure's name points to
// the part of the equations at fault.
TEST(VertexStage, LitColoursFollowDirect3DsEquationsWithinAFractionOfAUnit) {
  D3DMATERIAL9 base{};
  base.Diffuse = colour(0.8f, 0.6f, 0.4f, 0.7f);
  base.Ambient = colour(0.5f, 0.5f, 0.9f, 1);
  base.Specular = colour(0.6f, 0.7f, 0.8f, 0.5f);
  base.Emissive = colour(0.05f, 0.0f, 0.1f, 0);
  base.Power = 8;
  struct Case {
    const char* name;
    std::vector<StageLight> lights;
    bool specular, normalize;
    float power;
    float normalScale;  // the world transform scales by this much
    DWORD diffuseSource, ambientSource, specularSource;
    // This field and the next have defaults and come last, so only the cases that need another
    // value have to list them.
    bool localViewer = true;
    DWORD emissiveSource = D3DMCS_MATERIAL;
  };
  const DWORD material = D3DMCS_MATERIAL;
  const Case cases[] = {
      {"directional, as the game lights", {directional(-1, -1, -1, 1, 1, 1)}, false, false, 8, 1, material, material, material},
      {"short normals left short", {directional(0.2f, -0.3f, 1, 1, 1, 1)}, false, false, 8, 0.5f, material, material, material},
      {"short normals normalised", {directional(0.2f, -0.3f, 1, 1, 1, 1)}, false, true, 8, 0.5f, material, material, material},
      {"specular of power 0, as the HUD text", {directional(-1, -1, 1, 1, 1, 1)}, true, true, 0, 1, material, material, material},
      {"specular of power 8", {directional(-0.4f, 0.3f, 1, 1, 0.5f, 1)}, true, false, 8, 1, material, material, material},
      {"point light", {local(D3DLIGHT_POINT, 3, -2, -6, 50)}, true, false, 8, 1, material, material, material},
      {"point light out of range", {local(D3DLIGHT_POINT, 3, -2, -6, 4)}, true, false, 8, 1, material, material, material},
      {"spot light", {local(D3DLIGHT_SPOT, 1, 1, 2, 50)}, true, false, 4, 1, material, material, material},
      {"two lights", {directional(-1, -1, 1, 0.5f, 0.5f, 0.5f), local(D3DLIGHT_POINT, -4, 0, -5, 50)}, true, false, 8, 1,
       material, material, material},
      {"vertex colours as sources", {directional(-1, 0.5f, 1, 1, 1, 1)}, true, false, 8, 1, D3DMCS_COLOR1, D3DMCS_COLOR1,
       D3DMCS_COLOR2},
      {"specular of power 8 for a viewer that is not local", {directional(-0.4f, 0.3f, 1, 1, 0.5f, 1)}, true, false, 8, 1,
       material, material, material, false},
      {"emissive colour from the vertex", {directional(-1, 0.5f, 1, 1, 1, 1)}, true, false, 8, 1, material, material,
       material, true, D3DMCS_COLOR2},
  };
  // Vertices in front of the camera, normals towards it and away, some tilted.
  const std::vector<Vertex> vertices = {
      {0, 0, 10, 0, 0, -1, 0xFF40C0FF, 0x80FF8020},     {2, -1, 12, 0.3f, 0.2f, -1, 0xC0FF4040, 0xFF204080},
      {-3, 2, 8, -0.5f, 0.4f, -0.8f, 0x80808080, 0},     {1, 1, 20, 0, 0, 1, 0xFFFFFFFF, 0xFFFFFFFF},
      {-1, -2, 15, 0.7f, -0.7f, 0, 0x20406080, 0x10203040}, {4, 3, 9, -0.2f, 0.9f, -0.3f, 0xFF00FF00, 0xFFFF00FF},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    VertexStageState s = litState();
    s.specular = k.specular;
    s.normalizeNormals = k.normalize;
    s.diffuseSource = k.diffuseSource;
    s.ambientSource = k.ambientSource;
    s.specularSource = k.specularSource;
    s.localViewer = k.localViewer;
    s.emissiveSource = k.emissiveSource;
    s.lightCount = int(k.lights.size());
    for (size_t i = 0; i < k.lights.size(); ++i) s.lights[i] = k.lights[i];
    D3DMATERIAL9 m = base;
    // Only the power differs between the cases; the material's colours are shared.
    m.Power = k.power;
    // A world transform that scales by 1/normalScale scales the normals by normalScale.
    std::vector<Vertex> scaled = vertices;
    // Shrinking the positions undoes the world transform's growth. At normalScale 0.5 a z of 10
    // becomes 5 and the world scale of 2 brings it back to 10, so distances and view directions
    // stay put and only the normals change.
    for (Vertex& v : scaled) v.x *= k.normalScale, v.y *= k.normalScale, v.z *= k.normalScale;
    D3DMATRIX world = identity();
    world._11 = world._22 = world._33 = 1.0f / k.normalScale;
    const std::vector<BatchVertex> out = process(s, scaled, world, m);
    for (size_t i = 0; i < vertices.size(); ++i) {
      // Given the unscaled vertices, since those are the camera-space positions that the scaled
      // ones return to.
      const Lit want = reference(s, m, vertices[i], k.normalScale);
      for (int c = 0; c < 4; ++c) {
        // A tenth of a unit of the 8-bit channel: far inside one unit after rounding.
        EXPECT_NEAR(out[i].diffuse[c], want.diffuse[c], 0.1 / 255) << "vertex " << i << " diffuse channel " << c;
        EXPECT_NEAR(out[i].specular[c], want.specular[c], 0.1 / 255) << "vertex " << i << " specular channel " << c;
      }
    }
  }
}

TEST(VertexStage, UnlitVerticesKeepTheirColoursWhiteAndBlackWhereTheyHaveNone) {
  VertexStageState s = litState();
  s.lighting = false;
  const std::vector<Vertex> vertices = {{0, 0, 10, 0, 0, -1, 0x80FF4000, 0x10203040}};
  // The material is all zero, so lighting wrongly applied would turn the colours black rather than
  // pass them through.
  const std::vector<BatchVertex> out = process(s, vertices, identity(), D3DMATERIAL9{});
  // Diffuse first, then specular, each as red, green, blue, alpha: 0x80FF4000 gives 255, 64, 0 and
  // 128 over 255, and 0x10203040 gives 32, 48, 64 and 16.
  const float want[8] = {1.0f, 64 / 255.0f, 0.0f, 128 / 255.0f, 32 / 255.0f, 48 / 255.0f, 64 / 255.0f, 16 / 255.0f};
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(out[0].diffuse[c], want[c]);
    EXPECT_FLOAT_EQ(out[0].specular[c], want[4 + c]);
  }
}

// Where a vertex lands in window pixels: GL's viewport mapping of its clip position, with y
// flipped back as the clip origin does. Direct3D's pixel (x, y) has its centre at (x + 0.5, y + 0.5).
void windowOf(const BatchVertex& v, const VertexStageState& s, double& x, double& y) {
  // Dividing by w takes the clip position to -1..1, which is then spread over the viewport: with a
  // left edge of 100 and a width of 600, 0 lands on 400. In y, -1 is the viewport's top edge, so
  // no further flip is needed.
  x = s.viewport[0] + (double(v.position[0]) / v.position[3] + 1) / 2 * s.viewport[2];
  y = s.viewport[1] + (1 + double(v.position[1]) / v.position[3]) / 2 * s.viewport[3];
}

// The wanted positions are the Direct3D pixel plus a half. World (15,15) is 15 * 8 = 120 and 15 *
// 6 = 90 in the viewport; the left edge of 100 and the half pixel make that (220.5, 90.5).
TEST(VertexStage, VerticesLandOnDirect3DsPixelCentres) {
  VertexStageState s = litState();
  s.lighting = false;
  s.viewport[0] = 100, s.viewport[1] = 0, s.viewport[2] = 600, s.viewport[3] = 600;
  // The game's camera: the 75 x 100 playfield over the viewport, y growing down the screen, so
  // world (x, y) is viewport coordinate (8x, 6y).
  s.view = identity();
  // The view turns y over and moves the playfield's middle to the origin: world y = 0 becomes 50,
  // which the projection takes to 1, the top of the screen.
  s.view._11 = 1, s.view._22 = -1, s.view._33 = -1;
  s.view._41 = -37.5f, s.view._42 = 50, s.view._43 = 100;
  s.projection = identity();
  // A projection without perspective: w stays 1, half the playfield's width and height map to 1,
  // and a depth of 1 to 1000 maps to 0..1.
  s.projection._11 = 2 / 75.0f, s.projection._22 = 2 / 100.0f, s.projection._33 = 1 / 999.0f;
  s.projection._43 = -1 / 999.0f;
  struct {
    float x, y;
    double wantX, wantY;
  } cases[] = {{0, 0, 100.5, 0.5}, {15, 15, 220.5, 90.5}, {74.875f, 99.5f, 699.5, 597.5}, {37.5f, 50, 400.5, 300.5}};
  for (const auto& k : cases) {
    const std::vector<BatchVertex> out = process(s, {{k.x, k.y, 0, 0, 0, 1, 0, 0}}, identity(), D3DMATERIAL9{});
    double x, y;
    windowOf(out[0], s, x, y);
    EXPECT_NEAR(x, k.wantX, 1e-3) << "world " << k.x << "," << k.y;
    EXPECT_NEAR(y, k.wantY, 1e-3) << "world " << k.x << "," << k.y;
  }
  // Pre-transformed vertices name the pixel directly, and rhw gives w.
  static const kestra::FvfLayout screen = kestra::decodeFvf(D3DFVF_XYZRHW);
  // Each point is x, y, z and rhw, four floats, hence the stride of 16 below.
  const float points[2][4] = {{0, 0, 0.5f, 1}, {250, 75, 0.25f, 0.5f}};
  BatchVertex out[2];
  // World matrix and material are null, since these vertices are already in place and unlit. The
  // viewport's left edge of 100 is not added to them either: the point (0,0) is wanted at 0.5, not
  // 100.5.
  const StageInput input{&screen, reinterpret_cast<const BYTE*>(points), 16, 2, nullptr, nullptr, -1};
  ASSERT_TRUE(kestra::processVertices(s, input, out));
  const double want[2][2] = {{0.5, 0.5}, {250.5, 75.5}};
  for (int i = 0; i < 2; ++i) {
    double x, y;
    windowOf(out[i], s, x, y);
    EXPECT_NEAR(x, want[i][0], 1e-3) << "point " << i;
    EXPECT_NEAR(y, want[i][1], 1e-3) << "point " << i;
    EXPECT_FLOAT_EQ(out[i].position[3], 1 / points[i][3]);
    // Depth has to survive the division by w: with rhw 0.5 w is 2, so the stage must give 0.5 for
    // z to come out as 0.25.
    EXPECT_NEAR(out[i].position[2] / out[i].position[3], points[i][2], 1e-6);
  }
}

// A draw may be dropped only when all its vertices lie beyond the same side. At (3,0) the triangle
// spans x 3 to 3.5 and goes; at (-1.2,0) one corner reaches x = -0.7, so it has to stay.
TEST(VertexStage, ADrawWhollyBeyondOneSideOfTheClipVolumeIsDropped) {
  VertexStageState s = litState();
  s.lighting = false;
  // Identity view and projection: the clip volume is -1..1 in x and y.
  auto triangle = [](float x, float y) {
    return std::vector<Vertex>{{x, y, 0.5f, 0, 0, 1, 0, 0}, {x + 0.5f, y, 0.5f, 0, 0, 1, 0, 0},
                               {x, y + 0.5f, 0.5f, 0, 0, 1, 0, 0}};
  };
  struct {
    float x, y;
    bool shown;
  } cases[] = {{3, 0, false}, {-3, 0, false}, {0, 3, false}, {0, -3, false}, {0, 0, true},
               {0.8f, 0.8f, true},  // straddles two sides
               {-1.2f, 0.0f, true}};
  for (const auto& k : cases) {
    bool shown = false;
    process(s, triangle(k.x, k.y), identity(), D3DMATERIAL9{}, &shown);
    EXPECT_EQ(shown, k.shown) << k.x << "," << k.y;
  }
  // A draw of many blocks: one vertex inside keeps it.
  std::vector<Vertex> many(300, Vertex{5, 5, 0.5f, 0, 0, 1, 0, 0});
  // Starts as the opposite of the expected answer, so the result must come from the call.
  bool shown = true;
  process(s, many, identity(), D3DMATERIAL9{}, &shown);
  EXPECT_FALSE(shown);
  // The vertex moved inside is far into the list, so the draw is kept only if the stage looks
  // beyond the first vertices before it decides.
  many[250].x = many[250].y = 0;
  process(s, many, identity(), D3DMATERIAL9{}, &shown);
  EXPECT_TRUE(shown);
}

}  // namespace
