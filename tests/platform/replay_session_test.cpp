// Recording sessions and the files they leave: games in the state folder, each in a file of its
// own with last.replay linking to the newest, what a start without frames leaves, saves that
// fail, two games at once, and recording paths that are not files.
#include <gtest/gtest.h>
#include <kestra/replay.h>
#include <kestra/replay_files.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <set>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace kestra::replay;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture of one pixel.
class OnePixel final : public kestra::hooks::Picture {
 public:
  explicit OnePixel(uint32_t value) : value_(value) {}
  bool pixels(std::vector<uint32_t>& out) override {
    out.assign(1, value_);
    return true;
  }
  uint64_t drawing() override { return value_; }

 private:
  uint32_t value_;
};

// Frames of a game, as the session hears them from the layer while the program plays.
void playFrames(uint64_t frames) {
  kestra::hooks::Listener& session = kestra::hooks::listener();
  for (uint64_t i = 0; i < frames; ++i) {
    session.tick(DWORD(1000 + i * 16));
    OnePixel picture{uint32_t(i)};
    session.presented(picture);
  }
}

// A recorded game of frames frames, to its end.
void play(uint64_t frames) {
  playFrames(frames);
  finish();
}

// The frames a replay file holds; -1 when it cannot be read.
long long framesOf(const fs::path& path) {
  Reader reader;
  std::string error;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file || !reader.open(file, error)) return -1;
  long long frames = 0;
  Record r;
  while (reader.next(r, error)) frames += r.kind == Kind::Frame;
  return error.empty() ? frames : -1;
}

std::vector<fs::path> gamesIn(const fs::path& folder) {
  std::vector<fs::path> games;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("game-", 0) == 0) games.push_back(entry.path());
  return games;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaySession, AStartThatShowsNoFrameWritesNothingAndKeepsTheLastGame) {
  test::TempFolder temp("replay-session-none");
  const fs::path state = temp.root() / "state";
  ASSERT_TRUE(startRecordingGame(state.string()));
  play(0);
  EXPECT_FALSE(fs::exists(state)) << "a start without a frame makes nothing";

  ASSERT_TRUE(startRecordingGame(state.string()));
  play(30);
  const fs::path last = state / kLastName;
  ASSERT_TRUE(fs::is_symlink(last));
  EXPECT_EQ(framesOf(last), 30);
  const std::string recorded = readText(last);
  const std::vector<std::string> before = namesIn(state);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(startRecordingGame(state.string()));
    play(0);
  }
  EXPECT_EQ(namesIn(state), before);
  EXPECT_EQ(readText(last), recorded);
}

TEST(ReplaySession, EachGameKeepsAFileOfItsOwnAndLastReplayLinksToTheNewest) {
  test::TempFolder temp("replay-session-games");
  const fs::path state = temp.root() / "state";
  // A last.replay an earlier version saved itself becomes a game of its own.
  fs::create_directories(state);
  ASSERT_TRUE(startRecording((state / kLastName).string()));
  play(7);
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(state / kLastName)));
  for (uint64_t frames : {11, 13, 17}) {
    ASSERT_TRUE(startRecordingGame(state.string()));
    play(frames);
    EXPECT_EQ(framesOf(state / kLastName), (long long)frames);
  }
  std::multiset<long long> frames;
  for (const fs::path& game : gamesIn(state)) frames.insert(framesOf(game));
  EXPECT_EQ(frames, (std::multiset<long long>{7, 11, 13, 17}));
  EXPECT_TRUE(fs::is_symlink(state / kLastName));
}

