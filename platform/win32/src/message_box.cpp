// MessageBoxA as a modal dialog drawn by the layer itself (SDL's 2D renderer, FreeType text), so
// that Chinese text reads right on any X server and on Wayland alike; in non-interactive mode
// (KESTRA_MESSAGEBOX=stderr), or with no display, the box is one line on standard error.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "kestra/plain_window.h"
#include "kestra/settings.h"
#include "kestra/text_draw.h"
#include "kestra/text_wrap.h"
#include "kestra/win32_layer.h"

namespace {

constexpr int kCaptionHeight = 20;
constexpr int kMargin = 14;
constexpr int kMaxTextWidth = 480;
constexpr int kButtonWidth = 75, kButtonHeight = 23;
constexpr SDL_Color kFace{240, 240, 240, 255}, kShadow{160, 160, 160, 255}, kDarkShadow{105, 105, 105, 255},
    kLight{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kCaptionLeft{0, 0, 128, 255}, kCaptionRight{16, 132, 208, 255};

std::string trimLineBreaks(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

void writeToStandardError(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), trimLineBreaks(text).c_str());
  std::fflush(stderr);
}

bool isAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80; });
}

struct Dialog {
  HWND window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<kestra::TextFont> textFont, captionFont, buttonFont;
  std::string caption;
  std::vector<std::string> lines;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_Rect button{};
  bool buttonHeld = false;      // the left button went down on OK and is still down
  bool pointerOnButton = false;
  int answer = 0;
};

void fill(SDL_Renderer* r, SDL_Color c, int x, int y, int w, int h) {
  SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
  SDL_Rect rect{x, y, w, h};
  SDL_RenderFillRect(r, &rect);
}

// A raised (or, pressed, sunken) edge of two pixels around the rectangle, as the platform's
// dialogs and buttons have.
void edge(SDL_Renderer* r, const SDL_Rect& b, bool sunken) {
  SDL_Color outerLight = sunken ? kDarkShadow : kLight, outerDark = sunken ? kLight : kDarkShadow;
  SDL_Color innerLight = sunken ? kShadow : kFace, innerDark = sunken ? kFace : kShadow;
  fill(r, outerLight, b.x, b.y, b.w, 1);
  fill(r, outerLight, b.x, b.y, 1, b.h);
  fill(r, outerDark, b.x, b.y + b.h - 1, b.w, 1);
  fill(r, outerDark, b.x + b.w - 1, b.y, 1, b.h);
  fill(r, innerLight, b.x + 1, b.y + 1, b.w - 2, 1);
  fill(r, innerLight, b.x + 1, b.y + 1, 1, b.h - 2);
  fill(r, innerDark, b.x + 1, b.y + b.h - 2, b.w - 2, 1);
  fill(r, innerDark, b.x + b.w - 2, b.y + 1, 1, b.h - 2);
}

void drawText(SDL_Renderer* r, const kestra::TextFont& font, const std::string& text, int x, int y, SDL_Color c) {
  SDL_Surface* s = font.render(text, c);
  if (!s) return;
  if (SDL_Texture* t = SDL_CreateTextureFromSurface(r, s)) {
    SDL_Rect dst{x, y, s->w, s->h};
    SDL_RenderCopy(r, t, nullptr, &dst);
    SDL_DestroyTexture(t);
  }
  SDL_FreeSurface(s);
}

void paint(Dialog& d) {
  SDL_Renderer* r = d.renderer;
  fill(r, kFace, 0, 0, d.width, d.height);
  edge(r, SDL_Rect{0, 0, d.width, d.height}, false);
  for (int x = 3; x < d.width - 3; ++x) {
    double t = double(x) / d.width;
    fill(r, SDL_Color{Uint8(kCaptionLeft.r + (kCaptionRight.r - kCaptionLeft.r) * t),
                      Uint8(kCaptionLeft.g + (kCaptionRight.g - kCaptionLeft.g) * t),
                      Uint8(kCaptionLeft.b + (kCaptionRight.b - kCaptionLeft.b) * t), 255},
         x, 3, 1, kCaptionHeight - 2);
  }
  drawText(r, *d.captionFont, d.caption, 7, 3 + (kCaptionHeight - 2 - d.captionFont->lineHeight()) / 2, kLight);
  int y = 3 + kCaptionHeight + kMargin;
  for (const std::string& line : d.lines) {
    drawText(r, *d.textFont, line, kMargin, y, kBlack);
    y += d.textFont->lineHeight();
  }
  // The default button: a black frame around the raised face.
  const SDL_Rect& b = d.button;
  bool pressed = d.buttonHeld && d.pointerOnButton;
  fill(r, kBlack, b.x - 1, b.y - 1, b.w + 2, b.h + 2);
  fill(r, kFace, b.x, b.y, b.w, b.h);
  edge(r, b, pressed);
  int offset = pressed ? 1 : 0;
  drawText(r, *d.buttonFont, "OK", b.x + (b.w - d.buttonFont->width("OK")) / 2 + offset,
           b.y + (b.h - d.buttonFont->lineHeight()) / 2 + offset, kBlack);
  SDL_RenderPresent(r);
}

