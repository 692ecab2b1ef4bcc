// The recorder (see recorder.h).
#include "recorder.h"

#include <cstdio>

#include "kestra/replay_files.h"
#include "kestra/files.h"

namespace kestra::replay {
namespace {

constexpr uint64_t kSaveEveryFrames = 600;         // about 10 s of play
constexpr long long kMaxDataBytes = 256ll << 20;  // a data file digested for a replay

}  // namespace

bool digestFile(const std::string& path, uint64_t& digest) {
  FILE* file = openRegularFile(path, kMaxDataBytes);
  if (!file) return false;
  digest = kDigestStart;
  uint8_t piece[65536];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, file)) > 0) digest = digestBytes(piece, n, digest);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

Recorder::Recorder(std::string path, bool ownGame) : path_(std::move(path)), ownGame_(ownGame) {}

void Recorder::record(const Record& r) {
  if (writer_) writer_->add(r);
}

bool Recorder::checkDue() const { return writer_ && replay::checkDue(frames_ + 1, header_.checkInterval); }

void Recorder::frame(uint32_t digest, uint64_t drawing) {
  if (!writer_) return;
  const bool checked = checkDue();
  ++frames_;
  drawn_ = addDrawing(drawn_, drawing);
  record(Record::of(Kind::Frame));
  // The check of a frame: its whole digest, and (as the list of the frames checked since the
  // last check, of which there is one) its low 8 bits; and what the frames since the last
  // check drew.
  if (checked) {
    Record check = Record::of(Kind::Checks, digest);
    check.state.push_back(uint8_t(digest));
    check.draws = drawn_;
    drawn_ = kDrawingStart;
    record(check);
  }
  if (frames_ % kSaveEveryFrames == 0) save(false);
}

void Recorder::noteDataFile(const char* name, const std::string& path) {
  // Only files of the data folder: a replay is played back with the data of another folder.
  if (!writer_ || !name || !plainDataName(name)) return;
  if (!noted_.insert(name).second) return;
  uint64_t digest;
  if (digestFile(path, digest)) header_.files.push_back(DataFile{name, digest});
}

// The recording so far replaces the file's earlier content at once. A game that has not shown
// a frame yet writes nothing (a start that failed keeps the last game), and a recording that
// would outgrow what a replay may hold stops at its last save.
void Recorder::save(bool final) {
  if (!writer_ || path_.empty() || frames_ == 0) return;
  std::vector<uint8_t> bytes = writer_->bytes(header_, final);
  if ((long long)bytes.size() > kMaxReplayBytes) {
    std::fprintf(stderr, "kestra: the recording stops at frame %llu: a replay holds at most %lld MB\n",
                 (unsigned long long)frames_, kMaxReplayBytes >> 20);
    writer_.reset();
    return;
  }
  std::string why;
  bool ok = saveWhole(path_, bytes, why);
  if (ok && ownGame_) ok = pointLastAt(path_, why);
  if (!ok && !saveFailed_) {
    saveFailed_ = true;
    std::fprintf(stderr, "kestra: cannot write the replay: %s\n", why.c_str());
  }
  if (final && ownGame_) pruneGames(path_.substr(0, path_.rfind('/')), path_);
}

std::string Recorder::finish() {
  const bool recording = writer_ != nullptr;
  save(true);
  writer_.reset();
  if (!recording || saveFailed_ || frames_ == 0) return "";
  return "kestra: recorded " + std::to_string(frames_) + " frames into " + path_;
}

}  // namespace kestra::replay
