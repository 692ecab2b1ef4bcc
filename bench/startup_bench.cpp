// The game's start-up, step by step as its entry runs it, up to the first frame finished on the
// device, then the first frames of the main loop: the time each step takes (the designed
// 1000 ms pause counts only for what the layer's work in it takes beyond 1000 ms), the first
// frame against a steady one (the frames paced at 60 a second, as the game runs them), how
// long the first level's banner is on screen of its 4000 ms, and the peak resident memory, in
// an 800x600 window. Run it under X (Xvfb) from any folder
// (it finds assets/ through KESTRA_ASSETS or the source tree), and compare with
// build/bin/bare_window_bench on the same display.
//   build/bin/startup_bench [--runs N]      medians of N fresh processes (5), cold and warm
//   build/bin/startup_bench --once [--rows] [--maps]
//   --pause: with the pause enabled, as the game's entry does
// --once: one run in this process; --rows: a line per step (time, resident, peak, heap in
// use); --maps: the resident memory by mapping after the frames.
#include <kestra/d3d9_layer.h>
#include <kestra/font_lookup.h>
#include <kestra/cache_files.h>
#include <kestra/pause.h>
#include <kestra/win32_layer.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/music_player.h"
#include "input/input.h"
#include "play/enemy_fleet.h"
#include "play/game_rules.h"
#include "play/player_ship.h"
#include "play/shots.h"
#include "play/star_field.h"
#include "render/frame.h"
#include "shell/game_globals.h"
#include "shell/shell.h"
#include "process_memory.h"
#include "repeat_runs.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::statusMb;

// Heap in use (small blocks and mmapped large ones) in MB.
double heapMb() {
  struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

constexpr int kFrames = 120;

struct Steps {
  bool rows = false;
  Clock::time_point last = Clock::now();
  double totalMs = 0;  // the steps' own time, without the printing between them
  double lapMs = -1;   // the time of the step being ended, once measured

  double lap() {
    lapMs = std::chrono::duration<double, std::milli>(Clock::now() - last).count();
    return lapMs;
  }
  void done(const char* step) {
    double ms = lapMs >= 0 ? lapMs : std::chrono::duration<double, std::milli>(Clock::now() - last).count();
    lapMs = -1;
    totalMs += ms;
    if (rows)
      std::printf("%-22s %8.1f ms  rss %6.1f MB  peak %6.1f MB  heap %6.1f MB\n", step, ms, statusMb("VmRSS"),
                  statusMb("VmHWM"), heapMb());
    last = Clock::now();
  }
};

// Runs of the whole start-up in fresh processes: with empty caches (the first start on a
// machine: no variant cache, no GL shader cache), with the caches a start left (every start
// after it), and with the GL shader cache alone (the layer's variant cache turned off).
int repeat(const char* self, int runs) {
  std::printf("load average %s\n", bench::loadAverage().c_str());
  std::fflush(stdout);
  std::vector<std::string> once = {self, "--once"};
  if (kestra::pauseEnabled()) once.push_back("--pause");
  auto freshFolder = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "kestra-startup-XXXXXX").string();
    return mkdtemp(folder.data()) ? folder : std::string();
  };
  std::vector<std::map<std::string, double>> cold, warm, glOnly;
  for (int i = 0; i < runs; ++i) {
    std::string folder = freshFolder();
    cold.push_back(bench::runOnce(once, {{"XDG_CACHE_HOME", folder}}, "game"));
    std::filesystem::remove_all(folder);
  }
  bench::printMedians("cold", cold);
  std::string folder = freshFolder();
  bench::runOnce(once, {{"XDG_CACHE_HOME", folder}}, "game");
  for (int i = 0; i < runs; ++i) warm.push_back(bench::runOnce(once, {{"XDG_CACHE_HOME", folder}}, "game"));
  bench::printMedians("warm", warm);
  for (int i = 0; i < runs; ++i)
    glOnly.push_back(bench::runOnce(once, {{"XDG_CACHE_HOME", folder}, {"KESTRA_CACHES", "0"}}, "game"));
  bench::printMedians("warm-gl-cache-only", glOnly);
  std::filesystem::remove_all(folder);
  std::printf("load average %s\n", bench::loadAverage().c_str());
  return 0;
}

