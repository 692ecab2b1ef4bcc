// The game's start-up, step by step as its entry runs it (without the designed 1000 ms pause),
// up to the first frame finished on the device: the time each step takes, the resident memory
// after it and the peak so far, in an 800x600 window. Run it under X (Xvfb) from any folder
// (it finds assets/ through KESTRA_ASSETS or the source tree), and compare with
// build/bin/bare_window_bench on the same display: one process per measurement, since the
// peak memory of a process only grows.
//   build/bin/startup_bench [--rows] [--maps]
// --rows: a line per step (time, resident, peak, heap in use); --maps: the resident memory by
// mapping after the first frame; without either only the totals.
#include <kestra/d3d9_layer.h>
#include <kestra/font_lookup.h>
#include <kestra/win32_layer.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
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

namespace {

using Clock = std::chrono::steady_clock;

// A /proc/self/status field in MB (VmRSS: resident now, VmHWM: the peak so far).
double statusMb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::atof(line.c_str() + length + 1) / 1024.0;
  return 0;
}

// Heap in use (small blocks and mmapped large ones) in MB.
double heapMb() {
  struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Resident memory by mapping (a file's name, or [heap], [anon], ...), largest first.
void printMappings() {
  std::ifstream smaps("/proc/self/smaps");
  std::map<std::string, double> rssMb;
  std::string line, name;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first == "Rss:") {
      double kb = 0;
      fields >> kb;
      rssMb[name] += kb / 1024.0;
    } else if (first.find('-') != std::string::npos && first.back() != ':') {
      std::string perms, offset, dev, inode;
      fields >> perms >> offset >> dev >> inode;
      name.clear();
      std::getline(fields >> std::ws, name);
      if (name.empty()) name = "[anon]";
    }
  }
  std::vector<std::pair<double, std::string>> sorted;
  for (auto& [mapping, mb] : rssMb) sorted.emplace_back(mb, mapping);
  std::sort(sorted.rbegin(), sorted.rend());
  for (auto& [mb, mapping] : sorted)
    if (mb >= 0.1) std::printf("%8.1f MB  %s\n", mb, mapping.c_str());
}

struct Steps {
  bool rows = false;
  Clock::time_point last = Clock::now();
  double totalMs = 0;  // the steps' own time, without the printing between them

  void done(const char* step) {
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - last).count();
    totalMs += ms;
    if (rows)
      std::printf("%-22s %8.1f ms  rss %6.1f MB  peak %6.1f MB  heap %6.1f MB\n", step, ms, statusMb("VmRSS"),
                  statusMb("VmHWM"), heapMb());
    last = Clock::now();
  }
};

}  // namespace

int main(int argc, char** argv) {
  Steps steps;
  bool maps = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0) steps.rows = true;
    if (std::strcmp(argv[i], "--maps") == 0) maps = true;
  }
  setenv("KESTRA_WINDOWED", "1", 1);
  setenv("KESTRA_PRESENT_WAIT", "0", 1);
  setenv("KESTRA_MESSAGEBOX", "stderr", 1);
  const char* assets = std::getenv("KESTRA_ASSETS");
  if (chdir(assets ? assets : KESTRA_SOURCE_ASSETS) != 0) return 1;
  if (!createGameWindow(nullptr)) return 1;
  steps.done("window");
  if (FAILED(createDevice())) return 1;
  steps.done("device");
  initKeyboard(globals.gameWindow);
  initMouse(globals.gameWindow);
  steps.done("keyboard and mouse");
  GameObjects objects;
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
  MusicPlayer music;
  music.initialize();
  steps.done("music: audio device");
  music.loadMusic();
  steps.done("music: wave load");
  objects.rules = new GameRules(globals.device);
  objects.rules->loadWave("a.txt", globals.waveNumber);
  objects.stars = new StarField(globals.device);
  steps.done("rules, wave, stars");
  kestra::findFont("Tahoma", 1000);
  steps.done("HUD face lookup");
  renderFrame(*objects.ship, *objects.playerShots, *objects.fleet, *objects.enemyShots, *objects.rules,
              *objects.stars);
  kestra::finishDevice(globals.device);
  steps.done("first frame");
  std::printf("game startup_ms=%.1f peak_rss_mb=%.1f\n", steps.totalMs, statusMb("VmHWM"));
  if (maps) printMappings();
  music.shutDown();
  return 0;
}
