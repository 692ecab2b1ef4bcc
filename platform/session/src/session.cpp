// The game's session: the listener of the Windows rooms (kestra/hooks.h) that joins the
// recorder, the player and the pause. Each answer a program reads goes, in this order, through
// the pause (paused, the window is not in front), the player (the recorded answer instead of
// the live one) and the recorder (which keeps the answer given).
#include <cstdio>
#include <cstring>

#include "kestra/pause.h"
#include "kestra/replay.h"
#include "kestra/replay_files.h"
#include "pause_state.h"
#include "player.h"
#include "recorder.h"

namespace kestra::replay {
namespace {

class Session final : public hooks::Listener {
 public:
  std::unique_ptr<Recorder> recorder;
  std::unique_ptr<Player> player;
  Pause pause;

  bool replaying() { return player && player->playing(); }
  bool comparesPictures() override { return recorder || player; }
  bool sleepWaits() override { return !replaying(); }
  bool presentWaits() override { return !replaying(); }
  bool eventsReachTheProgram() override { return !replaying(); }

  DWORD tick(DWORD live) override {
    Record r = Record::of(Kind::Tick, live);
    if (!player) {
      record(r);
      return live;
    }
    if (!player->tick(r)) return player->tickAfterStop(live);
    record(r);
    return r.value;
  }

  HWND foreground(HWND live) override {
    HWND answer = pause.paused(replaying()) ? nullptr : live;
    if (!player) {
      record(Record::of(Kind::Foreground, serialOf(answer)));
    } else if (Record r; player->foreground(r)) {
      record(r);
      answer = windowOf(r.value);
    } else {
      answer = nullptr;
    }
    pause.napWhileAway(answer, replaying());
    return answer;
  }

  void polled(std::deque<MSG>& queue, size_t firstNew, bool exposed) override {
    if (!player) {
      Record r = Record::of(Kind::Poll);
      for (size_t i = firstNew; i < queue.size(); ++i) {
        const MSG& m = queue[i];
        r.messages.push_back(Message{serialOf(m.hwnd), m.message, uint64_t(m.wParam), int64_t(m.lParam)});
      }
      record(r);
    } else if (Record r; player->poll(r)) {
      record(r);
      for (const Message& m : r.messages) queue.push_back(messageOf(m));
    }
    pause.update(exposed, replaying());
  }

  HRESULT deviceState(Device device, DWORD size, void* data, const std::function<HRESULT()>& live) override {
    Record r;
    if (!player) {
      const HRESULT hr = live();
      r = Record::of(Kind::Device, uint32_t(device), uint32_t(hr));
      if (SUCCEEDED(hr) && data) r.state.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      record(r);
      return hr;
    }
    if (player->deviceState(uint32_t(device), size, data, r)) {
      record(r);
      return HRESULT(r.hr);
    }
    if (data) std::memset(data, 0, size);
    return S_OK;
  }

  HRESULT acquire(Device device, const std::function<HRESULT()>& live) override {
    Record r;
    if (!player) {
      const HRESULT hr = live();
      record(Record::of(Kind::Acquire, uint32_t(device), uint32_t(hr)));
      return hr;
    }
    if (!player->acquire(uint32_t(device), r)) return S_OK;
    record(r);
    return HRESULT(r.hr);
  }

  void pauseKey() override { pause.toggle(replaying()); }
  void playerStops() override {
    if (player) player->stopByPlayer();
  }

  void windowCreated(HWND window) override { windows.push_back(window); }
  void dataFileOpened(const char* name, const std::string& path) override {
    if (recorder) recorder->noteDataFile(name, path);
  }
  void rendererNamed(const std::string& renderer) override {
    if (recorder) recorder->noteRenderer(renderer);
    if (player) player->noteRenderer(renderer);
  }

  bool copiesPictures() override { return pause.enabled(replaying()); }

