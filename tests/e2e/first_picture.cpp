/*
 * Measures a screenshot in fixed 800x600 coordinates: mismatches in the side bands, black
 * playfield pixels and bounding boxes of coloured pixels. The completeness test builds on those
 * measurements. Separately, the X root window can be painted black over a short-lived display
 * connection.
 */
#include "e2e/first_picture.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>

#include "e2e/playfield.h"

namespace e2e {

Box boxOf(const Screenshot& s, int x0, int y0, int x1, int y1) {
  Box b;
  // x1 and y1 are exclusive, so a region ending exactly at the screenshot's edge is still scanned;
  // a larger one returns the box untouched.
  if (s.width < x1 || s.height < y1) return b;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (coloured(s.at(x, y))) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
        ++b.pixels;
      }
  return b;
}

std::string describe(const char* name, const Box& b) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: x %d..%d, y %d..%d, %d pixels", name, b.left, b.right, b.top, b.bottom,
                b.pixels);
  return text;
}

FirstPicture readFirstPicture(const Screenshot& s) {
  FirstPicture p;
  if (s.width < 800 || s.height < 600) return p;
  for (int y = 0; y < 600; ++y)
    for (int x : {0, 50, 99, 700, 750, 799}) p.bandMismatches += s.at(x, y) != kBand;
  for (int y = 100; y < 560; ++y)
    for (int x = 100; x < 700; ++x) p.playfieldBlack += s.at(x, y) == 0;
  // Starts at row 560, where the black count above stops.
  p.ship = boxOf(s, 100, 560, 700, 600);
  p.score = boxOf(s, 100, 0, 170, 36);
  p.level = boxOf(s, 200, 200, 600, 380);
  p.enemies = boxOf(s, 210, 0, 700, 120);  // the first wave from x 20 on, right of the score
  return p;
}

bool completeFirstPicture(const Screenshot& s) {
  // Stricter than readFirstPicture, which also measures larger screenshots by their top-left
  // 800x600.
  if (s.width != 800 || s.height != 600) return false;
  FirstPicture p = readFirstPicture(s);
  return p.bandMismatches == 0 && shipLeft(s) >= 0 && !p.score.empty() && p.level.pixels > 500;
}

void blankScreen() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  Window root = DefaultRootWindow(display);
  XSetWindowBackground(display, root, BlackPixel(display, DefaultScreen(display)));
  // Setting the background repaints nothing by itself; the clear does.
  XClearWindow(display, root);
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace e2e
