// The VCL subset: alignment, stacking, the mouse rules (capture, click, release) and drawing.
#include <gtest/gtest.h>
#include <kestra/text_draw.h>
#include <kestra/win32_layer.h>
#include <vcl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A 24-bit Windows bitmap of the pixels (0xRRGGBB, top row first).
std::vector<unsigned char> bitmap(int width, int height, const std::vector<uint32_t>& pixels) {
  // BGR24 is the byte order a 24-bit BMP stores, so the pixels can be written here just as the
  // file will hold them.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_BGR24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t c = pixels[size_t(y) * width + x];
      // Rows are addressed through the pitch, not width * 3, because SDL may pad them: a row 2
      // pixels wide has 6 bytes of colour but can take 8.
      Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 3;
      p[0] = Uint8(c), p[1] = Uint8(c >> 8), p[2] = Uint8(c >> 16);
    }
  // An upper bound on the file's size. BMP rows are padded to 4 bytes, and 3 * width rounded up
  // that way never exceeds 4 * width; the other 1024 bytes leave room for the headers. A 2 x 2
  // picture gets 1040 bytes.
  std::vector<unsigned char> bytes(size_t(width) * height * 4 + 1024);
  SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
  SDL_SaveBMP_RW(s, rw, 0);
  // The position after saving is the length of the file, so it has to be read before the stream is
  // closed. The 0 passed to SDL_SaveBMP_RW keeps the stream open for this.
  bytes.resize(size_t(SDL_RWtell(rw)));
  SDL_RWclose(rw);
  SDL_FreeSurface(s);
  return bytes;
}

// Each test gets a fresh black 100 x 80 form at the screen's corner. Tests put images on it with
// image(), push made-up SDL mouse events at its window with move() and button(), and then compare
// log_ with the calls they expect; pixels() paints the form for the drawing tests.
class VclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Away from the pointer, which Xvfb keeps at the screen's centre, so that no real pointer
    // event reaches the form.
    form_ = std::make_unique<TForm>(nullptr);
    form_->BorderStyle = bsNone;
    form_->Left = 0;
    form_->Top = 0;
    form_->SetClientSize(100, 80);
    form_->Color = clBlack;
    // The mouse helpers find the SDL window through this handle, so there is no point in going on
    // without it.
    ASSERT_NE(form_->Handle(), nullptr);
    form_->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    // The images' handlers write to log_, which is declared after form_ and so would be destroyed
    // before it. Resetting the form here takes it down while the log still exists.
    form_.reset();
    Application->ProcessMessages();
  }

  // An image on the form whose events are written to the log under its name.
  TImage* image(const std::string& name, int left, int top, int width, int height) {
    // Tests do not delete the image: the form is passed as its owner.
    auto* img = new TImage(form_.get());
    img->Name = name;
    img->SetBounds(left, top, width, height);
    // The handlers capture name by copy, since the argument is usually a temporary string that is
    // gone once image() returns.
    img->OnClick = [this, name](TObject*) { log_.push_back(name + " click"); };
    img->OnMouseDown = [this, name](TObject*, TMouseButton b, TShiftState, int x, int y) {
      // The position is relative to the image: a press at form (36,36) on an image at (10,10) logs
      // "26,26". The button is logged as its number, which the tests expect to be 0 for left, 1
      // for right and 2 for middle.
      log_.push_back(name + " down " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    img->OnMouseUp = [this, name](TObject*, TMouseButton b, TShiftState, int, int) {
      log_.push_back(name + " up " + std::to_string(b));
    };
    img->OnMouseMove = [this, name](TObject*, TShiftState, int, int) { log_.push_back(name + " move"); };
    img->SetParent(form_.get());
    return img;
  }

  Uint32 windowId() { return SDL_GetWindowID(kestra::sdlWindow(form_->Handle())); }
  // Takes form coordinates. The queue is pumped before returning, so the log already holds the
  // result of this event when the next one is pushed. button() works the same way.
  void move(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId();
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    Application->ProcessMessages();
  }
  // which is an SDL button constant, not a TMouseButton. A press and its release are separate
  // calls, so a test can move or hide things in between.
  void button(Uint8 which, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = windowId();
    e.button.button = which;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
    Application->ProcessMessages();
  }
  std::vector<uint32_t> pixels() { return form_->PaintToPixels(); }
  // The pixels are one array, row after row from the top, as wide as the client area: on this form
  // (10,11) is element 11 * 100 + 10 = 1110.
  uint32_t pixel(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * form_->ClientWidth() + x]; }

  std::unique_ptr<TForm> form_;
  std::vector<std::string> log_;
};

