// kestra --replay-info FILE: what a replay file holds, its header and how many reads of each
// kind its stream has, without playing it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>

#include "kestra/replay.h"
#include "kestra/replay_files.h"
#include "kestra/replay_format.h"
#include "kestra/files.h"

namespace kestra::replay {

int describe(const std::string& path) {
  struct stat st;
  const bool found = ::stat(path.c_str(), &st) == 0;
  if (!found && errno == ENOENT) {
    std::fprintf(stderr, "%s: there is no such file\n", path.c_str());
    return kExitRefused;
  }
  if (found && S_ISREG(st.st_mode) && st.st_size > kMaxReplayBytes) {
    std::fprintf(stderr, "%s: it holds %lld MB, more than any recording of the game\n", path.c_str(),
                 (long long)(st.st_size >> 20));
    return kExitRefused;
  }
  FILE* file = openRegularFile(path, kMaxReplayBytes);
  if (!file) {
    std::fprintf(stderr, "%s: cannot be read (a regular file is needed)\n", path.c_str());
    return kExitRefused;
  }
  const long long size = st.st_size;
  Reader reader;
  std::string error;
  if (!reader.open(file, error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return kExitRefused;
  }
  const Header& h = reader.header();
  std::printf("file: %lld bytes, format %u\nrenderer: %s\n", size, h.version, h.renderer.c_str());
  std::printf("checks: the picture of every %uth frame, compared where that renderer draws\n", h.checkInterval);
  if (h.version >= 3) {
    std::printf("checks: what the game drew in every %u frames, compared on every renderer\n", h.checkInterval);
  } else {
    std::printf("checks: no drawing checks (format %u): on another renderer only the reads are compared\n", h.version);
  }
  for (const DataFile& f : h.files) std::printf("data: %-16s %016llx\n", f.name.c_str(), (unsigned long long)f.digest);
  static const char* names[] = {"", "tick", "foreground", "poll", "device", "acquire", "frame", "checks", "end"};
  std::map<int, uint64_t> counts;
  uint64_t messages = 0;
  Record r;
  while (reader.next(r, error)) {
    ++counts[int(r.kind)];
    messages += r.messages.size();
  }
  for (auto [kind, n] : counts) std::printf("%-10s %llu\n", names[kind], (unsigned long long)n);
  std::printf("messages   %llu\n", (unsigned long long)messages);
  const uint64_t frames = counts[int(Kind::Frame)];
  if (frames)
    std::printf("%.1f s of play at 60 frames a second: %.0f bytes a minute\n", frames / 60.0, size * 3600.0 / frames);
  if (!error.empty()) {
    std::printf("damaged: %s\n", error.c_str());
    return kExitRefused;
  }
  return 0;
}

}  // namespace kestra::replay
