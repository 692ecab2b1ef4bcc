// Plays the game with a scripted player through the layer's replay machinery, as fast as it
// runs, and tells how the game went; with --record the game so played is written as a replay
// file (the replay test fixtures are made so, see tools/record_fixtures).
//
//   kestra-scripted-player [--player chase|dodge|still] [--at X] [--record FILE] [--frames N] [--until-wave W]
//
// chase: steers under the nearest enemy and holds fire; dodge: the same, but first steps away
// from any shot or diving enemy that would reach the ship within a second; still: never fires, and stays where it
// starts (or steers to playfield x X first and stays there). The
// player holds Escape after N frames (default 36000, ten minutes), or once the wave number
// reaches W. Run it in the data folder, under X (Xvfb) like the game.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <kestra/frame_script.h>
#include <kestra/replay.h>

#include "play/enemy_fleet.h"
#include "play/game_rules.h"
#include "shell/game_globals.h"

namespace {

struct Settings {
  std::string player = "chase";
  std::string record;
  uint64_t frames = 36000;
  int32_t untilWave = 0;
  float at = -1;  // the still player's place; below 0: where it starts
};

class Player : public kestra::replay::FrameScript {
 public:
  explicit Player(const Settings& settings) : settings_(settings) {}

  Input input(uint64_t frame) override {
    frames = frame;
    if (globals.lives <= 0 && lives > 0) livesOut = frame;
    if (globals.lives < lives && firstHit == 0) firstHit = frame;
    const int level = int(levelOf(globals.waveNumber));
    if (level < int(levelFrames.size()) && levelFrames[size_t(level)] == 0) levelFrames[size_t(level)] = frame;
    lives = globals.lives;
    if (globals.waveNumber > highestWave) highestWave = globals.waveNumber;
    Input in;
    in.escape = frame >= settings_.frames || (settings_.untilWave > 0 && globals.waveNumber >= settings_.untilWave);
    if (settings_.player == "still") {
      if (settings_.at >= 0 && std::fabs(settings_.at - globals.playerX) > 0.4f)
        in.dx = settings_.at > globals.playerX ? 1 : -1;
      return in;
    }
    const Enemy* target = nearest();
    in.fire = target != nullptr;
    if (settings_.player == "dodge") {
      const int away = dodge();
      if (away != 0) {
        if (firstDodge == 0) firstDodge = frame;
        in.dx = away;
        return in;
      }
    }
    if (target) {
      // A bolt covers the ship's x to x + 3, an enemy its x to x + 4: centre one on the other.
      const float wanted = target->x + 0.5f - globals.playerX;
      if (std::fabs(wanted) > 0.4f) in.dx = wanted > 0 ? 1 : -1;
    }
    return in;
  }

  uint64_t frames = 0, livesOut = 0, firstHit = 0, firstDodge = 0;
  std::array<uint64_t, 11> levelFrames{};  // the frame each level from 2 to 10 began on
  int32_t lives = 3, highestWave = 0;

 private:
  static const Enemy* nearest() {
    const Enemy* best = nullptr;
    float bestDistance = 0;
    for (const Enemy* e = globals.enemyHead; e; e = e->next) {
      if (e->dead || e->y < 0 || e->y > 95) continue;
      const float dx = e->x + 2 - (globals.playerX + 2.5f), dy = e->y - globals.playerY;
      const float distance = dx * dx + dy * dy;
      if (!best || distance < bestDistance) {
        best = e;
        bestDistance = distance;
      }
    }
    return best;
  }

  // The dodger's step away from what will reach the ship within a second (an enemy shot or a
  // diving enemy on its course), or 0 when nothing will.
  static int dodge() {
    const float left = globals.playerX - 1.5f, right = globals.playerX + 6.5f;  // the box, with a margin
    float threat = -1;
    auto consider = [&](float x, float width, float bottom, float vx, float vy) {
      if (vy <= 0 || bottom > globals.playerY + 5) return;
      const float t = (globals.playerY - bottom) / vy;
      if (t > 60) return;
      const float at = x + vx * std::max(t, 0.0f);
      if (at + width > left && at < right) threat = at + width / 2;
    };
    for (const EnemyShot* s = globals.enemyShotHead; s; s = s->next) {
      const float vx = s->kind == 2 ? 0.5f * s->dx : s->kind == 1 ? 0.0f : s->dx;
      const float vy = s->kind == 2 ? 0.5f * s->dy : s->kind == 1 ? 0.8f : s->dy;
      consider(s->x, s->hitWidth, s->y + s->hitHeight, vx, vy);
    }
    for (const Enemy* e = globals.enemyHead; e; e = e->next)
      if (e->sweeper && !e->dead) consider(e->x, e->hitWidth, e->y + e->hitHeight, 0, e->speed);
    if (threat < 0) return 0;
    const int away = threat < globals.playerX + 2.5f ? 1 : -1;
    // At a wall, slip past on the other side.
    if (away > 0 && globals.playerX > 69) return -1;
    if (away < 0 && globals.playerX < 6) return 1;
    return away;
  }

  Settings settings_;
};

bool parse(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--player" && next) {
      s.player = argv[++i];
    } else if (a == "--record" && next) {
      s.record = argv[++i];
    } else if (a == "--frames" && next) {
      s.frames = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--at" && next) {
      s.at = std::strtof(argv[++i], nullptr);
    } else if (a == "--until-wave" && next) {
      s.untilWave = int32_t(std::strtol(argv[++i], nullptr, 10));
    } else {
      return false;
    }
  }
  return s.player == "chase" || s.player == "dodge" || s.player == "still";
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!parse(argc, argv, settings)) {
    std::fprintf(stderr, "usage: %s [--player chase|dodge|still] [--at X] [--record FILE] [--frames N] [--until-wave W]\n",
                 argv[0]);
    return 2;
  }
  auto script = std::make_unique<Player>(settings);
  Player& player = *script;
  if (!kestra::replay::startScript(std::move(script), settings.record)) return 1;
  char commandLine[] = "";
  const int code = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
  std::printf("player %s: %llu frames (%.1f s of play), level %d (wave %d), lives left %d", settings.player.c_str(),
              static_cast<unsigned long long>(player.frames), player.frames / 60.0, int(levelOf(player.highestWave)),
              int(player.highestWave), int(std::max(player.lives, 0)));
  if (player.firstDodge > 0) std::printf(", first step away at %.1f s", player.firstDodge / 60.0);
  if (player.firstHit > 0) std::printf(", first hit at %.1f s", player.firstHit / 60.0);
  for (size_t level = 2; level < player.levelFrames.size() && player.levelFrames[level] > 0; ++level)
    std::printf("%s %zu at %.0f s", level == 2 ? ", levels:" : ",", level, player.levelFrames[level] / 60.0);
  if (player.lives <= 0)
    std::printf(", every life lost at frame %llu (%.1f s)", static_cast<unsigned long long>(player.livesOut),
                player.livesOut / 60.0);
  std::printf("\n");
  const kestra::replay::Outcome outcome = kestra::replay::finish();
  if (!outcome.summary.empty()) std::fprintf(stderr, "%s\n", outcome.summary.c_str());
  SDL_Quit();
  return code;
}
