// The Win32 area: message queue order, SDL events as window messages, code page 936 text.
#include <SDL.h>
#include <gtest/gtest.h>
#include <kestra/plain_window.h>
#include <kestra/win32_layer.h>
#include <kestra/win32_testing.h>

#include <string>
#include <vector>

#include "support/test_device.h"

namespace {

// Alt+Enter on a window, and every message it gives taken from the queue.
void pressAltEnter(SDL_Window* sdl) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(sdl);
  e.key.keysym.sym = SDLK_RETURN;
  e.key.keysym.mod = KMOD_LALT;
  SDL_PushEvent(&e);
  MSG msg;
  // Pushing only queues the event with SDL. Peeking is what makes the layer take it up, so a
  // caller may look at the window's flags only after this loop.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// Shared by every window of the class "Recording" and never emptied by the procedure, so a test
// clears it just before the step it measures.
std::vector<UINT> received;

LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Recorded before the default handling, which may send further messages from inside the call:
  // the outer message then stands before the ones it causes.
  received.push_back(message);
  return DefWindowProcA(window, message, wParam, lParam);
}

class Win32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useTestEnvironment();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "Recording";
    RegisterClassExA(&wc);
    // Emptied before the window is made, so that WM_CREATE, sent during creation, is the first
    // entry a test finds.
    received.clear();
    window_ = CreateWindowExA(0, "Recording", "win32 test", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_);
    MSG msg;
    // The null window filter takes messages of all windows, and the queue outlives the fixture:
    // what stayed here would turn up in the next test's drain.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Takes messages off the queue without dispatching them, so a test decides itself which of them
  // reach the window procedure.
  std::vector<MSG> drain() {
    std::vector<MSG> out;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) out.push_back(msg);
    return out;
  }
  HWND window_ = nullptr;
};

TEST_F(Win32Test, CreateSendsCreateAndDestroySendsDestroy) {
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.front(), UINT(WM_CREATE));
  HWND extra = CreateWindowExA(0, "Recording", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // The second window's own WM_CREATE is dropped here, which leaves only what its destruction
  // sends.
  received.clear();
  EXPECT_TRUE(DestroyWindow(extra));
  EXPECT_EQ(received, std::vector<UINT>{WM_DESTROY});
  EXPECT_FALSE(DestroyWindow(extra));  // a handle is dead after its window is destroyed
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(Win32Test, PostedMessagesComeInOrderAndTheQuitMessageLast) {
  // Posted first yet expected last: the quit message is held back until the posted messages are
  // gone. Its exit code, 3, arrives in wParam, and it is given once, so the later peek finds
  // nothing.
  PostQuitMessage(3);
  PostMessageA(window_, UINT(0x0400), 1, 2);
  PostMessageA(window_, WM_CLOSE, 0, 0);
  std::vector<MSG> msgs = drain();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].message, UINT(0x0400));
  EXPECT_EQ(msgs[0].wParam, 1u);
  EXPECT_EQ(msgs[0].lParam, 2);
  EXPECT_EQ(msgs[1].message, UINT(WM_CLOSE));
  EXPECT_EQ(msgs[2].message, UINT(WM_QUIT));
  EXPECT_EQ(msgs[2].wParam, 3u);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, DispatchCallsTheWindowProcedureAndDefaultCloseDestroys) {
  PostMessageA(window_, WM_CLOSE, 0, 0);
  std::vector<MSG> msgs = drain();
  ASSERT_EQ(msgs.size(), 1u);
  // Drops the WM_CREATE left from SetUp.
  received.clear();
  DispatchMessageA(&msgs[0]);
  // Both come from the one dispatch: the procedure records WM_CLOSE, DefWindowProcA destroys the
  // window, and that calls the procedure again with WM_DESTROY.
  EXPECT_EQ(received, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
  // The handle is dead by now, and TearDown must not destroy it a second time.
  window_ = nullptr;
}

TEST_F(Win32Test, SdlEventsBecomeWindowMessages) {
  Uint32 id = SDL_GetWindowID(kestra::sdlWindow(window_));
  auto key = [&](SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  };
  key(SDLK_ESCAPE, 0);
  key(SDLK_a, 0);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = id;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);
  std::vector<MSG> msgs = drain();
  // One message for each event: the letter key adds no character message of its own.
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].message, UINT(WM_KEYDOWN));
  EXPECT_EQ(msgs[0].wParam, WPARAM(VK_ESCAPE));
  EXPECT_EQ(msgs[0].hwnd, window_);
  // SDL names the key by the lower-case letter, 97, while the virtual key code is the capital, 65.
  EXPECT_EQ(msgs[1].wParam, WPARAM('A'));
  EXPECT_EQ(msgs[2].message, UINT(WM_CLOSE));
  EXPECT_EQ(msgs[2].hwnd, window_);
}