// Earlier games in the folder (count of them, each of bytes), the oldest first: after one more
// game the newest kept stay, the oldest go.
TEST(ReplaySession, TheNewestGamesStayWithinTheirBounds) {
  struct Case {
    size_t earlier;
    uintmax_t bytes;
    size_t kept;  // with the new game
  } cases[] = {
      {3, 1000, 4},            // all of them
      {60, 1000, kGamesAtMost},  // at most so many
      {12, 4u << 20, kGamesAlwaysKept},  // beyond the first ten, only within the total size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.earlier);
    test::TempFolder temp("replay-session-kept");
    const fs::path state = temp.root() / "state";
    fs::create_directories(state);
    std::vector<fs::path> earlier;
    for (size_t i = 0; i < c.earlier; ++i) {
      earlier.push_back(state / ("game-20260101-0000" + std::to_string(10 + i) + "-1.replay"));
      std::ofstream(earlier.back()).put('x');
      fs::resize_file(earlier.back(), c.bytes);
      fs::last_write_time(earlier.back(), fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
    }
    ASSERT_TRUE(startRecordingGame(state.string()));
    play(5);
    EXPECT_EQ(gamesIn(state).size(), c.kept);
    EXPECT_EQ(framesOf(state / kLastName), 5);
    for (size_t i = 0; i < c.earlier; ++i) EXPECT_EQ(fs::exists(earlier[i]), i + c.kept > c.earlier) << i;
  }
}

TEST(ReplaySession, TwoGamesAtOnceEachSaveTheirOwnWholeFile) {
  test::TempFolder temp("replay-session-two");
  const fs::path state = temp.root() / "state";
  // Long enough for saves while playing (every 600 frames), at the same time in both.
  const uint64_t frames[] = {2500, 3100};
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      if (!startRecordingGame(state.string())) _exit(1);
      play(frames[i]);
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::multiset<long long> found;
  for (const fs::path& game : gamesIn(state)) found.insert(framesOf(game));
  EXPECT_EQ(found, (std::multiset<long long>{2500, 3100}));
  const long long last = framesOf(state / kLastName);
  EXPECT_TRUE(last == 2500 || last == 3100) << last;
}

// A game whose process is killed, or ends without the session's end, keeps what it played up
// to its last save, made every 600 frames.
TEST(ReplaySession, AKilledGameKeepsItsRecordingUpToTheLastSave) {
  test::TempFolder temp("replay-session-killed");
  const struct {
    uint64_t frames;
    int signal;  // 0: the process ends by itself, without the session's end
    long long kept;
  } cases[] = {{700, SIGKILL, 600}, {1300, SIGKILL, 1200}, {650, 0, 600}, {599, SIGKILL, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, signal " << c.signal);
    const fs::path file = temp.root() / ("killed-" + std::to_string(c.frames) + ".replay");
    int played[2];
    ASSERT_EQ(pipe(played), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!startRecording(file.string())) _exit(1);
      playFrames(c.frames);
      if (c.signal == 0) _exit(0);
      if (write(played[1], "p", 1) != 1) _exit(1);
      pause();
      _exit(1);
    }
    close(played[1]);
    if (c.signal != 0) {
      char done;
      ASSERT_EQ(read(played[0], &done, 1), 1);
      kill(child, c.signal);
    }
    close(played[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(framesOf(file), c.kept);
  }
}

TEST(ReplaySession, AFailedSaveKeepsTheEarlierFileAndLeavesNoOtherBehind) {
  test::TempFolder temp("replay-session-failed");
  const fs::path file = temp.root() / "kept.replay";
  ASSERT_TRUE(startRecording(file.string()));
  play(40);
  const std::string earlier = readText(file);
  ASSERT_EQ(framesOf(file), 40);
  // A second game whose writes fail past 16 bytes (the file size limit, its signal ignored).
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    if (!startRecording(file.string())) _exit(1);
    play(90);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readText(file), earlier);
  EXPECT_EQ(namesIn(temp.root()), (std::vector<std::string>{"kept.replay", "work"}));
}

// A recording path that names something other than a regular file or a new name: no session,
// and what is there stays as it was. Every such thing is made in the test's own folder (a
// device node too, where the test may make one), so a fault here harms nothing else.
TEST(ReplaySession, ARecordingPathThatIsNoRegularFileIsLeftAlone) {
  test::TempFolder temp("replay-session-paths");
  const fs::path root = temp.root();
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  fs::create_directory(root / "folder");
  fs::create_symlink(root / "fifo", root / "link-to-fifo");
  std::vector<std::string> names = {"fifo", "folder", "link-to-fifo"};
  if (mknod((root / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    fs::create_symlink(root / "null", root / "link-to-null");
    names.insert(names.end(), {"null", "link-to-null"});
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::file_status before = fs::symlink_status(root / name);
    EXPECT_FALSE(startRecording((root / name).string()));
    EXPECT_FALSE(kestra::hooks::listener().comparesPictures()) << "nothing is recorded";
    play(10);
    EXPECT_EQ(fs::symlink_status(root / name).type(), before.type());
  }
  EXPECT_TRUE(fs::is_fifo(root / "fifo"));
  // A link to a regular file records into that file; the link stays.
  std::ofstream(root / "target.replay").put('x');
  fs::create_symlink(root / "target.replay", root / "link-to-file");
  ASSERT_TRUE(startRecording((root / "link-to-file").string()));
  play(12);
  EXPECT_TRUE(fs::is_symlink(root / "link-to-file"));
  EXPECT_EQ(framesOf(root / "target.replay"), 12);
}

// A link to a name that does not exist yet is followed as a write through it would be: the file
// it names is made (through a chain of links, relative ones from their own folder), the links
// stay links.
TEST(ReplaySession, ALinkToANewNameMakesTheFileItNames) {
  test::TempFolder temp("replay-session-dangling");
  const fs::path root = temp.root();
  fs::create_directory(root / "games");
  fs::create_symlink("games/new.replay", root / "relative");
  fs::create_symlink(root / "relative", root / "chain");
  fs::create_symlink(root / "games" / "absolute.replay", root / "absolute");
  const struct {
    const char* link;
    const char* made;
  } cases[] = {{"relative", "games/new.replay"}, {"chain", "games/new.replay"}, {"absolute", "games/absolute.replay"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fs::remove(root / c.made);
    ASSERT_TRUE(startRecording((root / c.link).string()));
    play(15);
    EXPECT_TRUE(fs::is_symlink(root / c.link));
    EXPECT_EQ(framesOf(root / c.made), 15);
  }
}

// --replay-info: what a recording holds, and for a file that cannot be one, why.
TEST(ReplaySession, ReplayInfoTellsWhatAFileHoldsOrWhyItIsNoRecording) {
  test::TempFolder temp("replay-session-info");
  const fs::path root = temp.root();
  ASSERT_TRUE(startRecording((root / "game.replay").string()));
  play(30);
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  std::ofstream(root / "text.replay") << "not a replay\n";
  const struct {
    const char* name;
    int code;
    const char* said;  // on standard error
  } cases[] = {{"game.replay", 0, ""},
               {"missing.replay", kExitRefused, "there is no such file"},
               {"fifo", kExitRefused, "a regular file is needed"},
               {"text.replay", kExitRefused, ": "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(describe((root / c.name).string()), c.code);
    const std::string told = testing::internal::GetCapturedStdout();
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.code == 0) {
      EXPECT_NE(told.find("checks: the picture of every 60th frame"), std::string::npos) << told;
      EXPECT_NE(told.find("checks: what the game drew in every 60 frames"), std::string::npos) << told;
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(said.rfind((root / c.name).string(), 0), 0u) << said;
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
  }
}

// Without a folder for recordings (HOME relative or unset, no XDG_STATE_HOME) the game says
// that it plays unrecorded.
TEST(ReplaySession, NoFolderForRecordingsIsSaidInOneLine) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(startRecordingGame(""));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("kestra: the game is not recorded: ", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_FALSE(kestra::hooks::listener().comparesPictures()) << "nothing is recorded";
}

}  // namespace
