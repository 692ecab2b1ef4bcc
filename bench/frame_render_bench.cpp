// Whole frames on the real device: the game's own renderFrame over the shipped models, with
// the presentation wait off and each frame finished before the clock stops.
//   Stress      100 enemies of all ten types, 300 enemy shots of the four kinds, 20 player
//               shots, the ship and the stars.
//   HeaviestWave the wave of the shipped a.txt with the most enemies, where it is loaded.
//   EmptyFrame  no enemy and no shot: what every frame costs; also the start-up to the first
//               frame and the peak memory (run it alone: --benchmark_filter=EmptyFrame).
//   Enemies/n   a wave of n enemies of mixed types: the frame against the wave's size.
//   SmallMesh   1,000 draws of one small mesh, a world transform set before each.
// Counters: median_ms and p99_ms per frame, us_per_draw (median frame over Direct3D draws),
// draws and gl_draws per frame, and cpu_ms: the CPU time of all the process's threads (the
// rasteriser's among them) per frame, on average; on a busy machine it moves less than the
// frame's wall time. Run it under X (Xvfb) from any folder: it finds assets/
// through KESTRA_ASSETS or the source tree. Its 800x600 window has the back buffer's size, so
// the device draws into the window's own buffer; KESTRA_BACK_BUFFER=offscreen measures the
// off-screen buffer and the scaled presentation of a full screen of another size.
// KESTRA_BENCH_PICTURES=folder writes each benchmark's last frame there as a PPM picture (drawn
// off-screen, so that the picture outlives the presentation): compare them across changes.
#include <benchmark/benchmark.h>
#include <d3dx9.h>
#include <kestra/d3d9_layer.h>
#include <kestra/cache_files.h>
#include <kestra/win32_layer.h>
#include <kestra/win32_testing.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "play/enemy_fleet.h"
#include "play/game_rules.h"
#include "play/player_ship.h"
#include "play/shots.h"
#include "play/star_field.h"
#include "render/frame.h"
#include "shell/game_globals.h"
#include "shell/shell.h"

namespace {

DWORD fixedTick() { return 1000; }  // no volley comes due, so no shot is added while drawing

// The window, the device and the game objects with their models, made once for all runs.
struct Game : GameObjects {
  bool ready = false;
  double startupMs = 0;  // window, device, models and the first frame
};

Game& game() {
  static Game g = [] {
    Game made;
    auto start = std::chrono::steady_clock::now();
    kestra::useCacheFiles();  // as the game's entry does
    setenv("KESTRA_WINDOWED", "1", 1);
    setenv("KESTRA_PRESENT_WAIT", "0", 1);
    setenv("KESTRA_MESSAGEBOX", "stderr", 1);
    if (std::getenv("KESTRA_BENCH_PICTURES")) setenv("KESTRA_BACK_BUFFER", "offscreen", 1);
    const char* assets = std::getenv("KESTRA_ASSETS");
    if (chdir(assets ? assets : KESTRA_SOURCE_ASSETS) != 0) return made;
    kestra::setTickSource(fixedTick);
    if (!createGameWindow(nullptr) || FAILED(createDevice())) return made;
    IDirect3DDevice9* device = globals.device;
    made.ship = new PlayerShip(device);
    made.ship->loadModels();
    made.playerShots = new PlayerShotList(device);
    made.playerShots->loadModel();
    made.fleet = new EnemyFleet(device);
    made.fleet->loadModels();
    made.enemyShots = new EnemyShotList(device);
    made.enemyShots->loadModel();
    made.rules = new GameRules(device);
    made.stars = new StarField(device);
    made.ready = true;
    renderFrame(*made.ship, *made.playerShots, *made.fleet, *made.enemyShots, *made.rules, *made.stars);
    kestra::finishDevice(device);
    made.startupMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return made;
  }();
  return g;
}

void clearLists() {
  auto freeAll = [](auto*& head, auto*& tail) {
    while (head) {
      auto* next = head->next;
      delete head;
      head = next;
    }
    tail = nullptr;
  };
  freeAll(globals.enemyHead, globals.enemyTail);
  freeAll(globals.enemyShotHead, globals.enemyShotTail);
  freeAll(globals.playerShotHead, globals.playerShotTail);
}

// Where every record stands at the start of a frame: the frame moves them, each frame starts
// from the same place.
struct Placement {
  std::vector<Enemy> enemies;
  std::vector<EnemyShot> enemyShots;
  std::vector<PlayerShot> playerShots;