bool onButton(const Dialog& d, LPARAM lParam) {
  SDL_Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return SDL_PointInRect(&p, &d.button);
}

LRESULT CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = static_cast<Dialog*>(kestra::windowData(window));
  if (!d) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: paint(*d); return 0;
    // The only button is OK: Enter, Escape, Space and closing the window all answer it.
    case WM_CLOSE: d->answer = IDOK; return 0;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_SPACE) d->answer = IDOK;
      return 0;
    case WM_LBUTTONDOWN:
      d->buttonHeld = d->pointerOnButton = onButton(*d, lParam);
      kestra::invalidateWindow(window);
      return 0;
    case WM_MOUSEMOVE:
      if (d->buttonHeld && d->pointerOnButton != onButton(*d, lParam)) {
        d->pointerOnButton = !d->pointerOnButton;
        kestra::invalidateWindow(window);
      }
      return 0;
    case WM_LBUTTONUP:
      if (d->buttonHeld && onButton(*d, lParam)) d->answer = IDOK;
      d->buttonHeld = false;
      kestra::invalidateWindow(window);
      return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

SDL_HitTestResult dragByCaption(SDL_Window*, const SDL_Point* p, void*) {
  return p->y < 3 + kCaptionHeight ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

// The part of the screen a box may take: the usable area of the display its owner is on, or
// of the first display.
SDL_Rect screenArea(SDL_Window* owner) {
  int display = owner ? std::max(0, SDL_GetWindowDisplayIndex(owner)) : 0;
  SDL_Rect area{0, 0, 800, 600};
  if (SDL_GetDisplayUsableBounds(display, &area) != 0) SDL_GetDisplayBounds(display, &area);
  return area;
}

std::vector<std::string> fitLines(const kestra::TextFont& font, const std::string& text, int maxWidth, size_t maxLines) {
  return kestra::wrapText(text, [&font](char32_t c) { return font.advance(c); }, maxWidth, maxLines);
}

// Fonts and layout: the box fits the screen with its OK button, the text that does not fit
// is cut. False when no face can be found for the text.
bool layOut(Dialog& d, const std::string& text, HWND owner) {
  // Chinese text takes a CJK face at the size of the platform's Chinese dialogs; other text the
  // dialog face "MS Sans Serif".
  const bool chinese = !isAscii(text) || !isAscii(d.caption);
  const std::string language = chinese ? "zh-cn" : "";
  d.textFont = kestra::TextFont::open({"MS Sans Serif", chinese ? -12 : -11, false, language});
  d.captionFont = kestra::TextFont::open({"MS Sans Serif", chinese ? -12 : -11, true, language});
  d.buttonFont = kestra::TextFont::open({"MS Sans Serif", -11, false, ""});
  if (!d.textFont || !d.captionFont || !d.buttonFont) return false;
  SDL_Window* ownerWindow = kestra::sdlWindow(owner);
  const SDL_Rect area = screenArea(ownerWindow);
  // Everything but the text's lines: the caption bar, the margins and the button's row.
  const int frame = 3 + kCaptionHeight + kMargin + kMargin + kButtonHeight + 12;
  const int lineHeight = std::max(1, d.textFont->lineHeight());
  const size_t maxLines = size_t(std::max(1, (area.h - frame) / lineHeight));
  d.lines = fitLines(*d.textFont, text, std::min(kMaxTextWidth, area.w - 2 * kMargin), maxLines);
  d.caption = fitLines(*d.captionFont, d.caption, area.w - 40, 1).front();
  int textWidth = 0;
  for (const std::string& line : d.lines) textWidth = std::max(textWidth, d.textFont->width(line));
  d.width = std::max({textWidth + 2 * kMargin, d.captionFont->width(d.caption) + 40, kButtonWidth + 2 * kMargin, 160});
  d.height = frame + int(d.lines.size()) * lineHeight;
  d.button = SDL_Rect{(d.width - kButtonWidth) / 2, d.height - 12 - kButtonHeight, kButtonWidth, kButtonHeight};
  // Centred on the owner when it is shown (an application's hidden window is not), else on
  // the screen, and moved back onto the screen where it would stick out.
  SDL_Rect centre = area;
  if (ownerWindow && (SDL_GetWindowFlags(ownerWindow) & SDL_WINDOW_SHOWN)) {
    SDL_GetWindowPosition(ownerWindow, &centre.x, &centre.y);
    SDL_GetWindowSize(ownerWindow, &centre.w, &centre.h);
  }
  d.x = std::max(area.x, std::min(centre.x + (centre.w - d.width) / 2, area.x + area.w - d.width));
  d.y = std::max(area.y, std::min(centre.y + (centre.h - d.height) / 2, area.y + area.h - d.height));
  return true;
}

// Runs the dialog until it is answered; false when it cannot be shown.
bool runDialog(Dialog& d, HWND owner) {
  // Nobody could see, let alone answer, a dialog on a display that only pretends to be one.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) return false;
  SDL_Window* ownerWindow = kestra::sdlWindow(owner);
  d.window = kestra::createPlainWindow(d.caption, d.x, d.y, d.width, d.height,
                                       SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP, dialogProc, &d);
  if (!d.window) return false;
  SDL_Window* sdl = kestra::sdlWindow(d.window);
  d.renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_SOFTWARE);
  if (!d.renderer) {
    DestroyWindow(d.window);
    return false;
  }
  SDL_SetWindowHitTest(sdl, dragByCaption, nullptr);
  if (ownerWindow) SDL_SetWindowModalFor(sdl, ownerWindow);
  // A dialog cannot be seen or used under a captured, full-screen game window.
  const bool relative = SDL_GetRelativeMouseMode();
  if (relative) SDL_SetRelativeMouseMode(SDL_FALSE);
  // When the dialog closes, the window that had the keyboard gets it back, as Windows activates
  // the window that was active before; without that a game behind a box without owner would
  // stay out of the foreground, and stand still, until the player clicks it.
  SDL_PumpEvents();  // the focus a window was given since the last pump
  SDL_Window* focused = SDL_GetKeyboardFocus();
  const Uint32 focusedId = focused ? SDL_GetWindowID(focused) : 0;
  SDL_ShowWindow(sdl);
  SDL_RaiseWindow(sdl);
  SDL_SetWindowInputFocus(sdl);
  paint(d);
  // Only the dialog's messages are taken; those of the program's other windows wait in the
  // queue until it is answered, as the owner is disabled meanwhile.
  while (!d.answer) {
    MSG msg;
    while (!d.answer && PeekMessageA(&msg, d.window, WM_NULL + 1, 0xFFFF, PM_REMOVE)) DispatchMessageA(&msg);
    if (!d.answer) kestra::waitForEvents(-1);
  }
  SDL_DestroyRenderer(d.renderer);
  DestroyWindow(d.window);
  if (relative) SDL_SetRelativeMouseMode(SDL_TRUE);
  SDL_Window* back = ownerWindow ? ownerWindow : focusedId ? SDL_GetWindowFromID(focusedId) : nullptr;
  if (back) {
    SDL_RaiseWindow(back);
    SDL_SetWindowInputFocus(back);
  }
  return true;
}

}  // namespace

namespace kestra {

int showMessageBox(HWND owner, const std::string& utf8Text, const std::string& utf8Caption) {
  if (settings::messageBoxesToStandardError()) {
    writeToStandardError(utf8Caption, utf8Text);
    return IDOK;
  }
  Dialog dialog;
  dialog.caption = utf8Caption;
  // Where the dialog cannot be made the message still reaches the player's terminal or log.
  if (!kestra::ensureVideo() || !layOut(dialog, utf8Text, owner) || !runDialog(dialog, owner))
    writeToStandardError(utf8Caption, utf8Text);
  return IDOK;
}

}  // namespace kestra
