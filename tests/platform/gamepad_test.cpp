// Game controllers as the system mouse and keyboard, with SDL's virtual pads plugged in and out
// while the devices are in use, read through the calls the game makes: the message pump, then
// GetDeviceState of the mouse and the keyboard.
#include <SDL.h>
#include <dinput.h>
#include <gtest/gtest.h>
#include <kestra/gamepad.h>

#include <string>
#include <vector>

#include "dinput_fixture.h"
#include "support/sdl_events.h"
#include "support/virtual_pad.h"
#include "virtual_pad_feed.h"

namespace {

using kestra::input::kPadMotion;
using kestra::input::kStickDeadZone;
using kestra::input::kTriggerThreshold;
using test::axis;
using test::button;
using test::Control;
using test::VirtualPad;

class GamepadTest : public test::DInputTest {
 protected:
  void SetUp() override {
    DInputTest::SetUp();
    if (HasFatalFailure()) return;
    mouse_ = make(GUID_SysMouse, c_dfDIMouse);
    keyboard_ = make(GUID_SysKeyboard, c_dfDIKeyboard);
  }
  void TearDown() override {
    kestra::input::setPauseHandler({});
    DInputTest::TearDown();
  }
  // One pass of the game's message loop.
  void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  bool escapeDown() {
    BYTE keys[256];
    EXPECT_EQ(keyboard_->GetDeviceState(sizeof keys, keys), DI_OK);
    return keys[DIK_ESCAPE] == 0x80;
  }
};

int sign(LONG v) { return (v > 0) - (v < 0); }

// A virtual trigger's raw axis runs from -32768 (at rest) to 32767 (pulled fully); SDL's
// mapping turns that into the trigger's 0..32767. travel: 0..1.
Control trigger(SDL_GameControllerAxis which, double travel) { return axis(which, int(-32768 + travel * 65535)); }
const double kThresholdTravel = double(kTriggerThreshold) / 32767;

TEST_F(GamepadTest, PadsSteerFireAndEscapeAsTheMouseAndKeyboard) {
  using B = SDL_GameControllerButton;
  struct {
    const char* what;
    std::vector<Control> first, second;  // second empty: one pad plugged in
    int steer;
    bool fire, escape;
  } cases[] = {
      {"nothing held", {}, {}, 0, false, false},
      {"stick left beyond the dead zone", {axis(SDL_CONTROLLER_AXIS_LEFTX, -(kStickDeadZone + 1))}, {}, -1, false, false},
      {"stick right beyond the dead zone", {axis(SDL_CONTROLLER_AXIS_LEFTX, 20000)}, {}, 1, false, false},
      {"stick fully left", {axis(SDL_CONTROLLER_AXIS_LEFTX, -32768)}, {}, -1, false, false},
      {"stick left within the dead zone", {axis(SDL_CONTROLLER_AXIS_LEFTX, -kStickDeadZone)}, {}, 0, false, false},
      {"stick right within the dead zone", {axis(SDL_CONTROLLER_AXIS_LEFTX, 5000)}, {}, 0, false, false},
      {"stick up, a little left", {axis(SDL_CONTROLLER_AXIS_LEFTY, -32768), axis(SDL_CONTROLLER_AXIS_LEFTX, -3000)}, {}, 0, false, false},
      {"right stick does not steer", {axis(SDL_CONTROLLER_AXIS_RIGHTX, -32768)}, {}, 0, false, false},
      {"d-pad left", {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)}, {}, -1, false, false},
      {"d-pad right", {button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)}, {}, 1, false, false},
      {"d-pad right against the stick left", {button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), axis(SDL_CONTROLLER_AXIS_LEFTX, -32768)}, {}, 0, false, false},
      {"south button fires", {button(SDL_CONTROLLER_BUTTON_A)}, {}, 0, true, false},
      {"right trigger at rest", {trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0)}, {}, 0, false, false},
      {"right trigger pulled fires", {trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1)}, {}, 0, true, false},
      {"right trigger just past a quarter", {trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kThresholdTravel + 0.01)}, {}, 0, true, false},
      {"right trigger touched", {trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kThresholdTravel - 0.01)}, {}, 0, false, false},
      {"left trigger does not fire", {trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1)}, {}, 0, false, false},
      {"other buttons do nothing", {button(B(SDL_CONTROLLER_BUTTON_B)), button(SDL_CONTROLLER_BUTTON_X), button(SDL_CONTROLLER_BUTTON_Y), button(SDL_CONTROLLER_BUTTON_GUIDE), button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)}, {}, 0, false, false},
      {"back is Escape", {button(SDL_CONTROLLER_BUTTON_BACK)}, {}, 0, false, true},
      {"start is neither", {button(SDL_CONTROLLER_BUTTON_START)}, {}, 0, false, false},
      {"steering and firing at once", {axis(SDL_CONTROLLER_AXIS_LEFTX, -32768), button(SDL_CONTROLLER_BUTTON_A)}, {}, -1, true, false},
      {"the second pad steers", {button(SDL_CONTROLLER_BUTTON_A, 0)}, {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)}, -1, false, false},
      {"one pad steers, the other fires", {axis(SDL_CONTROLLER_AXIS_LEFTX, 32767)}, {trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1)}, 1, true, false},
      {"the second pad's back", {button(SDL_CONTROLLER_BUTTON_A, 0)}, {button(SDL_CONTROLLER_BUTTON_BACK)}, 0, false, true},
      {"two pads the same way", {button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)}, {axis(SDL_CONTROLLER_AXIS_LEFTX, 30000)}, 1, false, false},
      {"two pads opposite ways cancel", {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)}, {button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)}, 0, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    {
      // Plugged in while the devices are acquired and read, as a player would.
      VirtualPad first;
      std::unique_ptr<VirtualPad> second;
      if (!k.second.empty()) second = std::make_unique<VirtualPad>();
      for (const Control& c : k.first) first.set(c);
      for (const Control& c : k.second) second->set(c);
      pump();
      EXPECT_EQ(kestra::input::openGamepadCount(), second ? 2 : 1);
      // A held pad moves the mouse again in every read; its button stays down.
      for (int read = 0; read < 2; ++read) {
        const DIMOUSESTATE s = readMouse();
        EXPECT_EQ(sign(s.lX), k.steer) << "read " << read;
        EXPECT_EQ(s.lY, 0);
        EXPECT_EQ(s.rgbButtons[0], k.fire ? 0x80 : 0) << "read " << read;
        EXPECT_EQ(s.rgbButtons[1], 0);
        EXPECT_EQ(escapeDown(), k.escape) << "read " << read;
      }
    }
    pump();
    EXPECT_EQ(kestra::input::openGamepadCount(), 0);
  }
}

