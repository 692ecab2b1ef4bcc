#include "shell/game_globals.h"
#include "shell/shell.h"

namespace {

const char kClassName[] = "Name";
const char kTitle[] = "KESTRA (a vertical shooter by the Kestra developers)";

}  // namespace

LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
    case WM_DESTROY:
    case WM_SIZE:
      return 0;
    case WM_CLOSE:
      ShowWindow(window, SW_HIDE);
      PostQuitMessage(0);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) PostMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

HWND createGameWindow(HINSTANCE instance) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_CLASSDC;
  wc.lpfnWndProc = GameWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  RegisterClassExA(&wc);
  globals.gameWindow = CreateWindowExA(0, kClassName, kTitle, WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                       GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                       nullptr, nullptr, instance, nullptr);
  ShowWindow(globals.gameWindow, SW_SHOW);
  UpdateWindow(globals.gameWindow);
  return globals.gameWindow;
}
