// The GDI back end of the form and the application: real windows of the Windows API.
#include <windows.h>

#include <string>

#include "Forms.hpp"
#include "canvas.h"

namespace {

const char formClass[] = "TKestraForm";
const char applicationClass[] = "TKestraApplication";

void registerClass(const char* name, WNDPROC proc) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = name;
  wc.hCursor = nullptr;  // the form sets the pointer's shape itself, by the control under it
  RegisterClassExA(&wc);  // a second registration fails harmlessly
}

DWORD styleOf(TFormBorderStyle border) {
  switch (border) {
    case bsNone: return WS_POPUP;
    case bsSingle: return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    default: return WS_OVERLAPPEDWINDOW;
  }
}

// The window's outer size for a client size.
SIZE outerSize(DWORD style, int width, int height) {
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

TForm::TForm(TComponent* owner) : TComponent(owner) {}

TForm::~TForm() {
  DestroyComponents();
  canvas_.reset();
  if (handle_) {
    SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }
}

void TForm::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  if (handle_) {
    SIZE outer = outerSize(styleOf(BorderStyle), width, height);
    SetWindowPos(handle_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Realign();
}

HWND TForm::Handle() {
  if (handle_) return handle_;
  registerClass(formClass, windowProc);
  const DWORD style = styleOf(BorderStyle);
  SIZE outer = outerSize(style, clientWidth_, clientHeight_);
  int x = Left, y = Top;
  if (Position == poScreenCenter) {
    x = (GetSystemMetrics(SM_CXSCREEN) - outer.cx) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - outer.cy) / 2;
  }
  handle_ = CreateWindowExA(0, formClass, "", style, x, y, outer.cx, outer.cy, nullptr, nullptr,
                            GetModuleHandleA(nullptr), this);
  if (handle_) SetWindowTextW(handle_, wideText(Caption).c_str());
  return handle_;
}

void TForm::Show() {
  if (!Handle()) return;
  Realign();
  ShowWindow(handle_, SW_SHOW);
  SetForegroundWindow(handle_);
  visible_ = true;
  Invalidate();
}

void TForm::Hide() {
  if (handle_) ShowWindow(handle_, SW_HIDE);
  visible_ = false;
}

void TForm::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, FALSE);
}

// Draws every visible control, in creation order, into the canvas.
static void paintControls(TCanvas* canvas, TColor colour, const std::vector<TControl*>& controls) {
  canvas->clip = RECT{0, 0, canvas->width, canvas->height};
  canvas->fill(canvas->clip, pixelOf(colour));
  for (TControl* c : controls) {
    if (!c->Visible()) continue;
    RECT bounds{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
    RECT client{0, 0, canvas->width, canvas->height};
    if (!IntersectRect(&canvas->clip, &bounds, &client)) continue;
    c->Paint(canvas);
  }
  GdiFlush();
}

void TForm::PaintNow() {
  if (!handle_) return;
  if (!canvas_ || canvas_->width != clientWidth_ || canvas_->height != clientHeight_)
    canvas_ = std::make_unique<TCanvas>(clientWidth_, clientHeight_);
  if (!canvas_->ready()) return;
  paintControls(canvas_.get(), Color, controls_);
  if (HDC dc = GetDC(handle_)) {
    BitBlt(dc, 0, 0, clientWidth_, clientHeight_, canvas_->dc, 0, 0, SRCCOPY);
    ReleaseDC(handle_, dc);
  }
}

std::vector<uint32_t> TForm::PaintToPixels() {
  PaintNow();
  if (!handle_ || !canvas_ || !canvas_->ready()) return {};
  return std::vector<uint32_t>(canvas_->pixels, canvas_->pixels + size_t(clientWidth_) * clientHeight_);
}

void TForm::updateCursor(int x, int y) {
  TControl* over = ControlAtPos(x, y);
  SetCursor(LoadCursorA(nullptr, over && over->Cursor == crHandPoint ? IDC_HAND : IDC_ARROW));
}

LRESULT CALLBACK TForm::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  return form && form->handle_ == window ? form->handleMessage(message, wParam, lParam)
                                         : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT TForm::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const WPARAM buttons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;
  const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
  const bool release = message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
  // The window keeps the mouse while a button is held, so that the release reaches the control
  // that was pressed wherever the pointer is then.
  if (press) SetCapture(handle_);
  if (routeMouse(message, wParam, lParam)) {
    if (release && !(wParam & buttons) && GetCapture() == handle_) ReleaseCapture();
    return 0;
  }
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(handle_, &ps);
      EndPaint(handle_, &ps);
      PaintNow();
      return 0;
    }
    case WM_ERASEBKGND: return 1;  // the whole client area is painted by WM_PAINT
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(handle_, &p);
        updateCursor(p.x, p.y);
        return TRUE;
      }
      break;
    case WM_CLOSE: Close(); return 0;
    default: break;
  }
  return DefWindowProcA(handle_, message, wParam, lParam);
}

TApplication::~TApplication() {
  DestroyComponents();
  if (handle_) DestroyWindow(handle_);
}

HWND TApplication::Handle() {
  if (handle_) return handle_;
  registerClass(applicationClass, DefWindowProcA);
  handle_ = CreateWindowExA(0, applicationClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  if (handle_) SetWindowTextW(handle_, wideText(Title).c_str());
  return handle_;
}

std::string TApplication::ExeName() const {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, &path[0], DWORD(path.size()));
    if (n == 0) return std::string();
    if (n < path.size()) return path.substr(0, n);
    path.resize(path.size() * 2);  // cut short: a longer name
  }
}