  void presented(hooks::Picture& picture) override {
    if (player && !player->playing()) return;
    uint32_t digest = 0;
    std::vector<uint32_t> pixels;
    const bool due = (recorder && recorder->checkDue()) || (player && player->checkDue());
    if (due && picture.pixels(pixels)) digest = pictureDigest(pixels.data(), pixels.size());
    const uint64_t drawing = picture.drawing();
    if (player && !player->frame(digest, drawing)) return;
    if (recorder) recorder->frame(digest, drawing);
  }

  void stillScreen(HWND window, hooks::StillScreen screen, void* context) override {
    pause.setScreen(window, screen, context);
  }

  // Ends the recording and the playback; the pause stays as it was.
  Outcome finish() {
    Outcome out;
    if (recorder) out.summary = recorder->finish();
    if (player) player->finish(out);
    recorder.reset();
    player.reset();
    windows.clear();
    return out;
  }

 private:
  void record(const Record& r) {
    if (recorder) recorder->record(r);
  }

  // Windows get serials in the order they are created, the same in every run of a program.
  uint32_t serialOf(HWND window) const {
    if (!window) return 0;
    for (size_t i = windows.size(); i-- > 0;)
      if (windows[i] == window) return uint32_t(i + 1);
    return 0;
  }
  HWND windowOf(uint32_t serial) const { return serial >= 1 && serial <= windows.size() ? windows[serial - 1] : nullptr; }

  MSG messageOf(const Message& m) const {
    MSG msg{};
    msg.hwnd = windowOf(m.window);
    msg.message = m.message;
    msg.wParam = WPARAM(m.wParam);
    msg.lParam = LPARAM(m.lParam);
    msg.time = player->lastTick();
    return msg;
  }

  std::vector<HWND> windows;
};

// The session listens from its first use on, to the process's end: it is never destroyed, so
// that nothing the rooms do while the process ends reaches a listener that is gone.
Session& session() {
  static Session* s = [] {
    auto* instance = new Session;
    hooks::listen(instance);
    return instance;
  }();
  return *s;
}

// A fresh recording or playback in place of whatever ran before.
Session& restart() {
  Session& s = session();
  s.recorder.reset();
  s.player.reset();
  return s;
}

}  // namespace

bool startRecording(const std::string& path) {
  std::string why;
  // A link is followed: the file it names is the one recorded into, made when it is not there
  // yet, as a write through the link would make it.
  const std::string target = followLinks(path);
  if (!recordable(target, why)) {
    std::fprintf(stderr, "kestra: the game is not recorded: %s (a replay is recorded only into a regular file or a new name)\n",
                 why.c_str());
    return false;
  }
  restart().recorder = std::make_unique<Recorder>(target, false);
  return true;
}

bool startRecordingGame(const std::string& folder) {
  if (folder.empty()) {
    std::fprintf(stderr,
                 "kestra: the game is not recorded: there is no folder for recordings (neither XDG_STATE_HOME nor "
                 "HOME names an absolute folder; KESTRA_RECORD=FILE records into FILE)\n");
    return false;
  }
  restart().recorder = std::make_unique<Recorder>(newGamePath(folder), true);
  return true;
}

bool startScript(std::unique_ptr<Script> script, const std::string& recordPath) {
  restart();
  if (!recordPath.empty() && !startRecording(recordPath)) return false;
  session().player = std::make_unique<Player>(std::move(script));
  return true;
}

bool startPlayback(const std::string& path, bool fast, std::string& error) {
  std::unique_ptr<Reader> reader = openReplay(path, error);
  if (!reader) return false;
  restart().player = std::make_unique<Player>(std::move(reader), path, fast);
  return true;
}

Outcome finish() { return session().finish(); }

uint32_t pictureDigest(const uint32_t* pixels, size_t count) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < count; ++i) h = (h ^ (pixels[i] & 0xFFFFFFu)) * 0xFF51AFD7ED558CCDull;
  h ^= h >> 29;
  return uint32_t(h ^ (h >> 32));
}

}  // namespace kestra::replay

namespace kestra {

void enablePause() { replay::session().pause.enable(); }
bool pauseEnabled() { return replay::session().pause.enabled(replay::session().replaying()); }
bool paused() { return replay::session().pause.paused(replay::session().replaying()); }

}  // namespace kestra