// The game's start as its entry runs it, each step timed, to the end of the designed pause.
bool startGame(Steps& steps, GameObjects& objects, MusicPlayer& music) {
  if (!createGameWindow(nullptr)) return false;
  steps.done("window");
  if (FAILED(createDevice())) return false;
  steps.done("device");
  initKeyboard(globals.gameWindow);
  initMouse(globals.gameWindow);
  steps.done("keyboard and mouse");
  objects.ship = new PlayerShip(globals.device);
  objects.ship->loadModels();
  steps.done("ship models");
  objects.playerShots = new PlayerShotList(globals.device);
  objects.playerShots->loadModel();
  steps.done("player shot model");
  objects.fleet = new EnemyFleet(globals.device);
  objects.fleet->loadModels();
  steps.done("ten enemy models");
  objects.enemyShots = new EnemyShotList(globals.device);
  objects.enemyShots->loadModel();
  steps.done("enemy shot model");
  music.initialize();
  steps.done("music: audio device");
  music.loadMusic();
  steps.done("music: wave load");
  // The designed pause: the layer does its warm-up in it. Only the part of it that is work
  // counts towards the start-up time.
  const Clock::time_point pauseStart = Clock::now();
  Sleep(1000);
  const double pauseMs = std::chrono::duration<double, std::milli>(Clock::now() - pauseStart).count();
  steps.done("pause (1000 ms)");
  steps.totalMs -= std::min(pauseMs, 1000.0);
  objects.rules = new GameRules(globals.device);
  objects.rules->loadWave("a.txt", globals.waveNumber);
  objects.stars = new StarField(globals.device);
  steps.done("rules, wave, stars");
  return true;
}

// The first frames as the game runs them, then as many back to back; prints the figures.
void measureFrames(Steps& steps, GameObjects& objects) {
  // The frames of the main loop, as its first pass runs them: the wave advance of the first
  // frame stamps the level banner, which is due for 4000 ms from there.
  std::vector<double> frameMs;
  DWORD stamp = 0;
  Clock::time_point stampTime, firstShown;
  auto runFrame = [&] {
    objects.stars->updateStars();
    objects.fleet->setUpNewEnemies();
    objects.rules->checkCollisions();
    if (objects.rules->advanceWave(globals.waveNumber)) {
      objects.rules->waveLoadTime = stamp = GetTickCount();
      stampTime = Clock::now();
      objects.rules->loadWave("a.txt", globals.waveNumber);
    }
    renderFrame(*objects.ship, *objects.playerShots, *objects.fleet, *objects.enemyShots, *objects.rules,
                *objects.stars);
    kestra::finishDevice(globals.device);
  };
  for (int frame = 0; frame < kFrames; ++frame) {
    const Clock::time_point frameStart = steps.last;
    runFrame();
    if (frame == 0) firstShown = Clock::now();
    frameMs.push_back(steps.lap());
    steps.done(frame == 0 ? "first frame" : frame == 1 ? "second frame" : "frame");
    // The game presents at 60 frames a second and sleeps in between (its wait for the refresh
    // is off here, so that it is not counted): each frame starts after such a sleep, as the
    // first starts after the pause.
    std::this_thread::sleep_until(frameStart + std::chrono::microseconds(16667));
    steps.last = Clock::now();
  }
  (void)stamp;
  // The banner is due from the stamp for 4000 ms; the player sees it from the first present.
  const double bannerMs = 4000.0 - std::chrono::duration<double, std::milli>(firstShown - stampTime).count();
  std::vector<double> steady(frameMs.begin() + kFrames / 2, frameMs.end());
  std::sort(steady.begin(), steady.end());
  const double startupMs = steps.totalMs - std::accumulate(frameMs.begin() + 1, frameMs.end(), 0.0);
  // The same frames back to back, with no sleep between them: caches and the rasteriser's
  // threads stay warm, so these are cheaper than the game's own.
  std::vector<double> unpaced;
  for (int frame = 0; frame < kFrames / 2; ++frame) {
    const Clock::time_point start = Clock::now();
    runFrame();
    unpaced.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(unpaced.begin(), unpaced.end());
  std::printf("game startup_ms=%.1f first_frame_ms=%.2f second_frame_ms=%.2f steady_frame_ms=%.2f "
              "unpaced_frame_ms=%.2f banner_ms=%.0f peak_rss_mb=%.1f\n",
              startupMs, frameMs[0], frameMs[1], steady[steady.size() / 2], unpaced[unpaced.size() / 2], bannerMs,
              statusMb("VmHWM"));
}

}  // namespace

int main(int argc, char** argv) {
  Steps steps;
  bool maps = false, once = false;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0) steps.rows = once = true;
    if (std::strcmp(argv[i], "--maps") == 0) maps = once = true;
    if (std::strcmp(argv[i], "--once") == 0) once = true;
    // The game's entry enables the pause: each Present then keeps a copy of its picture.
    if (std::strcmp(argv[i], "--pause") == 0) kestra::enablePause();
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  if (!once) return repeat(argv[0], runs);
  kestra::useCacheFiles();  // as the game's entry does
  setenv("KESTRA_WINDOWED", "1", 1);
  setenv("KESTRA_PRESENT_WAIT", "0", 1);
  setenv("KESTRA_MESSAGEBOX", "stderr", 1);
  const char* assets = std::getenv("KESTRA_ASSETS");
  if (chdir(assets ? assets : KESTRA_SOURCE_ASSETS) != 0) return 1;
  GameObjects objects;
  MusicPlayer music;
  if (!startGame(steps, objects, music)) return 1;
  measureFrames(steps, objects);
  if (maps) bench::printMappings();
  music.shutDown();
  deleteGameObjects(objects);
  releaseDevice();
  return 0;
}
