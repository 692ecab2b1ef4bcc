// Direct3D 9's fixed-function vertex stage on the CPU.
//
// Vertex lighting follows Direct3D 9's documented equations, in camera space:
//   colour   = Emissive + Ambient * (GlobalAmbient + sum(Atten * Spot * LightAmbient))
//            + sum(Atten * Spot * Diffuse * LightDiffuse * max(N.L, 0))
//   specular = sum(Atten * Spot * Specular * LightSpecular * (N.H)^Power)   (only when enabled)
// with H = normalize(normalize(-V) + L) for a local viewer, else normalize((0,0,-1) + L) (the
// viewer far back along the camera's axis, which looks along +z);
// the lit alpha is the diffuse source's alpha. Each material colour comes from the material or,
// with D3DRS_COLORVERTEX, from the vertex colour that its source state names when the vertex
// has that colour. The specular colour is added after texturing (in the fragment shader).
//
// Vertices go through in blocks, each component in an array of its own, so that every step is a
// loop over plain arrays: the compiler makes vector instructions of them. Each transform is a
// step of its own (world, then view, then projection) rather than one combined matrix, in the
// order a vertex shader computes them, so positions round as they would on the GPU and edges
// on pixel centres fall to the same side.
#include "vertex_stage.h"

#include <kestra/d3d_math.h>

#include <cmath>
#include <cstring>