// On the 100 x 80 form the two top bands take rows 0 to 19 and 20 to 22, and the bottom band takes
// rows 75 to 79. That leaves 80 - 23 - 5 = 52 rows for the left and right bands, and 100 - 10 - 7
// = 83 columns for the client area.
TEST_F(VclTest, AlignedControlsTakeTheirBandsByKindThenCreationOrder) {
  struct Case {
    TAlign align;
    // The size before alignment. A 0 stands for a dimension that the alignment has to work out
    // itself.
    int width, height;
    SDL_Rect expected;
  };
  // A left band created first still lies below the top bands; a hidden band takes no room.
  const Case cases[] = {
      {alLeft, 10, 0, {0, 23, 10, 52}},  {alTop, 0, 20, {0, 0, 100, 20}},  {alBottom, 0, 5, {0, 75, 100, 5}},
      {alRight, 7, 0, {93, 23, 7, 52}},  {alClient, 0, 0, {10, 23, 83, 52}}, {alTop, 0, 3, {0, 20, 100, 3}},
  };
  std::vector<TImage*> images;
  for (const Case& c : cases) {
    // Starting from (50,50), which no expected rectangle has as its corner, shows that the
    // position comes from the alignment.
    TImage* img = image("i", 50, 50, c.width, c.height);
    img->SetAlign(c.align);
    images.push_back(img);
  }
  TImage* hidden = image("hidden", 0, 0, 30, 30);
  hidden->Hide();
  // Were the hidden image counted, its 30 rows would push the side bands from row 23 down to row
  // 53.
  hidden->SetAlign(alTop);
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    const SDL_Rect& e = cases[i].expected;
    EXPECT_EQ(images[i]->Left(), e.x);
    EXPECT_EQ(images[i]->Top(), e.y);
    EXPECT_EQ(images[i]->Width(), e.w);
    EXPECT_EQ(images[i]->Height(), e.h);
  }
}

// The two images overlap between 30 and 49 in both directions, with the later one on top. (35,35)
// and (36,36) both lie in that overlap, so only hiding the upper image changes who gets the
// events.
TEST_F(VclTest, MovesAndPressesGoToTheTopmostVisibleControl) {
  TImage* under = image("under", 10, 10, 40, 40);
  TImage* over = image("over", 30, 30, 40, 40);
  (void)under;
  move(35, 35);
  over->Hide();
  move(36, 36);
  button(SDL_BUTTON_LEFT, true, 36, 36);
  button(SDL_BUTTON_LEFT, false, 36, 36);
  move(80, 20);  // over no control
  EXPECT_EQ(log_, (std::vector<std::string>{"over move", "under move", "under down 0 26,26", "under click",
                                            "under up 0"}));
  // The upper image is still hidden here, so the lookup passes over it just as the mouse events
  // do.
  EXPECT_EQ(form_->ControlAtPos(35, 35), under);
  EXPECT_EQ(form_->ControlAtPos(90, 75), nullptr);
}

// The press handler hides its own control, yet the move over the other image and the release at x
// = 150, beyond the 100-pixel form, must still reach it. The release is not over b, so no click
// comes.
TEST_F(VclTest, ThePressedControlHasTheMouseUntilReleaseEvenWhileHidden) {
  TImage* button1 = image("b", 10, 10, 20, 20);
  image("other", 50, 10, 20, 20);
  button1->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    log_.push_back("b down");
    button1->Hide();
  };
  button(SDL_BUTTON_LEFT, true, 15, 15);
  move(55, 15);                             // over the other control: still b's
  button(SDL_BUTTON_LEFT, false, 150, 15);  // outside the window: b's release, no click
  move(55, 16);                             // released: the other control's again
  EXPECT_EQ(log_, (std::vector<std::string>{"b down", "b move", "b up 0", "other move"}));
}

