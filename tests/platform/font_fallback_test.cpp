// Font lookup on machines short of fonts: a scalable face is found wherever fontconfig has one,
// and with none at all the program is told once on standard error and goes on. Each start runs
// in a child process (fontconfig reads its configuration once per process) under a configuration
// whose only font folder is the test's; fonts-wine's folder, which the lookup reads directly, is
// hidden by a fontconfig root that holds only the temporary folder.
#include <gtest/gtest.h>
#include <kestra/font_lookup.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kScalable = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";  // not a sans face
const fs::path kBitmap = "/usr/share/wine/fonts/cvgasys.fon";                     // a bitmap face

const char* const kNoFont = "kestra: no scalable font is installed, so text is not drawn (install fonts-dejavu-core)";

std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

struct Start {
  std::string hud, sans, dialog;  // the file names found, or "none"
  int messages = 0;               // lines of standard error that say there is no scalable font
};

// One start of a program whose only font folder holds the fonts: it looks up the HUD's face, the
// scalable sans face and the dialog face, each twice.
Start startWith(const test::TempFolder& folder, const std::string& name, const std::vector<fs::path>& fonts,
                bool wineFonts) {
  fs::path fontFolder = folder.root() / name;
  fs::create_directories(fontFolder);
  for (const fs::path& font : fonts) fs::copy_file(font, fontFolder / font.filename());
  test::writeFile(folder.root() / (name + ".conf"),
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
                  "  <dir>" + fontFolder.string() + "</dir>\n  <cachedir>" + (folder.root() / "cache").string() +
                      "</cachedir>\n</fontconfig>\n");
  // The root shows the temporary folder where it is and nothing else.
  fs::path root = folder.root() / "root";
  fs::path top = *++folder.root().begin();
  if (!fs::exists(root)) {
    fs::create_directories(root);
    fs::create_directory_symlink(fs::path("/") / top, root / top);
  }
  fs::path results = folder.root() / (name + ".results"), errors = folder.root() / (name + ".errors");
  pid_t child = fork();
  if (child == 0) {
    setenv("FONTCONFIG_FILE", (folder.root() / (name + ".conf")).c_str(), 1);
    if (!wineFonts) setenv("FONTCONFIG_SYSROOT", root.c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder.root() / "user").c_str(), 1);
    if (!std::freopen(errors.c_str(), "w", stderr)) _exit(2);
    std::ofstream out(results);
    for (int round = 0; round < 2; ++round)
      for (const char* face : {"Tahoma", "", "MS Sans Serif"}) {
        auto font = kestra::findFont(face, 700);
        if (round == 0) out << (font ? fileName(font->path) : "none") << "\n";
      }
    out.close();
    std::fflush(stderr);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Start start;
  std::ifstream in(results);
  std::getline(in, start.hud);
  std::getline(in, start.sans);
  std::getline(in, start.dialog);
  std::ifstream err(errors);
  for (std::string line; std::getline(err, line);) start.messages += line == kNoFont;
  return start;
}

TEST(FontFallback, AScalableFaceIsFoundWhereverThereIsOneAndItsLackIsToldOnce) {
  ASSERT_TRUE(fs::exists(kScalable) && fs::exists(kBitmap));
  test::TempFolder folder("font-fallback");
  struct Case {
    const char* name;
    std::vector<fs::path> fonts;
    bool wineFonts;
    const char *hud, *sans, *dialog;
    int messages;
  };
  const Case cases[] = {
      {"no fonts at all", {}, false, "none", "none", "none", 1},
      {"one scalable face of another family", {kScalable}, false, "DejaVuSerif.ttf", "DejaVuSerif.ttf",
       "DejaVuSerif.ttf", 0},
      {"only a bitmap face", {kBitmap}, false, "cvgasys.fon", "none", "cvgasys.fon", 1},
      {"a bitmap face and a scalable one", {kBitmap, kScalable}, false, "DejaVuSerif.ttf", "DejaVuSerif.ttf",
       "DejaVuSerif.ttf", 0},
      {"only a bitmap system face, with fonts-wine", {kBitmap}, true, "tahomabd.ttf", "tahomabd.ttf",
       "ms_sans_serif.ttf", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "case" + std::to_string(&c - cases);
    Start start = startWith(folder, name, c.fonts, c.wineFonts);
    EXPECT_EQ(start.hud, c.hud);
    EXPECT_EQ(start.sans, c.sans);
    EXPECT_EQ(start.dialog, c.dialog);
    EXPECT_EQ(start.messages, c.messages);
  }
}

}  // namespace