namespace kestra {
namespace {

// Each step runs over the block's lanes: its vertices rounded up to a multiple of kLanes, so a
// small draw does not pay for a whole block.
constexpr int kBlock = 64;
constexpr int kLanes = 8;
using Lane = float[kBlock];

// A D3DCOLOR channel as GL's vertex fetch converts a normalised byte.
constexpr float kUnorm = float(1.0 / 255.0);

struct Xyzw {
  Lane x, y, z, w;
};
struct Rgba {
  Lane r, g, b, a;
};

// One block of vertices, component by component. Lanes past the draw's last vertex hold zeros
// and are computed but never stored.
struct Block {
  int lanes;
  Xyzw in;             // the vertex's position: model space, or screen x, y, z and rhw
  Xyzw world, eye, clip;
  Lane nx, ny, nz;     // normal: model space, then camera space
  Rgba vertexDiffuse, vertexSpecular;
  Rgba materialDiffuse, materialAmbient, materialSpecular, materialEmissive;
  Lane ambient[3], diffuse[3], specular[3];  // the lights' sums
  Lane toEyeX, toEyeY, toEyeZ;
  Rgba outDiffuse, outSpecular;
};

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// to = from * m, a row vector through a 4x4 matrix.
void transform(int lanes, const Xyzw& from, const D3DMATRIX& m, Xyzw& to) {
  for (int i = 0; i < lanes; ++i) {
    const float x = from.x[i], y = from.y[i], z = from.z[i], w = from.w[i];
    to.x[i] = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + w * m.m[3][0];
    to.y[i] = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + w * m.m[3][1];
    to.z[i] = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + w * m.m[3][2];
    to.w[i] = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + w * m.m[3][3];
  }
}

// The normal through a row-major 3x3 matrix, in place.
void transformNormals(Block& b, const float* n) {
  for (int i = 0; i < b.lanes; ++i) {
    const float x = b.nx[i], y = b.ny[i], z = b.nz[i];
    b.nx[i] = x * n[0] + y * n[3] + z * n[6];
    b.ny[i] = x * n[1] + y * n[4] + z * n[7];
    b.nz[i] = x * n[2] + y * n[5] + z * n[8];
  }
}

void colourOf(const BYTE* at, Rgba& c, int i) {
  D3DCOLOR v;
  std::memcpy(&v, at, 4);
  c.r[i] = float((v >> 16) & 0xFF) * kUnorm;
  c.g[i] = float((v >> 8) & 0xFF) * kUnorm;
  c.b[i] = float(v & 0xFF) * kUnorm;
  c.a[i] = float(v >> 24) * kUnorm;
}

void fill(int lanes, Rgba& c, const D3DCOLORVALUE& v) {
  for (int i = 0; i < lanes; ++i) {
    c.r[i] = v.r;
    c.g[i] = v.g;
    c.b[i] = v.b;
    c.a[i] = v.a;
  }
}

// Reads the positions of vertices [start, start + n) of the draw into the block; the other
// lanes get zeros.
void gatherPositions(const StageInput& input, UINT start, int n, Block& b) {
  const FvfLayout& layout = *input.layout;
  b.lanes = (n + kLanes - 1) / kLanes * kLanes;
  const size_t pad = sizeof(float) * size_t(b.lanes - n);
  for (Lane* lane : {&b.in.x, &b.in.y, &b.in.z, &b.in.w}) std::memset(*lane + n, 0, pad);
  for (int i = 0; i < n; ++i) {
    const BYTE* in = input.data + size_t(start + UINT(i)) * input.stride;
    float p[4] = {0, 0, 0, 1};
    std::memcpy(p, in, layout.pretransformed ? 16 : 12);
    b.in.x[i] = p[0];
    b.in.y[i] = p[1];
    b.in.z[i] = p[2];
    b.in.w[i] = p[3];
  }
}

// The same vertices' normals and colours. Colours a vertex lacks are never read; a normal it
// lacks is zero.
void gatherAttributes(const StageInput& input, UINT start, int n, Block& b) {
  const FvfLayout& layout = *input.layout;
  const size_t pad = sizeof(float) * size_t(b.lanes - n);
  for (Lane* lane : {&b.nx, &b.ny, &b.nz, &b.vertexDiffuse.r, &b.vertexDiffuse.g, &b.vertexDiffuse.b,
                     &b.vertexDiffuse.a, &b.vertexSpecular.r, &b.vertexSpecular.g, &b.vertexSpecular.b,
                     &b.vertexSpecular.a})
    std::memset(*lane + n, 0, pad);
  if (layout.normal < 0) {
    for (Lane* lane : {&b.nx, &b.ny, &b.nz}) std::memset(*lane, 0, sizeof(float) * size_t(n));
  }
  for (int i = 0; i < n; ++i) {
    const BYTE* in = input.data + size_t(start + UINT(i)) * input.stride;
    if (layout.normal >= 0) {
      float normal[3];
      std::memcpy(normal, in + layout.normal, sizeof normal);
      b.nx[i] = normal[0];
      b.ny[i] = normal[1];
      b.nz[i] = normal[2];
    }
    if (layout.diffuse >= 0) colourOf(in + layout.diffuse, b.vertexDiffuse, i);
    if (layout.specular >= 0) colourOf(in + layout.specular, b.vertexSpecular, i);
  }
}

// Screen pixels to clip space: pixel (0, 0) is the centre of the top-left pixel, so Direct3D's
// pixel centres fall half a pixel on in GL's pixels; y is flipped here and back by the clip
// origin.
void pretransformedToClip(const VertexStageState& s, Block& b) {
  const float vx = s.viewport[0], vy = s.viewport[1], vw = s.viewport[2], vh = s.viewport[3];
  const float range = s.depthRange[1] - s.depthRange[0];
  for (int i = 0; i < b.lanes; ++i) {
    const float rhw = b.in.w[i];
    const float w = rhw != 0.0f ? 1.0f / rhw : 1.0f;
    const float ndcX = (b.in.x[i] + 0.5f - vx) / vw * 2.0f - 1.0f;
    const float ndcY = 1.0f - (b.in.y[i] + 0.5f - vy) / vh * 2.0f;
    const float z = range != 0.0f ? (b.in.z[i] - s.depthRange[0]) / range : 0.0f;
    b.clip.x[i] = ndcX * w;
    b.clip.y[i] = -ndcY * w;
    b.clip.z[i] = z * w;
    b.clip.w[i] = w;
  }
}

// World, view and projection; then the pixel centres: Direct3D samples pixels at integer
// viewport coordinates, GL half a pixel further on, so a vertex on viewport coordinate (x, y)
// must land on the centre of pixel (x, y). y is flipped back by the clip origin.
void transformedToClip(const VertexStageState& s, const D3DMATRIX& world, Block& b) {
  for (int i = 0; i < b.lanes; ++i) b.in.w[i] = 1.0f;
  transform(b.lanes, b.in, world, b.world);
  transform(b.lanes, b.world, s.view, b.eye);
  transform(b.lanes, b.eye, s.projection, b.clip);
  const float offsetX = 1.0f / s.viewport[2], offsetY = -1.0f / s.viewport[3];
  for (int i = 0; i < b.lanes; ++i) {
    b.clip.x[i] += offsetX * b.clip.w[i];
    b.clip.y[i] = -(b.clip.y[i] + offsetY * b.clip.w[i]);
  }
}

// (N.H)^Power where the light's share has a specular part (nl and nh above zero), else 0.
void specularPower(int lanes, const Lane nl, const Lane nh, float power, Lane out) {
  if (power == 0.0f) {
    for (int i = 0; i < lanes; ++i) out[i] = ((nl[i] > 0.0f) & (nh[i] > 0.0f)) ? 1.0f : 0.0f;
    return;
  }
  for (int i = 0; i < lanes; ++i) out[i] = nl[i] > 0.0f && nh[i] > 0.0f ? std::pow(nh[i], power) : 0.0f;
}

// The direction towards the light and its attenuation (with the spot cone) at each vertex.
void lightGeometry(const StageLight& light, const Block& b, Lane lx, Lane ly, Lane lz, Lane atten) {
  if (light.type == D3DLIGHT_DIRECTIONAL) {
    for (int i = 0; i < b.lanes; ++i) {
      lx[i] = -light.direction[0];
      ly[i] = -light.direction[1];
      lz[i] = -light.direction[2];
      atten[i] = 1.0f;
    }
    return;
  }
  const float* a = light.attenuation;
  for (int i = 0; i < b.lanes; ++i) {
    const float dx = light.position[0] - b.eye.x[i], dy = light.position[1] - b.eye.y[i],
                dz = light.position[2] - b.eye.z[i];
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    const bool inside = dist > 0.0f;
    lx[i] = inside ? dx / dist : 0.0f;
    ly[i] = inside ? dy / dist : 0.0f;
    lz[i] = inside ? dz / dist : -1.0f;
    const float denom = a[0] + a[1] * dist + a[2] * dist * dist;
    // Beyond its range a light adds nothing, its ambient part included.
    atten[i] = dist > light.range ? 0.0f : (denom > 0.0f ? 1.0f / denom : 1.0f);
  }
  if (light.type != D3DLIGHT_SPOT) return;
  for (int i = 0; i < b.lanes; ++i) {
    const float rho = -(lx[i] * light.direction[0] + ly[i] * light.direction[1] + lz[i] * light.direction[2]);
    if (rho <= light.cosHalfPhi) atten[i] = 0.0f;
    else if (rho <= light.cosHalfTheta)
      atten[i] *= std::pow((rho - light.cosHalfPhi) / (light.cosHalfTheta - light.cosHalfPhi), light.falloff);
  }
}

// One light's share added to the block's sums.
void addLight(const VertexStageState& s, const StageLight& light, float power, Block& b) {
  Lane lx, ly, lz, atten, nl, nh, ph;
  lightGeometry(light, b, lx, ly, lz, atten);
  for (int i = 0; i < b.lanes; ++i) {
    nl[i] = b.nx[i] * lx[i] + b.ny[i] * ly[i] + b.nz[i] * lz[i];
    const float lit = nl[i] > 0.0f ? atten[i] * nl[i] : 0.0f;
    b.ambient[0][i] += atten[i] * light.ambient[0];
    b.ambient[1][i] += atten[i] * light.ambient[1];
    b.ambient[2][i] += atten[i] * light.ambient[2];
    b.diffuse[0][i] += lit * light.diffuse[0];
    b.diffuse[1][i] += lit * light.diffuse[1];
    b.diffuse[2][i] += lit * light.diffuse[2];
  }
  if (!s.specular) return;
  for (int i = 0; i < b.lanes; ++i) {
    float hx = b.toEyeX[i] + lx[i], hy = b.toEyeY[i] + ly[i], hz = b.toEyeZ[i] + lz[i];
    const float inverse = 1.0f / std::sqrt(hx * hx + hy * hy + hz * hz);
    hx *= inverse;
    hy *= inverse;
    hz *= inverse;
    nh[i] = b.nx[i] * hx + b.ny[i] * hy + b.nz[i] * hz;
  }
  specularPower(b.lanes, nl, nh, power, ph);
  for (int i = 0; i < b.lanes; ++i) {
    b.specular[0][i] += atten[i] * ph[i] * light.specular[0];
    b.specular[1][i] += atten[i] * ph[i] * light.specular[1];
    b.specular[2][i] += atten[i] * ph[i] * light.specular[2];
  }
}

// The direction to the viewer: from the vertex to the camera for a local viewer, else (0,0,-1),
// straight back along the camera's axis.
void toEye(bool localViewer, Block& b) {
  if (!localViewer) {
    for (int i = 0; i < b.lanes; ++i) {
      b.toEyeX[i] = 0.0f;
      b.toEyeY[i] = 0.0f;
      b.toEyeZ[i] = -1.0f;
    }
    return;
  }
  for (int i = 0; i < b.lanes; ++i) {
    const float x = -b.eye.x[i], y = -b.eye.y[i], z = -b.eye.z[i];
    const float inverse = 1.0f / std::sqrt(x * x + y * y + z * z);
    b.toEyeX[i] = x * inverse;
    b.toEyeY[i] = y * inverse;
    b.toEyeZ[i] = z * inverse;
  }
}

// The material colour that a source state names: the vertex's colour when it has that one.
const Rgba& source(DWORD state, const FvfLayout& layout, const Block& b, const Rgba& material) {
  if (state == D3DMCS_COLOR1 && layout.diffuse >= 0) return b.vertexDiffuse;
  if (state == D3DMCS_COLOR2 && layout.specular >= 0) return b.vertexSpecular;
  return material;
}

// worldNormal: the world transform's normal matrix.
void light(const VertexStageState& s, const StageInput& input, const float* worldNormal, Block& b) {
  const FvfLayout& layout = *input.layout;
  const D3DMATERIAL9& m = *input.material;
  fill(b.lanes, b.materialDiffuse, m.Diffuse);
  fill(b.lanes, b.materialAmbient, m.Ambient);
  fill(b.lanes, b.materialSpecular, m.Specular);
  fill(b.lanes, b.materialEmissive, m.Emissive);
  const Rgba& cd = source(s.diffuseSource, layout, b, b.materialDiffuse);
  const Rgba& ca = source(s.ambientSource, layout, b, b.materialAmbient);
  const Rgba& cs = source(s.specularSource, layout, b, b.materialSpecular);
  const Rgba& ce = source(s.emissiveSource, layout, b, b.materialEmissive);
  transformNormals(b, worldNormal);
  transformNormals(b, s.viewNormal);
  if (s.normalizeNormals) {
    for (int i = 0; i < b.lanes; ++i) {
      const float length2 = b.nx[i] * b.nx[i] + b.ny[i] * b.ny[i] + b.nz[i] * b.nz[i];
      const float inverse = length2 > 0.0f ? 1.0f / std::sqrt(length2) : 1.0f;
      b.nx[i] *= inverse;
      b.ny[i] *= inverse;
      b.nz[i] *= inverse;
    }
  }
  for (int i = 0; i < b.lanes; ++i) {
    b.ambient[0][i] = s.globalAmbient[0];
    b.ambient[1][i] = s.globalAmbient[1];
    b.ambient[2][i] = s.globalAmbient[2];
    b.diffuse[0][i] = b.diffuse[1][i] = b.diffuse[2][i] = 0.0f;
    b.specular[0][i] = b.specular[1][i] = b.specular[2][i] = 0.0f;
  }
  if (s.specular) toEye(s.localViewer, b);
  for (int l = 0; l < s.lightCount; ++l) addLight(s, s.lights[size_t(l)], m.Power, b);
  for (int i = 0; i < b.lanes; ++i) {
    b.outDiffuse.r[i] = clamp01(ce.r[i] + ca.r[i] * b.ambient[0][i] + cd.r[i] * b.diffuse[0][i]);
    b.outDiffuse.g[i] = clamp01(ce.g[i] + ca.g[i] * b.ambient[1][i] + cd.g[i] * b.diffuse[1][i]);
    b.outDiffuse.b[i] = clamp01(ce.b[i] + ca.b[i] * b.ambient[2][i] + cd.b[i] * b.diffuse[2][i]);
    b.outDiffuse.a[i] = clamp01(cd.a[i]);
    b.outSpecular.r[i] = clamp01(cs.r[i] * b.specular[0][i]);
    b.outSpecular.g[i] = clamp01(cs.g[i] * b.specular[1][i]);
    b.outSpecular.b[i] = clamp01(cs.b[i] * b.specular[2][i]);
    b.outSpecular.a[i] = clamp01(cs.a[i]);
  }
}

// Unlit: the vertex's own colours, white and black where it has none.
void passColours(const FvfLayout& layout, Block& b) {
  const bool hasDiffuse = layout.diffuse >= 0, hasSpecular = layout.specular >= 0;
  for (int i = 0; i < b.lanes; ++i) {
    b.outDiffuse.r[i] = hasDiffuse ? b.vertexDiffuse.r[i] : 1.0f;
    b.outDiffuse.g[i] = hasDiffuse ? b.vertexDiffuse.g[i] : 1.0f;
    b.outDiffuse.b[i] = hasDiffuse ? b.vertexDiffuse.b[i] : 1.0f;
    b.outDiffuse.a[i] = hasDiffuse ? b.vertexDiffuse.a[i] : 1.0f;
    b.outSpecular.r[i] = hasSpecular ? b.vertexSpecular.r[i] : 0.0f;
    b.outSpecular.g[i] = hasSpecular ? b.vertexSpecular.g[i] : 0.0f;
    b.outSpecular.b[i] = hasSpecular ? b.vertexSpecular.b[i] : 0.0f;
    b.outSpecular.a[i] = hasSpecular ? b.vertexSpecular.a[i] : 0.0f;
  }
}

// The sides of the clip volume (bits: left, right, bottom, top) that all of the block's first n
// vertices lie beyond.
unsigned outsideAll(const Block& b, int n) {
  unsigned outside = 15;
  for (int i = 0; i < n; ++i) {
    const float x = b.clip.x[i], y = b.clip.y[i], w = b.clip.w[i];
    outside &= unsigned(x < -w) | unsigned(x > w) << 1 | unsigned(y < -w) << 2 | unsigned(y > w) << 3;
  }
  return outside;
}

// Writes the block's n vertices.
void scatter(const StageInput& input, UINT start, int n, const Block& b, BatchVertex* out) {
  const FvfLayout& layout = *input.layout;
  const float unit = float(input.unit);
  for (int i = 0; i < n; ++i) {
    BatchVertex& v = out[i];
    v.position[0] = b.clip.x[i];
    v.position[1] = b.clip.y[i];
    v.position[2] = b.clip.z[i];
    v.position[3] = b.clip.w[i];
    v.diffuse[0] = b.outDiffuse.r[i];
    v.diffuse[1] = b.outDiffuse.g[i];
    v.diffuse[2] = b.outDiffuse.b[i];
    v.diffuse[3] = b.outDiffuse.a[i];
    v.specular[0] = b.outSpecular.r[i];
    v.specular[1] = b.outSpecular.g[i];
    v.specular[2] = b.outSpecular.b[i];
    v.specular[3] = b.outSpecular.a[i];
    v.texCoord[0] = v.texCoord[1] = 0.0f;
    if (layout.texCoord >= 0)
      std::memcpy(v.texCoord, input.data + size_t(start + UINT(i)) * input.stride + layout.texCoord, 8);
    v.unit = unit;
  }
}

}  // namespace

bool processVertices(const VertexStageState& stage, const StageInput& input, BatchVertex* out) {
  const FvfLayout& layout = *input.layout;
  const bool lit = stage.lighting && !layout.pretransformed;
  // About 30 KB: kept for the thread, not put on the stack for each draw.
  static thread_local Block b;
  float worldNormal[9];
  if (lit) normalMatrix(*input.world, worldNormal);
  unsigned outside = 15;
  for (UINT start = 0; start < input.count; start += kBlock) {
    const int n = int(input.count - start < UINT(kBlock) ? input.count - start : UINT(kBlock));
    gatherPositions(input, start, n, b);
    if (layout.pretransformed || !input.world) pretransformedToClip(stage, b);
    else transformedToClip(stage, *input.world, b);
    outside &= outsideAll(b, n);
    // A draw of one block that cannot show goes no further: its vertices will not be kept.
    if (outside != 0 && input.count <= UINT(kBlock)) return false;
    gatherAttributes(input, start, n, b);
    if (lit) light(stage, input, worldNormal, b);
    else passColours(layout, b);
    scatter(input, start, n, b, out + start);
  }
  return outside == 0;
}

}  // namespace kestra
