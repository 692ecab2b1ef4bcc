// MessageBoxA as a modal dialog drawn by the layer itself (SDL's 2D renderer, FreeType text), so
// that Chinese text reads right on any X server and on Wayland alike; in non-interactive mode
// (KESTRA_MESSAGEBOX=stderr), or with no display, the box is one line on standard error.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kestra/plain_window.h"
#include "kestra/text_draw.h"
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

// The text's lines, each broken to fit maxWidth: at the last blank that fits, else between
// characters (file names and Chinese text have no blanks).
std::vector<std::string> wrap(const kestra::TextFont& font, const std::string& text, int maxWidth) {
  std::vector<std::string> out;
  std::string rest = text;
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('\n', start);
    std::string line = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (font.width(line) > maxWidth) {
      size_t cut = 0, blank = std::string::npos;
      for (size_t i = 1; i <= line.size(); ++i) {
        if (i < line.size() && (line[i] & 0xC0) == 0x80) continue;  // inside a character
        if (font.width(line.substr(0, i)) > maxWidth) break;
        cut = i;
        if (i < line.size() && line[i] == ' ') blank = i;
      }
      if (cut == 0) cut = line.size();  // not even one character fits: show it all the same
      size_t at = blank != std::string::npos ? blank : cut;
      out.push_back(line.substr(0, at));
      line = line.substr(at + (blank != std::string::npos ? 1 : 0));
    }
    out.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

struct Dialog {
  HWND window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<kestra::TextFont> textFont, captionFont, buttonFont;
  std::string caption;
  std::vector<std::string> lines;
  int width = 0, height = 0;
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

// Fonts and layout; false when no face can be found for the text.
bool layOut(Dialog& d, const std::string& text) {
  // Chinese text takes a CJK face at the size of the platform's Chinese dialogs; other text the
  // dialog face "MS Sans Serif".
  const bool chinese = !isAscii(text) || !isAscii(d.caption);
  const std::string language = chinese ? "zh-cn" : "";
  d.textFont = kestra::TextFont::open({"MS Sans Serif", chinese ? -12 : -11, false, language});
  d.captionFont = kestra::TextFont::open({"MS Sans Serif", chinese ? -12 : -11, true, language});
  d.buttonFont = kestra::TextFont::open({"MS Sans Serif", -11, false, ""});
  if (!d.textFont || !d.captionFont || !d.buttonFont) return false;
  d.lines = wrap(*d.textFont, text, kMaxTextWidth);
  int textWidth = 0;
  for (const std::string& line : d.lines) textWidth = std::max(textWidth, d.textFont->width(line));
  d.width = std::max({textWidth + 2 * kMargin, d.captionFont->width(d.caption) + 40, kButtonWidth + 2 * kMargin, 160});
  int textHeight = int(d.lines.size()) * d.textFont->lineHeight();
  d.height = 3 + kCaptionHeight + kMargin + textHeight + kMargin + kButtonHeight + 12;
  d.button = SDL_Rect{(d.width - kButtonWidth) / 2, d.height - 12 - kButtonHeight, kButtonWidth, kButtonHeight};
  return true;
}

// Runs the dialog until it is answered; false when it cannot be shown.
bool runDialog(Dialog& d, HWND owner) {
  // Nobody could see, let alone answer, a dialog on a display that only pretends to be one.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) return false;
  int x = int(SDL_WINDOWPOS_CENTERED), y = int(SDL_WINDOWPOS_CENTERED);
  SDL_Window* ownerWindow = kestra::sdlWindow(owner);
  if (ownerWindow) {
    int ox, oy, ow, oh;
    SDL_GetWindowPosition(ownerWindow, &ox, &oy);
    SDL_GetWindowSize(ownerWindow, &ow, &oh);
    x = ox + (ow - d.width) / 2;
    y = oy + (oh - d.height) / 2;
  }
  d.window = kestra::createPlainWindow(d.caption, x, y, d.width, d.height,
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

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT) {
  std::string utf8Text = kestra::cp936ToUtf8(text ? text : "");
  std::string utf8Caption = kestra::cp936ToUtf8(caption ? caption : "Error");
  const char* mode = std::getenv("KESTRA_MESSAGEBOX");
  if (mode && std::strcmp(mode, "stderr") == 0) {
    writeToStandardError(utf8Caption, utf8Text);
    return IDOK;
  }
  Dialog dialog;
  dialog.caption = utf8Caption;
  // Where the dialog cannot be made the message still reaches the player's terminal or log.
  if (!kestra::ensureVideo() || !layOut(dialog, utf8Text) || !runDialog(dialog, owner))
    writeToStandardError(utf8Caption, utf8Text);
  return IDOK;
}
