// The Linux build's pictures that the browser tests compare the page's with, read off the X
// screen as the other end-to-end tests read them:
//
//   reference_pictures launcher LAUNCHER OUT.ppm   the start window (323 x 304) at rest
//   reference_pictures game GAME OUT.ppm           the game's first complete picture (800 x 600)
//
// Each program runs in a scratch folder of its own (the data are found beside the program), is
// ended as a player ends it (closing the window, Escape) and must end with status 0. Exit code:
// 0 when the picture was written, 1 otherwise, with the reason on standard error.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/first_picture.h"
#include "e2e/launcher_picture.h"
#include "e2e/x11_driver.h"
#include "pictures.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLauncherWidth = 323, kLauncherHeight = 304;

e2e::Screenshot crop(const e2e::Screenshot& s, int left, int top, int width, int height) {
  e2e::Screenshot out;
  out.width = width;
  out.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.pixels.push_back(s.at(left + x, top + y));
  return out;
}

int fail(const std::string& why, e2e::Program* program) {
  std::fprintf(stderr, "reference_pictures: %s\n%s\n", why.c_str(), e2e::describeDisplay().c_str());
  if (program) std::fprintf(stderr, "%s%s", program->describe().c_str(), program->stderrText().c_str());
  return 1;
}

const std::vector<std::string> kSettings = {"KESTRA_MESSAGEBOX=stderr", "KESTRA_RECORD=0", "KESTRA_CACHES=0",
                                            "SDL_AUDIODRIVER=dummy"};

// The start window, centred on the screen, once both buttons show their pictures at rest.
int launcher(const std::string& program, const fs::path& work, const std::string& out) {
  const e2e::LauncherPicture startGame(pictures::startGameRest), exitButton(pictures::exitRest);
  e2e::Program launcher(program, work.string(), kSettings);
  e2e::Screenshot shot;
  int left = 0, top = 0;
  const bool shown = e2e::eventually(30, [&] {
    shot = e2e::grabScreen();
    if (shot.width < kLauncherWidth || shot.height < kLauncherHeight) return false;
    left = (shot.width - kLauncherWidth) / 2;
    top = (shot.height - kLauncherHeight) / 2;
    return startGame.shownAt(shot, left + 88, top + 112) && exitButton.shownAt(shot, left + 88, top + 208);
  });
  if (!shown) return fail("the start window did not show", &launcher);
  crop(shot, left, top, kLauncherWidth, kLauncherHeight).savePpm(out);
  if (e2e::closeWindows("KESTRA GAME") < 1) return fail("no start window to close", &launcher);
  if (launcher.wait(30) != 0) return fail("the launcher did not end with status 0", &launcher);
  return 0;
}

// The game's first picture with the bands, the ship, the score and "LEVEL 1" all drawn.
int game(const std::string& program, const fs::path& work, const std::string& out) {
  e2e::blankScreen();
  e2e::Program game(program, work.string(), kSettings);
  e2e::Screenshot shot;
  const bool shown = e2e::eventually(60, [&] {
    shot = e2e::grabScreen();
    return game.running() && e2e::completeFirstPicture(shot);
  });
  if (!shown) return fail("the game's first picture did not show", &game);
  shot.savePpm(out);
  if (!e2e::xdotool("key Escape")) return fail("xdotool failed", &game);
  if (game.wait(30) != 0) return fail("the game did not end with status 0 on Escape", &game);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc == 4 ? argv[1] : "";
  if (what != "launcher" && what != "game") {
    std::fprintf(stderr, "usage: %s launcher|game PROGRAM OUT.ppm\n", argv[0]);
    return 2;
  }
  const fs::path work = fs::temp_directory_path() / ("kestra-reference-" + what + "-" + std::to_string(getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  const int code = what == "launcher" ? launcher(argv[2], work, argv[3]) : game(argv[2], work, argv[3]);
  fs::remove_all(work);
  return code;
}