TEST_F(Win32Test, AltEnterSwitchesFullScreenUnseenByTheProgram) {
  Uint32 id = SDL_GetWindowID(kestra::sdlWindow(window_));
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.keysym.sym = SDLK_RETURN;
  e.key.keysym.mod = KMOD_LALT;
  SDL_PushEvent(&e);
  // The drain both lets the layer handle the key and shows that no message of it reaches the
  // program.
  EXPECT_TRUE(drain().empty());
  EXPECT_TRUE(SDL_GetWindowFlags(kestra::sdlWindow(window_)) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Alt+Enter from the full-screen popup gives the same decorated 800 x 600 window as
// KESTRA_WINDOWED=1, and back.
TEST(Win32Window, AltEnterFromFullScreenGivesTheDecoratedWindow) {
  test::useTestEnvironment();
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "AltEnter";
  RegisterClassExA(&wc);
  HWND windowed = CreateWindowExA(0, "AltEnter", "windowed", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  // The setting counts when a window is created: the popup is made while it is unset and so starts
  // full screen. It is set again straight after, for the tests that follow in this process.
  unsetenv("KESTRA_WINDOWED");
  HWND popup = CreateWindowExA(0, "AltEnter", "popup", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  setenv("KESTRA_WINDOWED", "1", 1);
  ASSERT_NE(windowed, nullptr);
  ASSERT_NE(popup, nullptr);
  SDL_Window* sdl = kestra::sdlWindow(popup);
  const Uint32 looks = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
  // The desktop full-screen flag is itself two bits, so the masked value is compared whole; a
  // nonzero test would pass with just one of the bits set.
  ASSERT_EQ(SDL_GetWindowFlags(sdl) & looks, looks);
  auto altEnter = [&] { pressAltEnter(sdl); };
  altEnter();
  // Compared with a window really created in windowed mode, not with fixed flags, so the two ways
  // to a window cannot drift apart.
  EXPECT_EQ(SDL_GetWindowFlags(sdl) & looks, SDL_GetWindowFlags(kestra::sdlWindow(windowed)) & looks);
  int width = 0, height = 0;
  SDL_GetWindowSize(sdl, &width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  altEnter();
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  DestroyWindow(popup);
  DestroyWindow(windowed);
}

// The 2D windows (the start window, the message boxes) keep their place and size under
// Alt+Enter: only the program's window switches.
TEST(Win32Window, AltEnterLeavesTheTwoDimensionalWindowsAsTheyAre) {
  test::useTestEnvironment();
  HWND plain = kestra::createPlainWindow("plain", 10, 20, 323, 304, SDL_WINDOW_BORDERLESS, DefWindowProcA, nullptr);
  ASSERT_NE(plain, nullptr);
  SDL_Window* sdl = kestra::sdlWindow(plain);
  SDL_ShowWindow(sdl);
  pressAltEnter(sdl);
  // This bit is also part of the desktop full-screen flag, so either kind of full screen would
  // fail here.
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN);
  int width = 0, height = 0;
  SDL_GetWindowSize(sdl, &width, &height);
  EXPECT_EQ(width, 323);
  EXPECT_EQ(height, 304);
  DestroyWindow(plain);
}

TEST(Win32Text, CodePage936BecomesUtf8) {
  // "不支持的协作模式" in code page 936, then an ASCII tail.
  const char gbk[] = "\xB2\xBB\xD6\xA7\xB3\xD6\xB5\xC4\xD0\xAD\xD7\xF7\xC4\xA3\xCA\xBD ok";
  // Eight characters of two bytes each become three bytes each in UTF-8, 16 bytes to 24, and the
  // ASCII tail passes unchanged.
  EXPECT_EQ(kestra::cp936ToUtf8(gbk), "不支持的协作模式 ok");
  EXPECT_EQ(kestra::cp936ToUtf8("Ruzaza.exe"), "Ruzaza.exe");
  // The three bytes expected are U+FFFD, the replacement character.
  EXPECT_EQ(kestra::cp936ToUtf8("a\xFF"), "a\xEF\xBF\xBD");  // not a character: replaced
}

TEST(Win32Text, MessageBoxOnStandardErrorIsOneLine) {
  test::useTestEnvironment();
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "SetCooperativeLevel() \xB2\xBB\xD6\xA7\xB3\xD6\n", "Keyboard", MB_OK), IDOK);
  // Caption and text are joined by a colon, the text is converted to UTF-8, and its own line end
  // is not doubled.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Keyboard: SetCooperativeLevel() 不支持\n");
}

TEST(Win32Time, TickCountComesFromTheTickSource) {
  kestra::setTickSource([]() -> DWORD { return 0xFFFFFFFFu; });
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
  // Null brings back the running clock, which the rest of this test and later ones need.
  kestra::setTickSource(nullptr);
  DWORD a = GetTickCount();
  Sleep(20);
  // Unsigned subtraction keeps the difference right across a wrap: from 0xFFFFFFFA to 0x0000000E
  // is still 20.
  EXPECT_GE(GetTickCount() - a, 20u);
}

}  // namespace
