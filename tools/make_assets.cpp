// Writes the game's models and textures into a data folder. Everything is computed from
// fixed numbers (no randomness beyond a seeded generator), so the output is the same on
// every run.
//
//   kestra-make-assets <folder>                  models and textures of the game
//   kestra-make-assets --binary <in.x> <out.x>   a text .x file in the binary form
//   kestra-make-assets --compress <in.x> <out.x> a text or binary .x file compressed
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "xwriter.h"

using tools::Vec3;
using tools::XMaterial;
using tools::XMesh;

namespace {

struct Point {
  float x, z;  // model x and z: the plane that faces the viewer is y = height
};

uint32_t seed = 12345;
float noise() {  // 0..1, from a fixed linear congruential sequence
  seed = seed * 1103515245u + 12345u;
  return float((seed >> 16) & 0x7FFF) / 32767.0f;
}

// A roof over a convex outline: triangles from each edge up to an apex over the centroid,
// facing the viewer (+y); texture coordinates map model x and z across the box.
void roof(XMesh& mesh, const std::vector<Point>& outline, float base, float height, uint32_t material,
          const std::function<void(Point, float[2])>& uvOf) {
  Point c{0, 0};
  for (Point p : outline) c.x += p.x / float(outline.size()), c.z += p.z / float(outline.size());
  Vec3 apex{c.x, base + height, c.z};
  float uvApex[2];
  uvOf(c, uvApex);
  for (size_t i = 0; i < outline.size(); ++i) {
    Point a = outline[i], b = outline[(i + 1) % outline.size()];
    float uvA[2], uvB[2];
    uvOf(a, uvA);
    uvOf(b, uvB);
    Vec3 out{(a.x + b.x) / 2 - c.x, 1.0f, (a.z + b.z) / 2 - c.z};
    mesh.addTriangle(apex, {a.x, base, a.z}, {b.x, base, b.z}, out, material, uvApex, uvA, uvB);
  }
}

std::vector<Point> mirrored(const std::vector<Point>& outline, float axis) {
  std::vector<Point> out;
  for (auto it = outline.rbegin(); it != outline.rend(); ++it) out.push_back({2 * axis - it->x, it->z});
  return out;
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

bool savePng(const std::string& path, int size, const std::function<uint32_t(int, int)>& texel) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] = texel(x, y);
  bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

uint32_t argb(float a, float r, float g, float b) {
  auto c = [](float v) { return uint32_t(std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * 255)); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// The player's ship: a fighter seen from above, nose up the screen, in the 5 x 5 box
// x 0..5, z -5..0.
XMesh playerShip() {
  XMesh m;
  m.materials = {
      {0.78f, 0.82f, 0.92f, 1, 24, 0.7f, 0.7f, 0.7f, 0, 0, 0, "myship_2.png"},
      {0.50f, 0.58f, 0.85f, 1, 24, 0.5f, 0.5f, 0.5f, 0, 0, 0, "myship_2.png"},
      {0.20f, 0.65f, 1.00f, 1, 40, 1.0f, 1.0f, 1.0f, 0.05f, 0.15f, 0.30f, ""},
      {1.00f, 0.55f, 0.10f, 1, 1, 0, 0, 0, 1.0f, 0.45f, 0.10f, ""},
  };
  auto uv = [](Point p, float out[2]) { out[0] = p.x / 5.0f, out[1] = -p.z / 5.0f; };
  roof(m, {{2.5f, 0.0f}, {3.0f, -1.1f}, {3.1f, -4.3f}, {2.5f, -4.7f}, {1.9f, -4.3f}, {2.0f, -1.1f}}, 0.2f, 0.9f, 0, uv);
  std::vector<Point> leftWing{{2.0f, -1.9f}, {2.0f, -3.9f}, {0.0f, -4.3f}, {0.0f, -3.7f}};
  roof(m, leftWing, 0.15f, 0.3f, 1, uv);
  roof(m, mirrored(leftWing, 2.5f), 0.15f, 0.3f, 1, uv);
  std::vector<Point> leftTail{{2.1f, -4.0f}, {2.1f, -4.8f}, {1.1f, -5.0f}, {1.1f, -4.7f}};
  roof(m, leftTail, 0.2f, 0.25f, 1, uv);
  roof(m, mirrored(leftTail, 2.5f), 0.2f, 0.25f, 1, uv);
  roof(m, {{2.5f, -0.8f}, {2.78f, -1.6f}, {2.5f, -2.5f}, {2.22f, -1.6f}}, 0.75f, 0.5f, 2, uv);
  roof(m, {{2.15f, -4.55f}, {2.45f, -4.55f}, {2.45f, -5.0f}, {2.15f, -5.0f}}, 0.5f, 0.15f, 3, uv);
  roof(m, {{2.55f, -4.55f}, {2.85f, -4.55f}, {2.85f, -5.0f}, {2.55f, -5.0f}}, 0.5f, 0.15f, 3, uv);
  return m;
}

// The explosion: two layers of a ragged burst over the ship's box, drawn with a fiery,
// soft-edged texture.
XMesh explosion() {
  XMesh m;
  m.materials = {{1, 1, 1, 1, 1, 0, 0, 0, 1.0f, 0.55f, 0.2f, "bao_1.png"}};
  const Point centre{2.5f, -2.5f};
  for (int layer = 0; layer < 2; ++layer) {
    const int spikes = 14;
    std::vector<Point> ring;
    for (int i = 0; i < spikes * 2; ++i) {
      float angle = float(i) * 3.14159265f / spikes + float(layer) * 0.11f;
      float radius = (i % 2 ? 2.4f : 4.0f) * (0.85f + 0.3f * noise()) * (layer ? 0.75f : 1.0f);
      ring.push_back({centre.x + radius * std::cos(angle), centre.z + radius * std::sin(angle)});
    }
    float height = 1.5f + float(layer) * 0.1f;
    Vec3 c{centre.x, height, centre.z};
    float uvc[2] = {0.5f, 0.5f};
    for (size_t i = 0; i < ring.size(); ++i) {
      Point a = ring[i], b = ring[(i + 1) % ring.size()];
      float uva[2] = {0.5f + (a.x - centre.x) / 8.4f, 0.5f - (a.z - centre.z) / 8.4f};
      float uvb[2] = {0.5f + (b.x - centre.x) / 8.4f, 0.5f - (b.z - centre.z) / 8.4f};
      m.addTriangle(c, {a.x, height, a.z}, {b.x, height, b.z}, {0, 1, 0}, 0, uvc, uva, uvb);
    }
  }
  return m;
}

bool writeModel(const std::string& folder, const std::string& name, const XMesh& mesh) {
  return writeFile(folder + "/" + name, tools::toText(mesh));
}

bool writeGameAssets(const std::string& folder) {
  bool ok = writeModel(folder, "myship_2.x", playerShip()) && writeModel(folder, "bao_1.x", explosion());
  ok = ok && savePng(folder + "/myship_2.png", 64, [](int x, int y) {
    float panel = (x % 16 == 0 || y % 16 == 0) ? 0.72f : 1.0f;
    float grain = 0.94f + 0.06f * noise();
    float stripe = (x >= 28 && x < 36) ? 1.08f : 1.0f;
    return argb(1, 0.70f * panel * grain * stripe, 0.74f * panel * grain * stripe, 0.82f * panel * grain);
  });
  ok = ok && savePng(folder + "/bao_1.png", 64, [](int x, int y) {
    float dx = (float(x) - 31.5f) / 32.0f, dy = (float(y) - 31.5f) / 32.0f;
    float r = std::sqrt(dx * dx + dy * dy) * (0.85f + 0.3f * noise());
    float heat = std::fmax(0.0f, 1.0f - r);
    return argb(std::fmin(1.0f, heat * 1.8f), 1.0f, 0.25f + 0.75f * heat, 0.05f + 0.6f * heat * heat);
  });
  return ok;
}

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--binary") {
    std::vector<uint8_t> text = readAll(argv[2]);
    return writeAll(argv[3], tools::textToBinary(std::string(text.begin(), text.end()))) ? 0 : 1;
  }
  if (argc == 4 && std::string(argv[1]) == "--compress") return writeAll(argv[3], tools::compress(readAll(argv[2]))) ? 0 : 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder> | --binary <in> <out> | --compress <in> <out>\n", argv[0]);
    return 2;
  }
  IMG_Init(IMG_INIT_PNG);
  bool ok = writeGameAssets(argv[1]);
  IMG_Quit();
  return ok ? 0 : 1;
}