  void take() {
    enemies.clear();
    enemyShots.clear();
    playerShots.clear();
    for (Enemy* e = globals.enemyHead; e; e = e->next) enemies.push_back(*e);
    for (EnemyShot* s = globals.enemyShotHead; s; s = s->next) enemyShots.push_back(*s);
    for (PlayerShot* s = globals.playerShotHead; s; s = s->next) playerShots.push_back(*s);
  }
  // Rebuilds the three lists from the copies: a frame may move, remove or add records.
  void restore() const {
    clearLists();
    auto append = [](auto record, auto*& head, auto*& tail) {
      auto* copy = new decltype(record)(record);
      copy->next = nullptr;
      if (tail) tail->next = copy;
      else head = copy;
      tail = copy;
    };
    for (const Enemy& e : enemies) append(e, globals.enemyHead, globals.enemyTail);
    for (const EnemyShot& s : enemyShots) append(s, globals.enemyShotHead, globals.enemyShotTail);
    for (const PlayerShot& s : playerShots) append(s, globals.playerShotHead, globals.playerShotTail);
  }
};

// With KESTRA_BENCH_PICTURES set, the last frame's picture as <folder>/<name>.ppm.
void writePicture(const std::string& name) {
  const char* folder = std::getenv("KESTRA_BENCH_PICTURES");
  if (!folder) return;
  std::vector<uint32_t> pixels;
  UINT width = 0, height = 0;
  if (FAILED(kestra::readBackBuffer(globals.device, pixels, width, height))) return;
  FILE* file = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
  if (!file) return;
  std::fprintf(file, "P6\n%u %u\n255\n", width, height);
  for (uint32_t p : pixels) {
    const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
    std::fwrite(rgb, 1, 3, file);
  }
  std::fclose(file);
}

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Times frames one by one and reports the median and the 99th percentile.
template <typename Prepare, typename Frame>
void timeFrames(benchmark::State& state, const std::string& picture, Prepare prepare, Frame frame) {
  IDirect3DDevice9* device = globals.device;
  std::vector<double> ms;
  double cpuSeconds = 0;
  prepare();
  frame();  // the first frame uploads what later frames reuse
  kestra::finishDevice(device);
  kestra::DrawCounts before = kestra::drawCounts(device);
  for (auto _ : state) {
    prepare();
    const double cpuStart = processCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    frame();
    kestra::finishDevice(device);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpuSeconds += processCpuSeconds() - cpuStart;
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1000.0);
  }
  kestra::DrawCounts after = kestra::drawCounts(device);
  writePicture(picture);
  std::sort(ms.begin(), ms.end());
  double median = ms[ms.size() / 2];
  double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  double frames = double(ms.size());
  double draws = double(after.direct3d - before.direct3d) / frames;
  state.counters["median_ms"] = median;
  state.counters["p99_ms"] = p99;
  state.counters["draws"] = draws;
  state.counters["gl_draws"] = double(after.gl - before.gl) / frames;
  state.counters["us_per_draw"] = draws > 0 ? median * 1000.0 / draws : 0.0;
  state.counters["cpu_ms"] = cpuSeconds * 1000.0 / frames;
}

void renderGameFrame() {
  Game& g = game();
  renderFrame(*g.ship, *g.playerShots, *g.fleet, *g.enemyShots, *g.rules, *g.stars);
}

