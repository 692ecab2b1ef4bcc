// The process entry of the game written for WinMain: the layer's own options (WinMain is
// given the command line but reads none of it), the recording of the game or the playback of
// a replay around WinMain, and the pause.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <windows.h>

#include "kestra/data_folder.h"
#include "kestra/pause.h"
#include "kestra/replay.h"

namespace {

const char kUsage[] =
    "Usage: %s [--replay FILE [--fast]]\n"
    "\n"
    "  --replay FILE  play a recorded game back instead of playing (Escape stops it)\n"
    "  --fast         with --replay: as fast as the machine allows, not at the recorded pace\n"
    "  --help         this text\n"
    "\n"
    "Every game is recorded into $XDG_STATE_HOME/kestra/last.replay (~/.local/state/kestra/\n"
    "when XDG_STATE_HOME is not set); KESTRA_RECORD=0 turns that off, KESTRA_RECORD=FILE\n"
    "records into FILE. P or the Pause key pauses the game and resumes it.\n"
    "A replay stops with a message when the game differs from the recording; the exit code is\n"
    "then 2 (the file is refused or damaged), 3 (a picture or a read differs) or 4 (the\n"
    "recording ends before the game did).\n";

struct Options {
  std::string replay;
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
    } else {
      o.error = a == "--replay" ? "--replay needs a file" : "unknown option " + a;
    }
  }
  if (o.fast && o.replay.empty() && o.error.empty()) o.error = "--fast goes with --replay";
  return o;
}

// KESTRA_RECORD: unset or 1, the state folder's last.replay; 0, nothing (an empty path); else
// that file.
std::string recordPath() {
  const char* setting = std::getenv("KESTRA_RECORD");
  if (setting && std::strcmp(setting, "0") == 0) return "";
  if (setting && *setting && std::strcmp(setting, "1") != 0) return setting;
  return kestra::replay::defaultRecordPath();
}

// A file named on the command line or in a setting is the user's, relative to the folder the
// program was started in, not to the data folder it then works in.
std::string fromStartFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

std::string commandLineOf(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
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
  const std::string replayFile = options.replay.empty() ? "" : fromStartFolder(options.replay);
  const std::string recordFile = options.replay.empty() ? recordPath() : "";
  const std::string recordTo = recordFile.empty() ? "" : fromStartFolder(recordFile);
  // Typed in a terminal anywhere, the game still works in its data folder.
  kestra::enterDataFolder();
  if (!replayFile.empty()) {
    std::string error;
    if (!kestra::replay::startPlayback(replayFile, options.fast, error)) {
      MessageBoxA(nullptr, error.c_str(), "Kestra replay", MB_OK);
      SDL_Quit();
      return kestra::replay::kExitRefused;
    }
  } else if (!recordTo.empty()) {
    kestra::replay::startRecording(recordTo);
  }
  kestra::enablePause();

  std::string commandLine = commandLineOf(argc, argv);
  int code = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);

  const kestra::replay::Outcome outcome = kestra::replay::finish();
  if (!outcome.summary.empty()) std::fprintf(stderr, "%s\n", outcome.summary.c_str());
  if (!outcome.message.empty()) MessageBoxA(nullptr, outcome.message.c_str(), "Kestra replay", MB_OK);
  if (outcome.exitCode >= 0) code = outcome.exitCode;
  SDL_Quit();
  return code;
}
