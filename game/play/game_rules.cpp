#include "play/game_rules.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "play/enemy_fleet.h"
#include "shell/game_globals.h"
#include "shell/text_box.h"

namespace {

// "文件不存在或打开错误" and "错误" in code page 936.
const char kCannotOpen[] = "\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA\xBB\xF2\xB4\xF2\xBF\xAA\xB4\xED\xCE\xF3";
const char kErrorCaption[] = "\xB4\xED\xCE\xF3";

constexpr size_t kTokenLength = 255;

// The largest wave file read: a real one is a few kilobytes, and a larger file is treated as
// one that cannot be opened, so a wave load never takes long or much memory.
constexpr DWORD kMaxWaveFileBytes = 16ll * 1024 * 1024;

// The most enemies one wave appends. The largest shipped wave holds a few dozen. A frame costs
// about 0.015 ms per enemy on a software renderer (frame_render_bench, Enemies/n): 2,000 keep a
// frame near 30 ms, so the game stays playable and Escape answers at once, where a wave of a
// million took 35 s a frame.
constexpr int32_t kMaxWaveEnemies = 2000;

// The last wave number that steps of 100 from 1000 reach without passing the 32-bit limit.
constexpr int32_t kLastWaveNumber = 1000 + (std::numeric_limits<int32_t>::max() - 1000) / 100 * 100;

// The C library's atoi rules (white space, sign, digits, the rest ignored), with values
// beyond 32 bits held at the limit instead of left undefined.
int32_t toInteger(const char* token) {
  long long value = std::strtoll(token, nullptr, 10);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

// Strict overlap of two boxes: touching edges do not overlap, and NaN never does.
bool overlaps(float ax, float ay, float aw, float ah, float bx, float by, float bw, float bh) {
  return ax + aw > bx && bx + bw > ax && ay + ah > by && by + bh > ay;
}

// The bytes as the C library's text mode reads them: a Ctrl-Z ends the file, and a carriage
// return before a line feed is dropped.
void asText(std::vector<char>& data) {
  const auto stop = std::find(data.begin(), data.end(), '\x1A');
  data.erase(stop, data.end());
  size_t kept = 0;
  for (size_t i = 0; i < data.size(); ++i)
    if (!(data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')) data[kept++] = data[i];
  data.resize(kept);
}

// The whole file, read in one bounded read into memory and then as text; false when it cannot
// be opened or is larger than the limit. A read error ends the reading: that load then uses
// nothing of it. The file is shared for reading and writing, as the C library shares a file it
// opens, so a wave file an editor holds open still loads.
bool readWaveFile(const char* path, std::vector<char>& data) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  if (high != 0 || size > kMaxWaveFileBytes) {
    CloseHandle(file);
    return false;
  }
  // A file that grows while it is read still ends at the size it had.
  data.resize(size);
  DWORD got = 0;
  if (!ReadFile(file, data.data(), size, &got, nullptr)) got = 0;
  data.resize(got);
  CloseHandle(file);
  asText(data);
  return true;
}

}  // namespace

GameRules::GameRules(IDirect3DDevice9* device) : device(device) {}

bool GameRules::advanceWave(int32_t& waveNumber) {
  if (globals.enemyHead) return false;
  // Past the last section the number grows every frame: it stops at its limit instead of
  // overflowing, and each frame still counts as an advance (banner and reload go on).
  if (waveNumber <= kLastWaveNumber - 100) waveNumber += 100;
  return true;
}

void GameRules::loadWave(const char* path, int32_t waveNumber) {
  std::vector<char> data;
  if (!readWaveFile(path, data)) {
    // The list stays empty, so the next frame loads again: one box per run of failed loads,
    // or the player could do nothing but dismiss boxes for ever.
    if (!cannotOpenShown) showCodePage936Box(nullptr, kCannotOpen, kErrorCaption);
    cannotOpenShown = 1;
    return;
  }
  cannotOpenShown = 0;
  float x = 10.0f;
  int32_t count = 0;
  int32_t section = 0;
  const char* next = data.data();
  const char* const end = next + data.size();
  for (;;) {
    // A token runs up to the next space; line breaks belong to it. Nearly every token is a few
    // plain digits and a space, read here in one pass; any other is copied out and converted.
    const char* p = next;
    int32_t value = 0;
    for (size_t digits = 0; digits < 9 && p < end && *p >= '0' && *p <= '9'; ++digits, ++p)
      value = value * 10 + (*p - '0');
    const char* space = p > next && p < end && *p == ' ' ? p : nullptr;
    if (!space) {
      space = p == end ? nullptr : static_cast<const char*>(std::memchr(p, ' ', size_t(end - p)));
      // The token keeps its first 255 characters; the rest of a longer run is passed over.
      char token[kTokenLength + 1];
      size_t length = std::min(size_t((space ? space : end) - next), kTokenLength);
      if (length > 0) std::memcpy(token, next, length);
      token[length] = '\0';
      value = toInteger(token);
    }
    const bool hitEnd = !space;
    next = hitEnd ? end : space + 1;
    if (value > 1000) section = value;
    if (hitEnd) break;  // the last token of the file is never used
    if (section != waveNumber) continue;
    count += 1;
    if (count == 1) continue;
    if (count - 1 > kMaxWaveEnemies) {
      if (!waveCapReported)
        std::fprintf(stderr, "kestra: wave %d holds more than %d enemies; the rest are left out\n",
                     int(waveNumber), int(kMaxWaveEnemies));
      waveCapReported = 1;
      break;
    }
    if (count <= 8) {
      appendEnemy(x, 0.0f, 1, value);
      if (count == 8) x = 0.0f;
    } else {
      appendEnemy(x, 0.0f, 2, value);
    }
    x += 10.0f;
  }
}

void GameRules::checkCollisions() {
  shotsHitShip();
  enemiesHitShip();
  shotsHitEnemies();
}

void GameRules::shotsHitShip() {
  for (EnemyShot* shot = globals.enemyShotHead; shot; shot = shot->next) {
    if (!overlaps(shot->x, shot->y, shot->hitWidth, shot->hitHeight, globals.playerX, globals.playerY,
                  globals.playerHitWidth, globals.playerHitHeight))
      continue;
    shot->hit = 1;
    globals.exploding = 1;
    globals.lives = globals.lives - 1;
  }
}

void GameRules::enemiesHitShip() {
  for (Enemy* enemy = globals.enemyHead; enemy; enemy = enemy->next) {
    if (!overlaps(enemy->x, enemy->y, enemy->hitWidth, enemy->hitHeight, globals.playerX, globals.playerY,
                  globals.playerHitWidth, globals.playerHitHeight))
      continue;
    enemy->dead = 1;
    globals.exploding = 1;
    globals.lives = globals.lives - 1;
    score += pointsFor(enemy->type);
  }
}

void GameRules::shotsHitEnemies() {
  if (!globals.enemyHead || !globals.playerShotHead) return;
  for (PlayerShot* shot = globals.playerShotHead; shot; shot = shot->next) {
    // A shot is not used up by its first hit: it goes on through the other enemies.
    for (Enemy* enemy = globals.enemyHead; enemy; enemy = enemy->next) {
      if (!overlaps(enemy->x, enemy->y, enemy->hitWidth, enemy->hitHeight, shot->x, shot->y, shot->hitWidth,
                    shot->hitHeight))
        continue;
      enemy->hitPoints = enemy->hitPoints - 1;
      if (enemy->hitPoints == 0) {
        enemy->dead = 1;
        score += pointsFor(enemy->type);
      }
      shot->hit = 1;
    }
  }
}

int32_t GameRules::pointsFor(int32_t type) {
  switch (type) {
    case 1: return 10;
    case 2: return 20;
    case 3: return 30;
    case 4: return 50;
    default: return 1;
  }
}
