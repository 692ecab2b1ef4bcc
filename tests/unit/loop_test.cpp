// The main loop's passes with a test clock: pacing, the foreground rule and the ways out.
#include <SDL.h>
#include <gtest/gtest.h>
#include <kestra/win32_layer.h>
#include <kestra/win32_testing.h>

#include "play/player_ship.h"
#include "render/frame.h"
#include "shell/game_globals.h"
#include "shell/shell.h"
#include "input/input.h"
#include "support/sdl_events.h"
#include "support/temp_folder.h"
#include "support/test_device.h"
#include "support/test_game.h"
#include <kestra/d3d9_layer.h>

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

TEST_F(LoopTest, HeldFireShootsOnlyMoreThan800MillisecondsAfterTheLastShot) {
  globals.fireHeld = 1;  // no mouse device: the flag stays as set
  globals.lastShotTime = 1000;
  loop_.previousFrameTick = 0;
  struct {
    DWORD now;
    int shots;
  } frames[] = {{1500, 0}, {1800, 0}, {1801, 1}, {2601, 1}, {2602, 2}};
  for (const auto& f : frames) {
    testNow = f.now;
    loop_.previousFrameTick = f.now - 10;
    ASSERT_EQ(nextNonMessagePass(), LoopPass::Frame);
    int shots = 0;
    for (PlayerShot* s = globals.playerShotHead; s; s = s->next) ++shots;
    EXPECT_EQ(shots, f.shots) << "at " << f.now;
  }
  // Spawned at the ship's x before it moved in the frame, at y 91, then moved once.
  EXPECT_EQ(globals.playerShotHead->x, 50.0f);
  EXPECT_EQ(globals.playerShotTail->y, 90.5f);
}

TEST_F(LoopTest, TheGameEnds500FramesAfterTheGameOver) {
  globals.lives = 1;
  loop_.objects.fleet->spawnShot(51, 96, 1, 0, 0);  // inside the ship's box: the last life goes
  int frames = 0;
  int firstReport = -1;
  testNow = 100;
  loop_.previousFrameTick = 0;
  for (;;) {
    LoopPass pass = nextNonMessagePass();
    if (pass == LoopPass::Quit) break;
    ASSERT_EQ(pass, LoopPass::Frame);
    ++frames;
    if (firstReport < 0 && loop_.objects.ship->gameOver == 1) firstReport = frames;
    testNow += 17;
    ASSERT_LT(frames, 2000);
  }
  EXPECT_EQ(globals.lives, 0);
  EXPECT_EQ(firstReport, 102);  // the explosion's 101 frames play out first
  EXPECT_EQ(frames - firstReport + 1, 500);
  EXPECT_EQ(loop_.exitCode, 0);
}

TEST_F(LoopTest, LevelSixtyOneMarksGameOverOnlyForItsFrames) {
  globals.waveNumber = 60900;  // the next advance reaches 61000
  testNow = 100;
  loop_.previousFrameTick = 0;
  ASSERT_EQ(nextNonMessagePass(), LoopPass::Frame);
  EXPECT_EQ(globals.waveNumber, 61000);
  EXPECT_EQ(loop_.objects.ship->gameOver, 0);  // set in the frame, cleared by the test after it
  EXPECT_EQ(globals.gameOverFrames, 500);      // lives are left: no countdown
}

class ScriptedRun : public LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    test::writeFile("a.txt", "1100 1 1 1 \n1200 2 2 2 \n");
    ASSERT_EQ(initKeyboard(globals.gameWindow), S_OK);
    ASSERT_EQ(initMouse(globals.gameWindow), S_OK);
  }
  void TearDown() override {
    releaseMouse();
    releaseKeyboard();
    LoopTest::TearDown();
  }
};