// Image a spans x 10 to 29 and b spans 50 to 69, so a release at 15 is over a and one at 55 is
// over b.
TEST_F(VclTest, AClickIsALeftPressAndReleaseOverTheSameControlDeliveredBeforeTheRelease) {
  struct Case {
    const char* name;
    Uint8 button;
    int releaseX;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"left over it", SDL_BUTTON_LEFT, 15, {"a down 0 5,5", "a click", "a up 0"}},
      {"left over another", SDL_BUTTON_LEFT, 55, {"a down 0 5,5", "a up 0"}},
      {"right over it", SDL_BUTTON_RIGHT, 15, {"a down 1 5,5", "a up 1"}},
      {"middle elsewhere", SDL_BUTTON_MIDDLE, 55, {"a down 2 5,5", "a up 2"}},
  };
  TImage* a = image("a", 10, 10, 20, 20);
  image("b", 50, 10, 20, 20);
  // Hidden on the press, as the launcher's buttons are: the click still counts.
  a->OnMouseMove = nullptr;
  // The logging handler is kept so that the replacement below can still call it before hiding the
  // image.
  auto logDown = a->OnMouseDown;
  a->OnMouseDown = [&](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    logDown(s, b, sh, x, y);
    a->Hide();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    // The previous case's press left the image hidden, and a hidden image would not get the new
    // press.
    a->Show();
    button(c.button, true, 15, 15);
    button(c.button, false, c.releaseX, 15);
    EXPECT_EQ(log_, c.expected);
  }
}

// The right press gives a the mouse, so the left press at x = 55 is a's as well, logged as 55 - 10
// = 45. Releasing the right button does not end this while the left is down; the left release at x
// = 15 is over a and so makes a click.
TEST_F(VclTest, EachButtonsReleaseGoesWhereThatButtonWentDown) {
  image("a", 10, 10, 20, 20);
  image("b", 50, 10, 20, 20);
  button(SDL_BUTTON_RIGHT, true, 15, 15);
  button(SDL_BUTTON_LEFT, true, 55, 15);  // while a has the mouse, the press is a's too
  button(SDL_BUTTON_RIGHT, false, 55, 15);
  button(SDL_BUTTON_LEFT, false, 15, 15);
  button(SDL_BUTTON_LEFT, true, 55, 15);  // all released: b's own again
  EXPECT_EQ(log_, (std::vector<std::string>{"a down 1 5,5", "a down 0 45,5", "a up 1", "a click", "a up 0",
                                            "b down 0 5,5"}));
}

TEST_F(VclTest, TransparentImagesLeaveOutTheBottomLeftColour) {
  const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
  // 2 x 2: the bottom-left pixel is red, so every red pixel is the transparent colour.
  auto bytes = bitmap(2, 2, {R, G, R, B});
  struct Case {
    bool transparent, stretch;
    uint32_t topLeft, bottomLeft, beyondPicture;
  };
  const Case cases[] = {
      {false, false, R, R, 0x000000},  // beyond the picture the form shows
      {true, false, 0x000000, 0x000000, 0x000000},
      {true, true, 0x000000, 0x000000, B},  // stretched: the blue corner covers (3,3)
      {false, true, R, R, B},
  };
  // The control is 4 x 4 and the picture 2 x 2, so unstretched it covers only (10,10) to (11,11),
  // while stretched each picture pixel covers a 2 x 2 block.
  TImage* img = image("img", 10, 10, 4, 4);
  ASSERT_TRUE(img->Picture()->LoadFromMemory(bytes.data(), bytes.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.transparent << c.stretch);
    img->Transparent = c.transparent;
    img->Stretch = c.stretch;
    // (10,11) is the picture's lower red pixel when unstretched, but still part of the upper red
    // block when stretched; (13,13) is the control's last pixel.
    auto p = pixel(pixels(), 10, 10), bl = pixel(pixels(), 10, 11), beyond = pixel(pixels(), 13, 13);
    EXPECT_EQ(p, c.topLeft);
    EXPECT_EQ(bl, c.bottomLeft);
    EXPECT_EQ(beyond, c.beyondPicture);
    // The green pixel begins at x = 11 unstretched and at x = 12 when doubled. It must show in
    // every case, since only red is transparent.
    EXPECT_EQ(pixel(pixels(), c.stretch ? 12 : 11, 10), G);
  }
}

