// The SDL back end of the form and the application: windows of the layer drawn with SDL's 2D
// renderer (software, so that tests can read the pixels back).
#include <unistd.h>

#include <climits>

#include "Forms.hpp"
#include "canvas.h"
#include "kestra/plain_window.h"
#include "kestra/win32_layer.h"

namespace {

SDL_Cursor* systemCursor(TCursor cursor) {
  static SDL_Cursor* arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  static SDL_Cursor* hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  return cursor == crHandPoint ? hand : arrow;
}

}  // namespace

TForm::TForm(TComponent* owner) : TComponent(owner) {}

TForm::~TForm() {
  DestroyComponents();
  // After the program's SDL_Quit the window system has already taken the windows down.
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    canvas_.reset();
    if (handle_) DestroyWindow(handle_);
  } else {
    (void)canvas_.release();
  }
}

void TForm::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  if (handle_) SDL_SetWindowSize(kestra::sdlWindow(handle_), width, height);
  Realign();
}

HWND TForm::Handle() {
  if (handle_) return handle_;
  Uint32 flags = BorderStyle == bsNone ? SDL_WINDOW_BORDERLESS : 0;
  int x = Position == poScreenCenter ? int(SDL_WINDOWPOS_CENTERED) : Left;
  int y = Position == poScreenCenter ? int(SDL_WINDOWPOS_CENTERED) : Top;
  handle_ = kestra::createPlainWindow(Caption, x, y, clientWidth_, clientHeight_, flags, windowProc, this);
  if (!handle_) return nullptr;
  SDL_Window* window = kestra::sdlWindow(handle_);
  if (BorderStyle != bsSizeable) SDL_SetWindowResizable(window, SDL_FALSE);
  // Software drawing: these windows have no OpenGL context, and tests read the pixels back.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    DestroyWindow(handle_);
    handle_ = nullptr;
    return nullptr;
  }
  canvas_ = std::make_unique<TCanvas>(renderer);
  return handle_;
}

void TForm::Show() {
  if (!Handle()) return;
  Realign();
  SDL_Window* window = kestra::sdlWindow(handle_);
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  visible_ = true;
  Invalidate();
}

void TForm::Hide() {
  if (handle_) SDL_HideWindow(kestra::sdlWindow(handle_));
  visible_ = false;
}

void TForm::Invalidate() {
  if (handle_) kestra::invalidateWindow(handle_);
}

void TForm::PaintNow() {
  if (!canvas_) return;
  SDL_Renderer* renderer = canvas_->renderer;
  SDL_Color back = sdlColour(Color);
  SDL_SetRenderDrawColor(renderer, back.r, back.g, back.b, 255);
  SDL_RenderClear(renderer);
  for (TControl* c : controls_) {
    if (!c->Visible()) continue;
    SDL_Rect clip{c->Left(), c->Top(), c->Width(), c->Height()};
    SDL_RenderSetClipRect(renderer, &clip);
    c->Paint(canvas_.get());
  }
  SDL_RenderSetClipRect(renderer, nullptr);
  SDL_RenderPresent(renderer);
}

std::vector<uint32_t> TForm::PaintToPixels() {
  if (!canvas_) return {};
  PaintNow();
  std::vector<uint32_t> out(size_t(clientWidth_) * clientHeight_);
  SDL_RenderReadPixels(canvas_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), clientWidth_ * 4);
  for (uint32_t& p : out) p &= 0xFFFFFF;
  return out;
}

void TForm::updateCursor(int x, int y) {
  TControl* over = ControlAtPos(x, y);
  SDL_SetCursor(systemCursor(over ? over->Cursor : crDefault));
}

LRESULT CALLBACK TForm::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = static_cast<TForm*>(kestra::windowData(window));
  return form ? form->handleMessage(message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT TForm::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (routeMouse(message, wParam, lParam)) return 0;
  switch (message) {
    case WM_PAINT: PaintNow(); return 0;
    case WM_CLOSE: Close(); return 0;
    default: return DefWindowProcA(handle_, message, wParam, lParam);
  }
}

TApplication::~TApplication() {
  DestroyComponents();
  if (handle_ && SDL_WasInit(SDL_INIT_VIDEO)) DestroyWindow(handle_);
}

HWND TApplication::Handle() {
  if (!handle_) handle_ = kestra::createPlainWindow(Title, 0, 0, 1, 1, SDL_WINDOW_BORDERLESS, DefWindowProcA, this);
  return handle_;
}

std::string TApplication::ExeName() const {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}