TEST_F(ScriptedRun, ShootingDownTheFirstWaveRaisesTheScoreAndBringsTheNext) {
  test::pushButton(globals.gameWindow, SDL_BUTTON_LEFT, true);
  testNow = 100;
  loop_.previousFrameTick = 0;
  std::vector<int32_t> scores;
  int frames = 0;
  while (globals.waveNumber < 1200 || globals.enemyHead == nullptr) {
    // Steer under the first enemy still there: the shot, 3 wide from the ship's x, must
    // overlap the enemy's 4 units.
    float target = globals.enemyHead ? globals.enemyHead->x + 0.5f : 50.0f;
    float x = loop_.objects.ship->getX();
    if (x > target + 0.5f) test::pushMotion(globals.gameWindow, -3, 0);
    if (x < target - 0.5f) test::pushMotion(globals.gameWindow, 2, 0);
    ASSERT_EQ(nextNonMessagePass(), LoopPass::Frame);
    if (scores.empty() || scores.back() != loop_.objects.rules->score) scores.push_back(loop_.objects.rules->score);
    testNow += 17;
    ASSERT_LT(++frames, 5000) << "score " << loop_.objects.rules->score;
  }
  EXPECT_EQ(scores, (std::vector<int32_t>{0, 10, 20, 30}));
  EXPECT_EQ(globals.lives, 3);
  int newWave = 0;
  for (Enemy* e = globals.enemyHead; e; e = e->next) newWave += e->type == 2;
  EXPECT_EQ(newWave, 3);
  test::pushButton(globals.gameWindow, SDL_BUTTON_LEFT, false);
}

TEST_F(ScriptedRun, EscapeHeldEndsTheGameThroughTheKeyboardRead) {
  testNow = 100;
  loop_.previousFrameTick = 0;
  ASSERT_EQ(nextNonMessagePass(), LoopPass::Frame);
  test::pushKey(globals.gameWindow, SDL_SCANCODE_ESCAPE, true);
  testNow += 17;
  // The key-down message also reaches the window; whichever way, the loop ends with 0.
  LoopPass pass;
  int passes = 0;
  while ((pass = mainLoopPass(loop_)) != LoopPass::Quit) {
    testNow += 17;
    ASSERT_LT(++passes, 100);
  }
  EXPECT_EQ(loop_.exitCode, 0);
  test::pushKey(globals.gameWindow, SDL_SCANCODE_ESCAPE, false);
}

// A scripted game whose models are flat quads of one colour each: each pass's frame is read
// back, so the tests see what was drawn in which pass.
class DrawnRun : public ScriptedRun {
 protected:
  static constexpr uint32_t kShip = 0xFFFFFF, kPlayerShot = 0xFF0000, kEnemy = 0x0000FF;

  void SetUp() override {
    ScriptedRun::SetUp();
    game_.reset();
    globals.waveNumber = 1000;
    test::writeFile("a.txt", "1100 1 \n1200 2 \n");
    test::writeFile("myship_2.x", test::xQuad(0, -5, 5, 0, kShip));
    test::writeFile("bullet_1.x", test::xQuad(0, -3, 3, 0, kPlayerShot));
    test::writeFile("raider1.x", test::xQuad(-4, 0, 0, 3, kEnemy));
    test::writeFile("raider2.x", test::xQuad(-4, 0, 0, 3, kEnemy));
    testing::internal::CaptureStderr();  // the models left out are reported there
    game_ = std::make_unique<test::TestGame>(globals.device, true);
    testing::internal::GetCapturedStderr();
    loop_.objects = game_->objects;
    loop_.previousFrameTick = 0;
    testNow = 100;
  }
  // Runs passes until a frame has run (17 ms after the previous one) and reads it back.
  void frame() {
    testNow += 17;
    ASSERT_EQ(nextNonMessagePass(), LoopPass::Frame);
    UINT width = 0, height = 0;
    ASSERT_EQ(kestra::readBackBuffer(globals.device, pixels_, width, height), D3D_OK);
    ASSERT_EQ(width, 800u);
  }
  uint32_t at(float x, float y) const { return pixels_[size_t(6 * y) * 800 + size_t(100 + 8 * x)] & 0xFFFFFF; }
  int playerShots() const {
    int n = 0;
    for (PlayerShot* s = globals.playerShotHead; s; s = s->next) ++n;
    return n;
  }

  std::vector<uint32_t> pixels_;
};

