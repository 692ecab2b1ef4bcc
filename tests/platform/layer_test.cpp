// What the rooms share: the warm-up list, the settings and the user's folders, the hooks with
// nobody listening, and the game's session as the listener (the pause).
#include <gtest/gtest.h>
#include <kestra/hooks.h>
#include <kestra/pause.h>
#include <kestra/settings.h>
#include <kestra/warm_up.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using kestra::warmup::Clock;

TEST(WarmUp, RunsEachWorkOnceInOrderUnderOneDeadlineAndForgetsWhatWasTakenBack) {
  kestra::warmup::run();  // whatever the linked rooms added at start
  std::vector<std::string> ran;
  std::vector<Clock::time_point> deadlines;
  auto work = [&](const char* name) {
    return [&, name](Clock::time_point deadline) {
      ran.push_back(name);
      deadlines.push_back(deadline);
    };
  };
  int owner = 0;
  const Clock::time_point before = Clock::now();
  kestra::warmup::add(nullptr, work("glyphs"));
  kestra::warmup::add(&owner, work("gone"));
  kestra::warmup::add(nullptr, work("device"), true);
  kestra::warmup::add(nullptr, [&](Clock::time_point) {
    // Added while the warm-up runs: it waits for the next one.
    kestra::warmup::add(nullptr, work("later"));
  });
  kestra::warmup::remove(&owner);
  kestra::warmup::run();
  EXPECT_EQ(ran, (std::vector<std::string>{"device", "glyphs"}));
  ASSERT_EQ(deadlines.size(), 2u);
  EXPECT_EQ(deadlines[0], deadlines[1]) << "one budget for all";
  EXPECT_GE(deadlines[0], before + kestra::warmup::kBudget);
  EXPECT_LE(deadlines[0], Clock::now() + kestra::warmup::kBudget);
  kestra::warmup::run();
  EXPECT_EQ(ran, (std::vector<std::string>{"device", "glyphs", "later"})) << "each work runs once";
}

class Environment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  static constexpr const char* kNames[] = {"HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "KESTRA_CACHES",
                                           "KESTRA_VARIANT_CACHE", "KESTRA_RECORD"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(Environment, TheUsersFoldersComeFromAbsolutePathsOnly) {
  struct {
    const char* home;
    const char* xdgCache;
    const char* xdgState;
    const char* cache;
    const char* state;
  } cases[] = {
      {"/home/p", nullptr, nullptr, "/home/p/.cache/kestra", "/home/p/.local/state/kestra"},
      {"/home/p", "/c", "/s", "/c/kestra", "/s/kestra"},
      {"/home/p", "relative", "", "/home/p/.cache/kestra", "/home/p/.local/state/kestra"},
      {"relative", nullptr, "/s", "", "/s/kestra"},
      {"", nullptr, nullptr, "", ""},
      {nullptr, nullptr, nullptr, "", ""},
  };
  auto put = [](const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  };
  for (const auto& c : cases) {
    put("HOME", c.home);
    put("XDG_CACHE_HOME", c.xdgCache);
    put("XDG_STATE_HOME", c.xdgState);
    const std::string trace = std::string("HOME=") + (c.home ? c.home : "(unset)");
    EXPECT_EQ(kestra::settings::cacheFolder(), c.cache) << trace;
    EXPECT_EQ(kestra::settings::stateFolder(), c.state) << trace;
  }
}

TEST_F(Environment, EitherNameTurnsKeepingOffAndRecordingReadsItsThreeForms) {
  EXPECT_TRUE(kestra::settings::cachesOn());
  for (const char* name : {"KESTRA_CACHES", "KESTRA_VARIANT_CACHE"}) {
    setenv(name, "0", 1);
    EXPECT_FALSE(kestra::settings::cachesOn()) << name;
    setenv(name, "1", 1);
    EXPECT_TRUE(kestra::settings::cachesOn()) << name;
    unsetenv(name);
  }
  struct {
    const char* value;
    bool on;
    const char* file;
  } cases[] = {{nullptr, true, ""}, {"1", true, ""}, {"", true, ""}, {"0", false, ""}, {"games/x.replay", true, "games/x.replay"}};
  for (const auto& c : cases) {
    if (c.value) {
      setenv("KESTRA_RECORD", c.value, 1);
    } else {
      unsetenv("KESTRA_RECORD");
    }
    const kestra::settings::Recording r = kestra::settings::recording();
    EXPECT_EQ(r.on, c.on) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(r.file, c.file) << (c.value ? c.value : "(unset)");
  }
}

// Nobody listens in this program until the session is first used (the last test).
TEST(Hooks, WithoutAListenerOrCacheEveryAnswerPassesAndNothingIsKept) {
  kestra::hooks::Listener& l = kestra::hooks::listener();
  HWND window = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(l.tick(77), 77u);
  EXPECT_EQ(l.foreground(window), window);
  EXPECT_TRUE(kestra::hooks::clock().sleepWaits());
  EXPECT_TRUE(kestra::hooks::pictures().presentWaits());
  EXPECT_TRUE(kestra::hooks::windowSystem().eventsReachTheProgram());
  EXPECT_FALSE(kestra::hooks::pictures().comparesPictures());
  EXPECT_FALSE(l.copiesPictures());
  uint8_t state[4] = {};
  EXPECT_EQ(l.deviceState(kestra::hooks::InputDevice::Mouse, 4, state, [&] {
    state[0] = 9;
    return HRESULT(0x8007001E);
  }),
            HRESULT(0x8007001E));
  EXPECT_EQ(state[0], 9);
  EXPECT_FALSE(kestra::hooks::caching());
  static const kestra::hooks::CacheKind kind = {"test", {'T'}, 1, 4, 4};
  std::vector<uint8_t> records = {1, 2, 3};
  EXPECT_EQ(kestra::hooks::readCache(kind, records), kestra::hooks::Cached::None);
  EXPECT_TRUE(records.empty());
  EXPECT_FALSE(kestra::hooks::writeCache(kind, "abcd", 1));
}

TEST(Session, ThePauseKeyStandsTheGameStillUntilPressedAgain) {
  kestra::enablePause();  // the session listens from here on
  kestra::hooks::Listener& session = kestra::hooks::listener();
  HWND window = reinterpret_cast<HWND>(0x1234);
  EXPECT_TRUE(session.copiesPictures()) << "the still screen needs the last picture";
  EXPECT_EQ(session.foreground(window), window);
  session.pauseKey();
  EXPECT_TRUE(kestra::paused());
  EXPECT_EQ(session.foreground(window), nullptr) << "paused, the window is not in front for the game";
  session.pauseKey();
  EXPECT_FALSE(kestra::paused());
  EXPECT_EQ(session.foreground(window), window);
}

}  // namespace
