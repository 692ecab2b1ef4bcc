// Writes the game's models and textures into a data folder. Everything is computed from
// fixed numbers (no randomness beyond a seeded generator), so the output is the same on
// every run.
//
//   kestra-make-assets <folder>                  models and textures of the game
//   kestra-make-assets --binary <in.x> <out.x>   a text .x file in the binary form
//   kestra-make-assets --compress <in.x> <out.x> a text or binary .x file compressed
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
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

// Every texture's four corner texels are opaque white. The star points are drawn with
// whatever texture the last model of the frame left on stage 0, at texture coordinate (0, 0),
// where filtering with wrapping blends the four corners: white corners keep the stars white.
// No model maps its visible faces onto the corners.
bool savePng(const std::string& path, int size, const std::function<uint32_t(int, int)>& texel) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      bool corner = (x == 0 || x == size - 1) && (y == 0 || y == size - 1);
      static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] = corner ? 0xFFFFFFFFu : texel(x, y);
    }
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

// The player's bolt: a bright core inside a soft halo, filling its 3 x 3 box (x 0..3, z -3..0).
XMesh playerBolt() {
  XMesh m;
  m.materials = {{1, 1, 1, 1, 1, 0, 0, 0, 0.85f, 1.0f, 1.0f, "bullet_1.png"},
                 {0.3f, 0.8f, 1.0f, 0.55f, 1, 0, 0, 0, 0.2f, 0.7f, 1.0f, "bullet_1.png"}};
  auto uv = [](Point p, float out[2]) { out[0] = p.x / 3.0f, out[1] = -p.z / 3.0f; };
  roof(m, {{1.5f, 0.0f}, {2.1f, -1.0f}, {1.5f, -2.6f}, {0.9f, -1.0f}}, 0.6f, 0.3f, 0, uv);
  roof(m, {{1.5f, 0.0f}, {3.0f, -1.3f}, {1.5f, -3.0f}, {0.0f, -1.3f}}, 0.3f, 0.1f, 1, uv);
  return m;
}

// The enemies' shot: a small glowing orb in its 1 x 1 box (x 0..1, z -1..0).
XMesh enemyOrb() {
  XMesh m;
  m.materials = {{1, 0.4f, 0.8f, 1, 1, 0, 0, 0, 1.0f, 0.25f, 0.6f, "bullet_2.png"}};
  auto uv = [](Point p, float out[2]) { out[0] = p.x, out[1] = -p.z; };
  std::vector<Point> ring;
  for (int i = 0; i < 8; ++i) {
    float a = float(i) * 0.785398f + 0.3927f;
    ring.push_back({0.5f + 0.5f * std::cos(a), -0.5f + 0.5f * std::sin(a)});
  }
  roof(m, ring, 0.5f, 0.35f, 0, uv);
  return m;
}

// Enemy models face down the screen: in screen terms u runs 0..4 left to right and v 0..3 top
// to bottom, which is model x = -u and z = v.
Point screen(float u, float v) { return {-u, v}; }

std::vector<Point> onScreen(std::initializer_list<std::pair<float, float>> points) {
  std::vector<Point> out;
  for (auto [u, v] : points) out.push_back(screen(u, v));
  return out;
}

std::vector<Point> mirroredOnScreen(std::initializer_list<std::pair<float, float>> points) {
  std::vector<Point> out;
  for (auto [u, v] : points) out.push_back(screen(4.0f - u, v));
  std::reverse(out.begin(), out.end());
  return out;
}

struct RaiderStyle {
  float hull[3];    // tint of the textured hull
  float accent[3];  // plain parts: claws, fins, cannons
  float glow[3];    // the emissive eye or core
};