void BM_StressFrame(benchmark::State& state) {
  Game& g = game();
  if (!g.ready) return state.SkipWithError("no device or assets");
  clearLists();
  globals.playerX = 35;
  for (int i = 0; i < 100; ++i) appendEnemy(float(i % 10) * 7.0f + 4.0f, 8.0f + float(i / 10) * 6.0f, 1, i % 10 + 1);
  g.fleet->setUpNewEnemies();
  for (Enemy* e = globals.enemyHead; e; e = e->next) e->lastFireTime = fixedTick();
  for (int i = 0; i < 300; ++i)
    g.fleet->spawnShot(float(i % 73) + 1.0f, 20.0f + float(i % 60), i % 4 + 1, 0.05f, 0.1f);
  for (int i = 0; i < 20; ++i) g.playerShots->spawn(float(i) * 3.5f + 2.0f, 70.0f + float(i % 5) * 3.0f);
  Placement placement;
  placement.take();
  timeFrames(state, "stress", [&] { placement.restore(); }, renderGameFrame);
  clearLists();
}
BENCHMARK(BM_StressFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_HeaviestWaveFrame(benchmark::State& state) {
  Game& g = game();
  if (!g.ready) return state.SkipWithError("no device or assets");
  // Waves run from 1000 in steps of 100 up to level 60.
  int32_t heaviest = 0;
  size_t most = 0;
  for (int32_t wave = 1000; wave < 61000; wave += 100) {
    clearLists();
    g.rules->loadWave("a.txt", wave);
    size_t n = 0;
    for (Enemy* e = globals.enemyHead; e; e = e->next) ++n;
    if (n > most) most = n, heaviest = wave;
  }
  clearLists();
  g.rules->loadWave("a.txt", heaviest);
  g.fleet->setUpNewEnemies();
  for (Enemy* e = globals.enemyHead; e; e = e->next) e->lastFireTime = fixedTick();
  state.SetLabel("wave " + std::to_string(heaviest) + ", " + std::to_string(most) + " enemies");
  Placement placement;
  placement.take();
  timeFrames(state, "heaviest_wave", [&] { placement.restore(); }, renderGameFrame);
  clearLists();
}
BENCHMARK(BM_HeaviestWaveFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A wave of n enemies of the ten types in turn, placed as the wave loader places them: seven
// in row 1, then row 2 from x 10 on in steps of 10 (most of it right of the playfield).
void BM_EnemiesFrame(benchmark::State& state) {
  Game& g = game();
  if (!g.ready) return state.SkipWithError("no device or assets");
  clearLists();
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) {
    if (i < 7) appendEnemy(float(i + 1) * 10.0f, 0.0f, 1, i % 10 + 1);
    else appendEnemy(float(i - 6) * 10.0f, 0.0f, 2, i % 10 + 1);
  }
  g.fleet->setUpNewEnemies();
  for (Enemy* e = globals.enemyHead; e; e = e->next) e->lastFireTime = fixedTick();
  Placement placement;
  placement.take();
  timeFrames(state, "enemies_" + std::to_string(n), [&] { placement.restore(); }, renderGameFrame);
  clearLists();
}
BENCHMARK(BM_EnemiesFrame)->Arg(100)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The frame's fixed part: the passes, the clears, the ship, the stars and the presentation.
void BM_EmptyFrame(benchmark::State& state) {
  Game& g = game();
  if (!g.ready) return state.SkipWithError("no device or assets");
  clearLists();
  timeFrames(state, "empty", [] {}, renderGameFrame);
  // Start-up without the game's 1000 ms pause, and the process's peak memory so far.
  state.counters["startup_ms"] = g.startupMs;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_EmptyFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_SmallMeshDraws(benchmark::State& state) {
  Game& g = game();
  if (!g.ready) return state.SkipWithError("no device or assets");
  IDirect3DDevice9* device = globals.device;
  const MeshModel& model = g.enemyShots->model;
  if (!model.mesh) return state.SkipWithError("no shot model");
  timeFrames(state, "small_mesh", [] {}, [&] {
    device->BeginScene();
    setup2DPass();
    setup3DPass();
    for (int i = 0; i < 1000; ++i) {
      D3DXMATRIX world;
      D3DXMatrixTranslation(&world, float(i % 70) + 2.0f, float(i / 70) * 6.0f + 3.0f, 0.0f);
      device->SetTransform(D3DTS_WORLD, &world);
      device->SetMaterial(&model.materials[0]);
      device->SetTexture(0, model.textures[0]);
      model.mesh->DrawSubset(0);
    }
    device->EndScene();
  });
}
BENCHMARK(BM_SmallMeshDraws)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