TEST_F(GamepadTest, UnpluggingAPadWhileHeldReleasesEverything) {
  VirtualPad pad;
  for (Control c : {axis(SDL_CONTROLLER_AXIS_LEFTX, -32768), button(SDL_CONTROLLER_BUTTON_A),
                    button(SDL_CONTROLLER_BUTTON_BACK)})
    pad.set(c);
  pump();
  DIMOUSESTATE s = readMouse();
  ASSERT_LT(s.lX, 0);
  ASSERT_EQ(s.rgbButtons[0], 0x80);
  ASSERT_TRUE(escapeDown());
  // Unplugged between two frames: the next reads see nothing held, before and after the pump
  // hands over the removal.
  pad.unplug();
  s = readMouse();
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(s.rgbButtons[0], 0);
  EXPECT_FALSE(escapeDown());
  pump();
  EXPECT_EQ(readMouse().lX, 0);
  EXPECT_EQ(kestra::input::openGamepadCount(), 0);
}

TEST_F(GamepadTest, TheMouseAndKeyboardWorkAsBeforeWithAPadPluggedIn) {
  VirtualPad pad;
  pump();
  ASSERT_EQ(kestra::input::openGamepadCount(), 1);
  // A pad at rest adds nothing: the mouse's own counts and buttons.
  test::pushMotion(window_, 3, 2);
  test::pushButton(window_, SDL_BUTTON_LEFT, true);
  DIMOUSESTATE s = readMouse();
  EXPECT_EQ(s.lX, 3);
  EXPECT_EQ(s.lY, 2);
  EXPECT_EQ(s.rgbButtons[0], 0x80);
  test::pushButton(window_, SDL_BUTTON_LEFT, false);
  EXPECT_EQ(readMouse().rgbButtons[0], 0);
  // Both at once add up as two mice do: a pad held left outweighs a small move right.
  pad.set(button(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
  test::pushMotion(window_, 3, 0);
  EXPECT_EQ(readMouse().lX, 3 - kPadMotion);
  test::pushMotion(window_, 3 * kPadMotion, 0);
  EXPECT_EQ(readMouse().lX, 2 * kPadMotion);
  // The keyboard's Escape stays down whatever the pad's back does.
  test::pushKey(window_, SDL_SCANCODE_ESCAPE, true);
  pad.set(button(SDL_CONTROLLER_BUTTON_BACK));
  EXPECT_TRUE(escapeDown());
  pad.set(button(SDL_CONTROLLER_BUTTON_BACK, 0));
  EXPECT_TRUE(escapeDown());
  test::pushKey(window_, SDL_SCANCODE_ESCAPE, false);
  EXPECT_FALSE(escapeDown());
}

TEST_F(GamepadTest, StartCallsThePauseHandlerOncePerPressFromThePumpAlone) {
  int presses = 0;
  kestra::input::setPauseHandler([&] { ++presses; });
  // While paused the game reads no input; only its message pump runs. A pad plugged in then is
  // opened by the pump, and its start button still gets through.
  VirtualPad pad;
  pump();
  ASSERT_EQ(kestra::input::openGamepadCount(), 1);
  pad.set(button(SDL_CONTROLLER_BUTTON_START));
  pump();
  EXPECT_EQ(presses, 1);
  pump();  // held, not pressed again
  EXPECT_EQ(presses, 1);
  pad.set(button(SDL_CONTROLLER_BUTTON_START, 0));
  pump();
  EXPECT_EQ(presses, 1);
  pad.set(button(SDL_CONTROLLER_BUTTON_START));
  pump();
  EXPECT_EQ(presses, 2);
  pad.set(button(SDL_CONTROLLER_BUTTON_START, 0));
  pad.set(button(SDL_CONTROLLER_BUTTON_A));  // other buttons are not the pause key
  pad.set(button(SDL_CONTROLLER_BUTTON_BACK));
  pump();
  EXPECT_EQ(presses, 2);
}

#if KESTRA_VIRTUAL_PAD_FEED
// The testing aid's commands: what it takes, what it refuses, and that a pad it works steers.
TEST_F(GamepadTest, VirtualPadFeedTakesItsCommandsAndRefusesOthers) {
  struct {
    const char* line;
    bool done;
  } cases[] = {
      {"", false},
      {"frobnicate", false},
      {"button 0 a 1", false},  // no pad yet
      {"attach", true},
      {"attach now", false},
      {"button 0 a 1", true},
      {"button 0 a 2", false},
      {"button 0 nosuch 1", false},
      {"button 0 a", false},
      {"button 0 a 1 1", false},
      {"button 5 a 1", false},
      {"button -1 a 1", false},
      {"button 99999999999999999999 a 1", false},
      {"axis 0 leftx 40000", false},
      {"axis 0 leftx 12abc", false},
      {"axis 0 leftx -32768", true},
  };
  for (const auto& k : cases) EXPECT_EQ(kestra::input::applyVirtualPadCommand(k.line), k.done) << k.line;
  pump();
  DIMOUSESTATE s = readMouse();
  EXPECT_LT(s.lX, 0);
  EXPECT_EQ(s.rgbButtons[0], 0x80);
  EXPECT_TRUE(kestra::input::applyVirtualPadCommand("detach 0"));
  EXPECT_FALSE(kestra::input::applyVirtualPadCommand("detach 0"));
  EXPECT_FALSE(kestra::input::applyVirtualPadCommand("button 0 a 1"));
  pump();
  EXPECT_EQ(readMouse().lX, 0);
  EXPECT_EQ(kestra::input::openGamepadCount(), 0);
  // A script that keeps plugging pads in is stopped at 16 over the run.
  int plugged = 1;
  while (plugged < 100 && kestra::input::applyVirtualPadCommand("attach")) ++plugged;
  EXPECT_EQ(plugged, 16);
  for (int pad = 1; pad < plugged; ++pad)
    EXPECT_TRUE(kestra::input::applyVirtualPadCommand("detach " + std::to_string(pad)));
}
#endif

}  // namespace
