#include "kestra/replay_files.h"

#include "kestra/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace kestra::replay {
namespace {

// A name beside path that no other process uses: hidden, and with this process's id.
std::string ownTemporary(const std::string& path) {
  return folderOf(path) + "/." + nameOf(path) + "." + std::to_string(::getpid()) + ".tmp";
}

std::string why(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::string utcStamp(time_t when) {
  struct tm t;
  gmtime_r(&when, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &t);
  return text;
}

bool isGameName(const std::string& name) {
  return name.size() > 12 && name.compare(0, 5, "game-") == 0 && name.compare(name.size() - 7, 7, ".replay") == 0;
}

}  // namespace

bool recordable(const std::string& path, std::string& whyNot) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return true;
    whyNot = path + " is not a regular file";
    return false;
  }
  if (errno == ENOENT) return true;
  whyNot = why("cannot look at", path);
  return false;
}

std::string followLinks(const std::string& path) {
  std::string at = path;
  // As the system does when it opens a name: at most 40 links, then the name is left as it is.
  for (int hops = 0; hops < 40; ++hops) {
    char target[4096];
    const ssize_t n = ::readlink(at.c_str(), target, sizeof target - 1);
    if (n < 0) return at;
    target[n] = 0;
    at = target[0] == '/' ? std::string(target) : folderOf(at) + "/" + target;
  }
  return path;
}

bool saveWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& whyNot) {
  // What is at path may have changed since the recording started.
  return recordable(path, whyNot) && replaceWhole(path, bytes.data(), bytes.size(), whyNot);
}

std::string newGamePath(const std::string& folder) {
  // Games at once are other processes; a process that records several games (a scripted
  // player) in the same second numbers them.
  const std::string stem = folder + "/game-" + utcStamp(std::time(nullptr)) + "-" + std::to_string(::getpid());
  std::string path = stem + ".replay";
  struct stat st;
  for (int n = 2; ::lstat(path.c_str(), &st) == 0; ++n) path = stem + "-" + std::to_string(n) + ".replay";
  return path;
}

bool pointLastAt(const std::string& gamePath, std::string& whyNot) {
  const std::string folder = folderOf(gamePath), last = folder + "/" + kLastName;
  struct stat st;
  if (::lstat(last.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    if (!S_ISREG(st.st_mode)) {
      whyNot = last + " is not a link or a regular file";
      return false;
    }
    // The recording an earlier version kept here is kept as a game of its own.
    const std::string kept = folder + "/game-" + utcStamp(st.st_mtime) + "-0.replay";
    if (::access(kept.c_str(), F_OK) == 0 || std::rename(last.c_str(), kept.c_str()) != 0) {
      whyNot = why("cannot keep the earlier recording", last);
      return false;
    }
  }
  const std::string temporary = ownTemporary(last);
  ::unlink(temporary.c_str());
  if (::symlink(nameOf(gamePath).c_str(), temporary.c_str()) != 0) {
    whyNot = why("cannot make", temporary);
    return false;
  }
  if (std::rename(temporary.c_str(), last.c_str()) != 0) {
    whyNot = why("cannot rename into", last);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

void pruneGames(const std::string& folder, const std::string& keep) {
  struct Game {
    std::string path;
    struct timespec modified;
    long long bytes;
  };
  std::vector<Game> games;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name, path = folder + "/" + name;
    struct stat st;
    if (isGameName(name) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      games.push_back(Game{path, st.st_mtim, (long long)st.st_size});
  }
  ::closedir(dir);
  std::sort(games.begin(), games.end(), [](const Game& a, const Game& b) {
    if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec > b.modified.tv_sec;
    if (a.modified.tv_nsec != b.modified.tv_nsec) return a.modified.tv_nsec > b.modified.tv_nsec;
    return a.path > b.path;
  });
  long long total = 0;
  for (size_t i = 0; i < games.size(); ++i) {
    total += games[i].bytes;
    const bool kept = i < kGamesAlwaysKept || (i < kGamesAtMost && total <= kGamesBytes);
    if (!kept && games[i].path != keep) ::unlink(games[i].path.c_str());
  }
}

}  // namespace kestra::replay