// Ten craft. The odd types hover at their row and fire from broad gunships; the even types
// are sweepers, narrow darts that dive without end. The three hardiest (6, 8, 10) carry
// dark armour plates.
XMesh raider(int type) {
  static const RaiderStyle styles[10] = {
      {{0.45f, 0.85f, 0.40f}, {0.25f, 0.55f, 0.25f}, {1.0f, 1.0f, 0.3f}},   // 1 green scout
      {{0.95f, 0.60f, 0.20f}, {0.70f, 0.35f, 0.10f}, {1.0f, 0.9f, 0.4f}},   // 2 orange dart
      {{0.30f, 0.80f, 0.80f}, {0.15f, 0.45f, 0.55f}, {1.0f, 0.3f, 0.2f}},   // 3 teal gunship
      {{0.90f, 0.85f, 0.25f}, {0.60f, 0.50f, 0.10f}, {1.0f, 0.3f, 0.1f}},   // 4 yellow striker
      {{0.70f, 0.45f, 0.95f}, {0.40f, 0.25f, 0.65f}, {0.4f, 1.0f, 1.0f}},   // 5 violet hunter
      {{0.55f, 0.58f, 0.62f}, {0.25f, 0.27f, 0.30f}, {1.0f, 0.5f, 0.1f}},   // 6 grey ram
      {{0.95f, 0.45f, 0.55f}, {0.60f, 0.20f, 0.30f}, {1.0f, 1.0f, 0.5f}},   // 7 rose trident
      {{0.35f, 0.50f, 0.95f}, {0.15f, 0.20f, 0.45f}, {0.5f, 1.0f, 0.5f}},   // 8 blue lancer
      {{0.85f, 0.95f, 0.95f}, {0.45f, 0.55f, 0.60f}, {1.0f, 0.2f, 0.8f}},   // 9 white battery
      {{0.90f, 0.20f, 0.15f}, {0.35f, 0.08f, 0.06f}, {1.0f, 0.8f, 0.2f}},   // 10 red reaper
  };
  const RaiderStyle& s = styles[type - 1];
  XMesh m;
  m.materials = {{s.hull[0], s.hull[1], s.hull[2], 1, 20, 0.6f, 0.6f, 0.6f, 0, 0, 0, "raider.png"},
                 {s.accent[0], s.accent[1], s.accent[2], 1, 10, 0.3f, 0.3f, 0.3f, 0, 0, 0, ""},
                 {s.glow[0], s.glow[1], s.glow[2], 1, 1, 0, 0, 0, s.glow[0], s.glow[1], s.glow[2], ""}};
  auto uv = [](Point p, float out[2]) { out[0] = -p.x / 4.0f, out[1] = p.z / 3.0f; };
  auto part = [&](const std::vector<Point>& outline, float base, float height, uint32_t material) {
    roof(m, outline, base, height, material, uv);
  };
  const bool sweeper = type % 2 == 0;
  const bool armoured = type == 6 || type == 8 || type == 10;
  if (!sweeper) {
    // Gunship: a broad hexagonal body, claws or pods at the sides, cannons pointing down.
    float wide = type >= 5 ? 0.0f : 0.35f;
    part(onScreen({{1.0f, 0.2f}, {3.0f, 0.2f}, {3.7f - wide, 1.4f}, {3.0f, 2.5f}, {1.0f, 2.5f}, {0.3f + wide, 1.4f}}),
         0.1f, 0.7f, 0);
    if (type == 1) {
      part(onScreen({{0.6f, 0.9f}, {1.0f, 1.6f}, {0.7f, 2.6f}, {0.3f, 2.0f}}), 0.1f, 0.3f, 1);
      part(mirroredOnScreen({{0.6f, 0.9f}, {1.0f, 1.6f}, {0.7f, 2.6f}, {0.3f, 2.0f}}), 0.1f, 0.3f, 1);
    } else {
      part(onScreen({{0.0f, 0.6f}, {0.8f, 0.9f}, {0.9f, 2.3f}, {0.2f, 2.9f}}), 0.1f, 0.4f, 1);
      part(mirroredOnScreen({{0.0f, 0.6f}, {0.8f, 0.9f}, {0.9f, 2.3f}, {0.2f, 2.9f}}), 0.1f, 0.4f, 1);
    }
    int cannons = type == 3 ? 1 : type == 5 ? 2 : type == 7 ? 3 : type == 9 ? 4 : 0;
    for (int c = 0; c < cannons; ++c) {
      float u = cannons == 1 ? 2.0f : 1.3f + 1.4f * float(c) / float(cannons - 1);
      part(onScreen({{u - 0.15f, 2.2f}, {u + 0.15f, 2.2f}, {u + 0.15f, 3.0f}, {u - 0.15f, 3.0f}}), 0.3f, 0.2f, 1);
    }
    part(onScreen({{2.0f, 0.9f}, {2.4f, 1.35f}, {2.0f, 1.8f}, {1.6f, 1.35f}}), 0.75f, 0.25f, 2);
  } else {
    // Dart: an arrow whose point dives down the screen, fins swept back to the top corners.
    part(onScreen({{2.0f, 3.0f}, {1.4f, 1.2f}, {1.6f, 0.0f}, {2.4f, 0.0f}, {2.6f, 1.2f}}), 0.1f, 0.8f, 0);
    part(onScreen({{1.6f, 0.6f}, {1.5f, 1.8f}, {0.0f, 0.0f}, {0.4f, 0.0f}}), 0.1f, 0.3f, 1);
    part(mirroredOnScreen({{1.6f, 0.6f}, {1.5f, 1.8f}, {0.0f, 0.0f}, {0.4f, 0.0f}}), 0.1f, 0.3f, 1);
    if (type == 8) {  // twin hulls
      part(onScreen({{0.7f, 2.4f}, {0.5f, 1.0f}, {0.9f, 0.6f}}), 0.1f, 0.4f, 0);
      part(mirroredOnScreen({{0.7f, 2.4f}, {0.5f, 1.0f}, {0.9f, 0.6f}}), 0.1f, 0.4f, 0);
    }
    if (type == 4 || type == 10) {  // a gun under the nose
      part(onScreen({{1.9f, 2.0f}, {2.1f, 2.0f}, {2.1f, 3.0f}, {1.9f, 3.0f}}), 0.5f, 0.3f, 1);
    }
    if (armoured) {
      part(onScreen({{1.45f, 0.3f}, {2.55f, 0.3f}, {2.45f, 1.5f}, {1.55f, 1.5f}}), 0.6f, 0.35f, 1);
      part(onScreen({{0.5f, 0.1f}, {1.3f, 0.5f}, {1.2f, 1.0f}}), 0.3f, 0.2f, 1);
      part(mirroredOnScreen({{0.5f, 0.1f}, {1.3f, 0.5f}, {1.2f, 1.0f}}), 0.3f, 0.2f, 1);
    }
    if (type == 10) {  // spikes
      part(onScreen({{0.0f, 0.0f}, {0.6f, 0.9f}, {0.1f, 1.3f}}), 0.1f, 0.3f, 1);
      part(mirroredOnScreen({{0.0f, 0.0f}, {0.6f, 0.9f}, {0.1f, 1.3f}}), 0.1f, 0.3f, 1);
    }
    part(onScreen({{2.0f, 1.6f}, {2.25f, 2.0f}, {2.0f, 2.4f}, {1.75f, 2.0f}}), armoured ? 1.0f : 0.85f, 0.2f, 2);
  }
  return m;
}

