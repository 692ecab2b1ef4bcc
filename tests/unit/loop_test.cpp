// The main loop's passes with a test clock: pacing, the foreground rule and the ways out.
#include <SDL.h>
#include <gtest/gtest.h>
#include <kestra/win32_layer.h>

#include "play/player_ship.h"
#include "render/frame.h"
#include "shell/game_globals.h"
#include "shell/shell.h"
#include "support/temp_folder.h"
#include "support/test_device.h"
#include "support/test_game.h"

namespace {

DWORD testNow = 0;
DWORD testClock() { return testNow; }

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useTestEnvironment();
    kestra::setTickSource(testClock);
    globals = GameGlobals{};
    ASSERT_NE(createGameWindow(GetModuleHandleA(nullptr)), nullptr);
    ASSERT_TRUE(waitFor([] { return GetForegroundWindow() == globals.gameWindow; }))
        << "the game window never got the focus";
    ASSERT_EQ(createDevice(), D3D_OK);
    folder_ = std::make_unique<test::TempFolder>("loop");
    test::writeFile("a.txt", "");
    game_ = std::make_unique<test::TestGame>(globals.device);
    loop_.objects = game_->objects;
  }
  void TearDown() override {
    game_.reset();
    folder_.reset();
    releaseDevice();
    DestroyWindow(globals.gameWindow);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    kestra::setTickSource(nullptr);
  }

  // Handles messages (as the loop would) until the condition holds; false after 5 s.
  template <typename Condition>
  static bool waitFor(Condition condition) {
    for (int i = 0; i < 500; ++i) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (condition()) return true;
      SDL_Delay(10);
    }
    return false;
  }

  // Runs passes until one that is not a message; returns it.
  LoopPass nextNonMessagePass() {
    for (int i = 0; i < 1000; ++i) {
      LoopPass pass = mainLoopPass(loop_);
      if (pass != LoopPass::Message) return pass;
    }
    return LoopPass::Message;
  }

  void pushKey(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(kestra::sdlWindow(globals.gameWindow));
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&event);
  }

  std::unique_ptr<test::TempFolder> folder_;
  std::unique_ptr<test::TestGame> game_;
  MainLoop loop_;
};

TEST_F(LoopTest, AFrameRunsOnlyFourMillisecondsAfterThePreviousFrameStart) {
  testNow = 1000;
  loop_.previousFrameTick = 1000;
  struct {
    DWORD now;
    LoopPass expected;
  } passes[] = {{1003, LoopPass::Idle}, {1004, LoopPass::Frame}, {1007, LoopPass::Idle},
                {1008, LoopPass::Frame}, {1100, LoopPass::Frame}};
  for (const auto& p : passes) {
    testNow = p.now;
    EXPECT_EQ(nextNonMessagePass(), p.expected) << "at " << p.now;
  }
  EXPECT_EQ(globals.frameTime, 1100u);
  EXPECT_EQ(loop_.previousFrameTick, 1100u);
}

TEST_F(LoopTest, PacingWorksAcrossTheTickCountWrap) {
  testNow = 0xFFFFFFFEu;
  loop_.previousFrameTick = 0xFFFFFFFEu;
  testNow = 1;  // 3 ms later
  EXPECT_EQ(nextNonMessagePass(), LoopPass::Idle);
  testNow = 2;
  EXPECT_EQ(nextNonMessagePass(), LoopPass::Frame);
}

TEST_F(LoopTest, NoFrameRunsWhileAnotherWindowHasTheFocus) {
  HWND other = CreateWindowExA(0, "Name", "other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == other; }));
  testNow = 5000;
  loop_.previousFrameTick = 0;
  EXPECT_EQ(nextNonMessagePass(), LoopPass::Idle);
  DestroyWindow(other);
  ShowWindow(globals.gameWindow, SW_SHOW);
  ASSERT_TRUE(waitFor([] { return GetForegroundWindow() == globals.gameWindow; }));
  EXPECT_EQ(nextNonMessagePass(), LoopPass::Frame);
}

TEST_F(LoopTest, EscapeKeyClosesTheWindowAndEndsTheLoopWithCodeZero) {
  pushKey(SDLK_ESCAPE);
  // WM_KEYDOWN posts WM_CLOSE; WM_CLOSE hides the window and posts the quit message.
  EXPECT_EQ(mainLoopPass(loop_), LoopPass::Message);
  EXPECT_TRUE(IsWindowVisible(globals.gameWindow));
  EXPECT_EQ(mainLoopPass(loop_), LoopPass::Message);
  EXPECT_FALSE(IsWindowVisible(globals.gameWindow));
  loop_.exitCode = 99;
  EXPECT_EQ(mainLoopPass(loop_), LoopPass::Quit);
  EXPECT_EQ(loop_.exitCode, 0);
}

TEST_F(LoopTest, OtherKeysDoNothing) {
  pushKey(SDLK_a);
  pushKey(SDLK_SPACE);
  testNow = 100;
  EXPECT_EQ(nextNonMessagePass(), LoopPass::Frame);
  EXPECT_TRUE(IsWindowVisible(globals.gameWindow));
}

TEST_F(LoopTest, TheQuitMessageCodeBecomesTheExitCode) {
  PostQuitMessage(7);
  EXPECT_EQ(runMainLoop(loop_), 7);
}

TEST_F(LoopTest, QuitRequestedEndsTheLoopWithZeroBeforeAnyMessage) {
  PostMessageA(globals.gameWindow, WM_CLOSE, 0, 0);
  globals.quitRequested = 1;
  EXPECT_EQ(mainLoopPass(loop_), LoopPass::Quit);
  EXPECT_EQ(loop_.exitCode, 0);
  EXPECT_TRUE(IsWindowVisible(globals.gameWindow));  // the close was never handled
}

}  // namespace
