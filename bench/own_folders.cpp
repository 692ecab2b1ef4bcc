// Linked into every benchmark: the program works in a home folder of its own, a new temporary
// one, so that the caches and state it writes (and those of the programs it starts) go there,
// never into the user's, and no earlier run's caches change what it measures. It is set up
// before main and removed when the program ends. A program started by a benchmark keeps the
// folders it is given.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

struct OwnFolders {
  std::string root;
  pid_t owner = 0;

  OwnFolders() {
    if (getenv("KESTRA_BENCH_HOME")) return;
    root = (std::filesystem::temp_directory_path() / "kestra-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) {
      root.clear();
      return;
    }
    owner = getpid();
    // X finds its cookie in the home folder when XAUTHORITY does not name it.
    const char* home = getenv("HOME");
    if (!getenv("XAUTHORITY") && home && std::filesystem::exists(std::string(home) + "/.Xauthority"))
      setenv("XAUTHORITY", (std::string(home) + "/.Xauthority").c_str(), 1);
    setenv("KESTRA_BENCH_HOME", root.c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/.cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/.local/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
  }
  ~OwnFolders() {
    if (root.empty() || getpid() != owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
} ownFolders;

}  // namespace