bool writeModel(const std::string& folder, const std::string& name, const XMesh& mesh) {
  return writeFile(folder + "/" + name, tools::toText(mesh));
}

// Level 1, written by hand. The ship starts under x 50, the fifth place of row 1: the first
// wave puts a gunship there, which drops shots straight down (one chance in five every 700 ms),
// beside four scouts that do not shoot, so a player who never moves or fires is hit within
// seconds, and one who steps aside learns to aim on still targets. Small waves follow, bringing
// the first sweeper in the third; nothing aims yet. Each wave holds at least two enemies.
const std::vector<int> kOpening[9] = {
    {1, 1, 1, 1, 3}, {1, 1}, {2, 1}, {1, 3}, {1, 2, 1}, {3, 1}, {2, 1, 2}, {1, 3, 1}, {3, 2, 3},
};

// The wave file: sections 1100 to 60900, each number followed by one space and each section
// on its own line. assets/waves.md tells the design.
std::string waves() {
  std::string out;
  uint32_t state = 2024;
  auto next = [&](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  for (int level = 1; level <= 60; ++level) {
    for (int step = 0; step < 10; ++step) {
      const int wave = level * 1000 + step * 100;
      if (wave == 1000) continue;
      const int count = std::min(14, 3 + (level - 1) / 2 + step / 3);
      const int newest = std::min(10, level);
      const int sweepersAllowed = 1 + level / 6;
      int sweepers = 0;
      std::vector<int> types;
      for (int i = 0; i < count; ++i) {
        int type;
        do {
          // Three in five come from the newest types the level has reached, the rest from all.
          type = next(5) < 3 ? newest - int(next(uint32_t(std::min(newest, 3)))) : 1 + int(next(uint32_t(newest)));
        } while (type % 2 == 0 && sweepers >= sweepersAllowed && newest > 1);
        if (type % 2 == 0) ++sweepers;
        types.push_back(type);
      }
      // The first level is written by hand; the draws above still run, so later levels stay.
      if (level == 1) types = kOpening[step - 1];
      out += std::to_string(wave) + " ";
      for (int type : types) out += std::to_string(type) + " ";
      out += "\n";
    }
  }
  return out;
}

bool writeGameAssets(const std::string& folder) {
  if (!writeFile(folder + "/a.txt", waves())) return false;
  bool ok = writeModel(folder, "myship_2.x", playerShip()) && writeModel(folder, "bao_1.x", explosion()) &&
            writeModel(folder, "bullet_1.x", playerBolt()) && writeModel(folder, "bullet_2.x", enemyOrb());
  for (int type = 1; type <= 10; ++type)
    ok = ok && writeModel(folder, "raider" + std::to_string(type) + ".x", raider(type));
  auto glow = [](float r, float g, float b) {
    return [=](int x, int y) {
      float dx = (float(x) - 15.5f) / 16.0f, dy = (float(y) - 15.5f) / 16.0f;
      float d = std::fmin(1.0f, std::sqrt(dx * dx + dy * dy));
      float core = std::fmax(0.0f, 1.0f - d * 1.6f);
      return argb(std::fmax(0.0f, 1.0f - d * d), r + (1 - r) * core, g + (1 - g) * core, b + (1 - b) * core);
    };
  };
  ok = ok && savePng(folder + "/bullet_1.png", 32, glow(0.4f, 0.9f, 1.0f));
  ok = ok && savePng(folder + "/bullet_2.png", 32, glow(1.0f, 0.3f, 0.7f));
  ok = ok && savePng(folder + "/raider.png", 64, [](int x, int y) {
    float plate = ((x / 16 + y / 16) % 2) ? 0.92f : 1.0f;
    float seam = (x % 16 == 0 || y % 16 == 0) ? 0.65f : 1.0f;
    float rivet = (x % 16 == 3 && y % 16 == 3) ? 1.25f : 1.0f;
    float v = std::fmin(1.0f, plate * seam * rivet * (0.9f + 0.1f * noise()));
    return argb(1, v, v, v);
  });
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
