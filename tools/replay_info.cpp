// Tells what a replay file holds: its header, and how many reads of each kind its stream has.
//   kestra-replay-info FILE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <kestra/replay_format.h>

using namespace kestra::replay;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t size = bytes.size();
  Reader reader;
  std::string error;
  if (!reader.open(std::move(bytes), error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const Header& h = reader.header();
  std::printf("file: %zu bytes, format %u, whole picture digest every %u frames\nrenderer: %s\n", size, h.version,
              h.checkInterval, h.renderer.c_str());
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
  if (frames) std::printf("%.1f s of play at 60 frames a second: %.0f bytes a minute\n", frames / 60.0, size * 3600.0 / frames);
  if (!error.empty()) {
    std::printf("damaged: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