TEST_F(VclTest, ABrokenPictureIsRefusedAndLeavesThePictureAsItWas) {
  TImage* img = image("img", 0, 0, 4, 4);
  // It begins with a bitmap's "BM" signature but ends long before a whole header, so checking the
  // signature alone would not refuse it.
  const unsigned char junk[] = {'B', 'M', 1, 2, 3};
  EXPECT_FALSE(img->Picture()->LoadFromMemory(junk, sizeof junk));
  EXPECT_TRUE(img->Picture()->Empty());
  EXPECT_FALSE(img->Picture()->LoadFromFile("/nonexistent/picture.bmp"));
  auto bytes = bitmap(3, 2, std::vector<uint32_t>(6, 0x123456));
  ASSERT_TRUE(img->Picture()->LoadFromMemory(bytes.data(), bytes.size()));
  // The same junk is tried again over a loaded picture: a failed load must not clear or replace
  // what was there, so the width stays 3.
  EXPECT_FALSE(img->Picture()->LoadFromMemory(junk, sizeof junk));
  EXPECT_EQ(img->Picture()->Width(), 3);
}

TEST_F(VclTest, LabelsSizeToTheirCaptionAndDrawTheTextInTheirColour) {
  auto* label = new TLabel(form_.get());
  label->SetBounds(5, 5, 10, 10);
  label->Font.Height = -13;
  label->Font.Style = fsBold;
  label->Font.Color = clWhite;
  label->Transparent = true;
  label->SetParent(form_.get());
  label->SetCaption("Wide caption");
  // Opened with the label's height and boldness, so that its line height is what the label's own
  // height should come to.
  auto font = kestra::TextFont::open({"MS Sans Serif", -13, true, {}});
  ASSERT_NE(font, nullptr);
  int wide = label->Width();
  EXPECT_GT(wide, 40);
  EXPECT_EQ(label->Height(), font->lineHeight());
  label->SetCaption("W");
  EXPECT_LT(label->Width(), wide);
  // Automatic sizing must go off before the bounds are set, or the next caption would change the
  // width of 90 again.
  label->SetAutoSize(false);
  label->SetBounds(5, 5, 90, 20);
  label->SetCaption("Wide caption");
  EXPECT_EQ(label->Width(), 90);
  auto p = pixels();
  int white = 0, other = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) {
      uint32_t c = pixel(p, x, y);
      bool inside = x >= 5 && x < 95 && y >= 5 && y < 25;
      // Inside the label only white pixels are counted, so blended glyph edges are let through.
      // Outside it anything but black counts as other, and white counts twice, which does not
      // matter as the test wants zero.
      if (c == 0xFFFFFF) (inside ? white : other)++;
      if (!inside && c != 0) other++;
    }
  EXPECT_GT(white, 20);  // text, on the form's black: the transparent label paints no background
  EXPECT_EQ(other, 0);
  label->Transparent = false;
  label->Color = clBtnFace;
  // (94,24) is the last pixel of the label, 5 + 90 - 1 and 5 + 20 - 1, so the background has to
  // fill it right to its corner.
  EXPECT_EQ(pixel(pixels(), 94, 24), 0xF0F0F0u);
}

TEST(VclWindows, ProgramWindowsGetNoMouseMessages) {
  setenv("KESTRA_WINDOWED", "1", 1);
  // Static because the window procedure below must convert to a plain function pointer, so its
  // lambda can capture nothing.
  static std::vector<UINT> seen;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    seen.push_back(m);
    return DefWindowProcA(w, m, wp, lp);
  };
  wc.lpszClassName = "vcl_test_program";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND window = CreateWindowExA(0, "vcl_test_program", "program", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // Drops the messages sent while the window was created, so that only what follows the pushed
  // events is judged.
  seen.clear();
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SDL_GetWindowID(kestra::sdlWindow(window));
  e.button.button = SDL_BUTTON_LEFT;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = e.button.windowID;
  SDL_PushEvent(&e);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  // Other messages may come; only the range from WM_MOUSEMOVE to WM_MBUTTONUP, which holds the
  // moves and the left, right and middle buttons, must be absent.
  for (UINT m : seen) EXPECT_FALSE(m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP) << m;
  // The window goes first, as Windows does not unregister a class that still has windows.
  DestroyWindow(window);
  UnregisterClassA("vcl_test_program", nullptr);
}

}  // namespace
