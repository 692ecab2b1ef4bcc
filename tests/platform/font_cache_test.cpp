// fonts-wine's folder through fontconfig's directory cache: a start without a cache of the folder
// still finds the faces (and leaves a cache for the next start); a start with one reads it as it
// is; a cache folder that cannot be written changes nothing but the speed. fontconfig reads its
// configuration once per process, so each start runs in a child process of its own, with a
// configuration whose only cache folder is the test's.
#include <gtest/gtest.h>
#include <kestra/font_lookup.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

void writeConfig(const fs::path& file, const fs::path& cacheFolder) {
  test::writeFile(file, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                        "<fontconfig>\n  <cachedir>" +
                            cacheFolder.string() + "</cachedir>\n</fontconfig>\n");
}

// One start: looks up the launcher's and the HUD's faces in a child process under the
// configuration; true when both were found in fonts-wine's files.
bool startFinds(const fs::path& config, const fs::path& userCache) {
  pid_t child = fork();
  if (child == 0) {
    setenv("FONTCONFIG_FILE", config.c_str(), 1);
    setenv("XDG_CACHE_HOME", userCache.c_str(), 1);
    auto hud = kestra::findFont("Tahoma", 1000);
    auto dialog = kestra::findFont("MS Sans Serif", 400);
    bool found = hud && fileName(hud->path) == "tahomabd.ttf" && dialog &&
                 fileName(dialog->path) == "ms_sans_serif.ttf";
    _exit(found ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The cache files fontconfig wrote into the folder (it adds a CACHEDIR.TAG beside them).
std::vector<fs::path> cacheFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().filename().string().find(".cache-") != std::string::npos) files.push_back(entry.path());
  return files;
}

TEST(FontCache, AStartWithoutACacheFindsTheFacesAndTheNextStartReadsTheCacheItLeft) {
  test::TempFolder folder("font-cache");
  fs::path cache = folder.root() / "cache";
  writeConfig(folder.root() / "fonts.conf", cache);

  ASSERT_TRUE(startFinds(folder.root() / "fonts.conf", folder.root() / "user"));
  std::vector<fs::path> written = cacheFiles(cache);
  ASSERT_EQ(written.size(), 1u) << "the folder's scan is kept for the next start";
  auto writtenAt = fs::last_write_time(written[0]);

  ASSERT_TRUE(startFinds(folder.root() / "fonts.conf", folder.root() / "user"));
  std::vector<fs::path> after = cacheFiles(cache);
  ASSERT_EQ(after, written);
  EXPECT_EQ(fs::last_write_time(after[0]), writtenAt) << "a valid cache is read, not scanned again";
}

TEST(FontCache, ACacheFolderThatCannotBeWrittenStillFindsTheFaces) {
  test::TempFolder folder("font-cache-blocked");
  // A cache folder inside a regular file can never be made.
  test::writeFile(folder.root() / "file", "not a folder");
  writeConfig(folder.root() / "fonts.conf", folder.root() / "file" / "cache");
  EXPECT_TRUE(startFinds(folder.root() / "fonts.conf", folder.root() / "user"));
  EXPECT_TRUE(startFinds(folder.root() / "fonts.conf", folder.root() / "user"));
}

}  // namespace