// The pass that finds the list empty advances the wave, stamps the time and loads the wave
// before its frame is drawn; the new enemies get their type in the next pass.
TEST_F(DrawnRun, ANewWaveIsStampedLoadedAndDrawnInThePassThatAdvances) {
  frame();
  EXPECT_EQ(globals.waveNumber, 1100);
  EXPECT_EQ(loop_.objects.rules->waveLoadTime, testNow);
  EXPECT_EQ(at(12, 0), kEnemy);  // drawn in this pass, still at y 0: not set up, so no speed
  EXPECT_EQ(at(12, 2.9f), kEnemy);
  const DWORD stamp = testNow;
  frame();
  EXPECT_EQ(loop_.objects.rules->waveLoadTime, stamp);  // no advance: no new stamp
  EXPECT_NE(at(12, 0.1f), kEnemy);                         // set up now: it descends 0.3
  EXPECT_EQ(at(12, 3.1f), kEnemy);
}

// The last enemy of a wave dies in the collision pass of one frame and is unlinked in that
// frame's composition; the next frame finds the list empty and brings the next wave.
TEST_F(DrawnRun, TheWaveAfterTheLastKillComesInTheNextFrame) {
  frame();
  frame();
  ASSERT_NE(globals.enemyHead, nullptr);
  globals.enemyHead->hitPoints = 1;
  loop_.objects.playerShots->spawn(globals.enemyHead->x, globals.enemyHead->y);
  frame();
  EXPECT_EQ(loop_.objects.rules->score, 10);
  EXPECT_EQ(globals.enemyHead, nullptr);
  EXPECT_EQ(globals.waveNumber, 1100);
  EXPECT_NE(at(12, 1.5f), kEnemy);
  EXPECT_EQ(at(11, 1.5f), kPlayerShot);  // the shot that hit, drawn once more
  frame();
  EXPECT_EQ(globals.waveNumber, 1200);
  EXPECT_EQ(loop_.objects.rules->waveLoadTime, testNow);
  EXPECT_EQ(at(12, 1.5f), kEnemy);  // the new wave, in this frame
  EXPECT_NE(at(11, 1.5f), kPlayerShot);
}

// While the game is over no input is read and no shot is fired: the held button and the
// mouse's motion change nothing, and the ship is not drawn.
TEST_F(DrawnRun, NoInputIsReadAndNoShotFiredWhileTheGameIsOver) {
  globals.lives = 0;
  frame();  // the game-over test after this frame sets the mark
  ASSERT_EQ(loop_.objects.ship->gameOver, 1);
  test::pushButton(globals.gameWindow, SDL_BUTTON_LEFT, true);
  for (int i = 0; i < 3; ++i) {
    test::pushMotion(globals.gameWindow, 5, 0);
    testNow += 1000;  // well past the 800 ms spacing
    frame();
    EXPECT_EQ(playerShots(), 0);
    EXPECT_EQ(globals.fireHeld, 0);
    EXPECT_EQ(loop_.objects.ship->getX(), 50.0f);
    EXPECT_NE(at(52, 97), kShip);
  }
  test::pushButton(globals.gameWindow, SDL_BUTTON_LEFT, false);
}

// A held button fires in the frame's input step, at the ship's x before the ship is steered
// in that frame, and the shot is drawn at y 91 in that same frame.
TEST_F(DrawnRun, AShotIsFiredBeforeTheShipMovesAndDrawnInTheSameFrame) {
  globals.lastShotTime = 0;
  testNow = 2000;
  test::pushButton(globals.gameWindow, SDL_BUTTON_LEFT, true);
  test::pushMotion(globals.gameWindow, 5, 0);
  frame();
  ASSERT_EQ(playerShots(), 1);
  EXPECT_EQ(globals.playerShotHead->x, 50.0f);
  EXPECT_EQ(loop_.objects.ship->getX(), 50.8f);
  EXPECT_EQ(at(50.5f, 91.2f), kPlayerShot);
  EXPECT_EQ(at(52.9f, 93.9f), kPlayerShot);
  EXPECT_NE(at(50.5f, 90.7f), kPlayerShot);
  test::pushButton(globals.gameWindow, SDL_BUTTON_LEFT, false);
}

}  // namespace
