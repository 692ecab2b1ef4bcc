// The game's input rules: the mouse's net motion steers, its left button fires, Escape ends.
#include <SDL.h>
#include <gtest/gtest.h>

#include "input/input.h"
#include "shell/game_globals.h"
#include "shell/shell.h"
#include "support/sdl_events.h"
#include "support/test_device.h"
#include "support/virtual_pad.h"

namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useTestEnvironment();
    globals = GameGlobals{};
    ASSERT_NE(createGameWindow(GetModuleHandleA(nullptr)), nullptr);
    ASSERT_TRUE(test::waitForFocus(globals.gameWindow));
    ASSERT_EQ(initKeyboard(globals.gameWindow), S_OK);
    ASSERT_EQ(initMouse(globals.gameWindow), S_OK);
  }
  void TearDown() override {
    releaseMouse();
    releaseKeyboard();
    EXPECT_EQ(globals.directInput, nullptr);
    DestroyWindow(globals.gameWindow);
  }
  HWND window() const { return globals.gameWindow; }
};

TEST_F(InputTest, NetHorizontalMotionSteers) {
  struct {
    std::vector<int> moves;
    int32_t left, right;
  } cases[] = {
      {{1}, 0, 1},   {{-1}, 1, 0},       {{}, 0, 0},   {{40, -3}, 0, 1},
      {{5, -9}, 1, 0}, {{4, -4}, 0, 0},  {{-200}, 1, 0},
  };
  for (const auto& k : cases) {
    for (int dx : k.moves) test::pushMotion(window(), dx, 7);
    readMouse();
    EXPECT_EQ(globals.steerLeft, k.left);
    EXPECT_EQ(globals.steerRight, k.right);
  }
}

TEST_F(InputTest, LeftButtonHeldFiresUntilReleased) {
  test::pushButton(window(), SDL_BUTTON_LEFT, true);
  readMouse();
  EXPECT_EQ(globals.fireHeld, 1);
  readMouse();
  EXPECT_EQ(globals.fireHeld, 1);
  test::pushButton(window(), SDL_BUTTON_LEFT, false);
  readMouse();
  EXPECT_EQ(globals.fireHeld, 0);
  test::pushButton(window(), SDL_BUTTON_RIGHT, true);
  readMouse();
  EXPECT_EQ(globals.fireHeld, 0);
}

TEST_F(InputTest, AFailedReadKeepsTheFlagsAndAcquiresAgain) {
  test::pushMotion(window(), 3, 0);
  test::pushButton(window(), SDL_BUTTON_LEFT, true);
  readMouse();
  ASSERT_EQ(globals.steerRight, 1);
  test::pushFocus(window(), false);  // the device is lost: the read fails
  readMouse();
  EXPECT_EQ(globals.steerRight, 1);
  EXPECT_EQ(globals.fireHeld, 1);
  // The failed read acquired the device again (the window is in front), so reads work.
  test::pushMotion(window(), -1, 0);
  readMouse();
  EXPECT_EQ(globals.steerLeft, 1);
  EXPECT_EQ(globals.steerRight, 0);
  EXPECT_EQ(globals.fireHeld, 0);  // buttons were let go with the focus
}

TEST_F(InputTest, EscapeRequestsTheEndWhileItIsDown) {
  test::pushKey(window(), SDL_SCANCODE_ESCAPE, true);
  readKeyboard();
  EXPECT_EQ(globals.quitRequested, 1);
  test::pushKey(window(), SDL_SCANCODE_ESCAPE, false);
  readKeyboard();
  EXPECT_EQ(globals.quitRequested, 0);
  test::pushKey(window(), SDL_SCANCODE_SPACE, true);
  readKeyboard();
  EXPECT_EQ(globals.quitRequested, 0);
}

TEST_F(InputTest, WithoutDevicesReadsDoNothing) {
  releaseMouse();
  releaseKeyboard();
  EXPECT_EQ(globals.mouseDevice, nullptr);
  EXPECT_EQ(globals.directInput, nullptr);
  globals.steerLeft = 1;
  globals.fireHeld = 1;
  globals.quitRequested = 0;
  test::pushKey(window(), SDL_SCANCODE_ESCAPE, true);
  test::pushMotion(window(), 5, 0);
  readMouse();
  readKeyboard();
  EXPECT_EQ(globals.steerLeft, 1);
  EXPECT_EQ(globals.fireHeld, 1);
  EXPECT_EQ(globals.quitRequested, 0);
  test::pushKey(window(), SDL_SCANCODE_ESCAPE, false);
}

TEST_F(InputTest, DirectInputGoesWithTheLastDevice) {
  releaseKeyboard();
  EXPECT_NE(globals.directInput, nullptr);  // the mouse still needs it
  releaseMouse();
  EXPECT_EQ(globals.directInput, nullptr);
  EXPECT_EQ(initMouse(window()), S_OK);  // a later set-up makes it again
  EXPECT_NE(globals.directInput, nullptr);
}

// A pad held to one side steers in every frame, as long as it is held, with no mouse motion.
TEST_F(InputTest, APadSteersFiresAndEndsTheGame) {
  test::VirtualPad pad;
  pad.set(test::button(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
  for (int frame = 0; frame < 3; ++frame) {
    readMouse();
    EXPECT_EQ(globals.steerLeft, 1) << frame;
    EXPECT_EQ(globals.steerRight, 0) << frame;
  }
  pad.set(test::button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0));
  pad.set(test::axis(SDL_CONTROLLER_AXIS_LEFTX, 32767));
  pad.set(test::button(SDL_CONTROLLER_BUTTON_A));
  readMouse();
  EXPECT_EQ(globals.steerRight, 1);
  EXPECT_EQ(globals.fireHeld, 1);
  readKeyboard();
  EXPECT_EQ(globals.quitRequested, 0);
  pad.set(test::button(SDL_CONTROLLER_BUTTON_BACK));
  readKeyboard();
  EXPECT_EQ(globals.quitRequested, 1);
  pad.unplug();
  readMouse();
  readKeyboard();
  EXPECT_EQ(globals.steerRight, 0);
  EXPECT_EQ(globals.fireHeld, 0);
  EXPECT_EQ(globals.quitRequested, 0);
}

}  // namespace
