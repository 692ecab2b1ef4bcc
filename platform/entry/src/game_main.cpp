// The process entry of the game written for WinMain: the layer's own options (WinMain is
// given the command line but reads none of it), the recording of the game or the playback of
// a replay around WinMain, the pause, and what is kept between runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <windows.h>

#include "kestra/data_folder.h"
#include "kestra/cache_files.h"
#include "kestra/pause.h"
#include "kestra/replay.h"
#include "kestra/run_win_main.h"
#include "kestra/settings.h"
#include "kestra/win32_layer.h"

namespace {

const char kUsage[] =
    "Usage: %s [--replay FILE [--fast]] [--replay-info FILE]\n"
    "\n"
    "  --replay FILE       play a recorded game back instead of playing (Escape stops it)\n"
    "  --fast              with --replay: as fast as the machine allows, not at the recorded pace\n"
    "  --replay-info FILE  tell what a replay holds (its data files, frames, reads) and end\n"
    "  --help              this text\n"
    "\n"
    "Every game is recorded into a file of its own in $XDG_STATE_HOME/kestra (~/.local/state/\n"
    "kestra when XDG_STATE_HOME is not set), where last.replay links to the newest and the\n"
    "ten newest are kept; KESTRA_RECORD=0 turns that off, KESTRA_RECORD=FILE records into\n"
    "FILE. P or the Pause key pauses the game and resumes it.\n"
    "A replay stops with a message when the game differs from the recording; the exit code is\n"
    "then 2 (the file is refused or damaged), 3 (a picture or a read differs) or 4 (the\n"
    "recording ends before the game did).\n";

struct Options {
  std::string replay;
  std::string info;
  bool fast = false;
  bool help = false;
  std::string error;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--fast") {
      o.fast = true;
    } else if (a == "--replay" && i + 1 < argc) {
      o.replay = argv[++i];
    } else if (a.rfind("--replay=", 0) == 0) {
      o.replay = a.substr(9);
    } else if (a == "--replay-info" && i + 1 < argc) {
      o.info = argv[++i];
    } else if (a.rfind("--replay-info=", 0) == 0) {
      o.info = a.substr(14);
    } else {
      o.error = a == "--replay" || a == "--replay-info" ? a + " needs a file" : "unknown option " + a;
    }
  }
  if (o.fast && o.replay.empty() && o.error.empty()) o.error = "--fast goes with --replay";
  if (!o.info.empty() && !o.replay.empty() && o.error.empty()) o.error = "--replay-info goes alone";
  return o;
}

// A file named on the command line or in a setting is the user's, relative to the folder the
// program was started in, not to the data folder it then works in.
std::string fromStartFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  const char* program = argc > 0 ? argv[0] : "kestra";
  if (options.help) {
    std::printf(kUsage, program);
    return 0;
  }
  if (!options.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", program, options.error.c_str());
    std::fprintf(stderr, kUsage, program);
    return 2;
  }
  if (!options.info.empty()) return kestra::replay::describe(options.info);
  const std::string replayFile = options.replay.empty() ? "" : fromStartFolder(options.replay);
  const kestra::settings::Recording record = kestra::settings::recording();
  const std::string recordTo = record.file.empty() ? "" : fromStartFolder(record.file);
  // Typed in a terminal anywhere, the game still works in its data folder.
  kestra::enterDataFolder();
  if (!replayFile.empty()) {
    std::string error;
    if (!kestra::replay::startPlayback(replayFile, options.fast, error)) {
      MessageBoxA(nullptr, error.c_str(), "Kestra replay", MB_OK);
      kestra::shutDown();
      std::exit(kestra::replay::kExitRefused);
    }
  } else if (record.on && !recordTo.empty()) {
    kestra::replay::startRecording(recordTo);
  } else if (record.on) {
    kestra::replay::startRecordingGame(kestra::settings::stateFolder());
  }
  kestra::enablePause();
  kestra::useCacheFiles();

  int code = kestra::runWinMain(argc, argv);

  const kestra::replay::Outcome outcome = kestra::replay::finish();
  if (!outcome.summary.empty()) std::fprintf(stderr, "%s\n", outcome.summary.c_str());
  if (!outcome.message.empty()) MessageBoxA(nullptr, outcome.message.c_str(), "Kestra replay", MB_OK);
  if (outcome.exitCode >= 0) code = outcome.exitCode;
  kestra::shutDown();
  // exit, not return: the same here, but in the browser a program that has waited (the page
  // resumes it) ends with its code only through exit.
  std::exit(code);
}
