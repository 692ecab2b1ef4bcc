// The launcher as built, under an X server, driven with xdotool as a player would. The game it
// starts and the desktop's web opener are stand-ins that write down how they were called.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/x11_driver.h"
#include "e2e/launcher_picture.h"
#include "pictures.h"

namespace fs = std::filesystem;

namespace {

using e2e::env;

// A stand-in program that appends "<working folder>|<argument count>|<arguments>" to log.
void writeStandIn(const fs::path& path, const fs::path& log) {
  std::ofstream(path) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$(pwd)\" \"$#\" \"$*\" >> '" << log.string() << "'\n";
  chmod(path.c_str(), 0755);
}

std::vector<std::string> lines(const fs::path& log) {
  std::vector<std::string> out;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

enum class Look { Rest, Enter, Click, Unknown };

// A test that stopped with a button held leaves it up for the next one.
void releaseButtons() {
  for (const char* button : {"1", "2", "3"}) e2e::xdotool(std::string("mouseup ") + button);
}

using Picture = e2e::LauncherPicture;

struct Button {
  int left, top;  // in the window
  Picture rest, enter, click;
};

class LauncherE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kestra-launcher-e2e-" + std::to_string(getpid()));
    fs::remove_all(root_);
    for (const char* d : {"bin", "tools", "work"}) fs::create_directories(root_ / d);
    // A copy, not a link: the launcher finds the game next to its own file.
    fs::copy_file(env("KESTRA_LAUNCHER"), root_ / "bin" / "kestra-launcher");
    writeStandIn(root_ / "bin" / "kestra", root_ / "game.log");
    writeStandIn(root_ / "tools" / "xdg-open", root_ / "open.log");
    startLauncher({});
  }
  // Starts the launcher (again) with extra environment settings and waits for its window.
  void startLauncher(const std::vector<std::string>& settings) {
    launcher_.reset();
    std::vector<std::string> all{"PATH=" + (root_ / "tools").string() + ":" + env("PATH")};
    all.insert(all.end(), settings.begin(), settings.end());
    launcher_ = std::make_unique<e2e::Program>((root_ / "bin" / "kestra-launcher").string(), (root_ / "work").string(), all);
    bool shown = e2e::eventually(20, [&] { return looks() == std::make_pair(Look::Rest, Look::Rest); });
    if (!shown) e2e::grabScreen().savePpm((fs::temp_directory_path() / "kestra-launcher-e2e-failed.ppm").string());
    ASSERT_TRUE(shown) << e2e::describeDisplay() << "\n" << launcher_->describe() << launcher_->stderrText();
  }
  void TearDown() override {
    launcher_.reset();
    fs::remove_all(root_);
    releaseButtons();
  }

  Look look(const e2e::Screenshot& shot, const Button& b) {
    if (b.rest.shownAt(shot, left_ + b.left, top_ + b.top)) return Look::Rest;
    if (b.enter.shownAt(shot, left_ + b.left, top_ + b.top)) return Look::Enter;
    if (b.click.shownAt(shot, left_ + b.left, top_ + b.top)) return Look::Click;
    return Look::Unknown;
  }
  std::pair<Look, Look> looks() {
    e2e::Screenshot shot = e2e::grabScreen();
    if (shot.width < 323 || shot.height < 304) return {Look::Unknown, Look::Unknown};
    // The window stands centred on the screen (a read of the display can fail now and then, so
    // the place comes from a screen that was read).
    left_ = (shot.width - 323) / 2;
    top_ = (shot.height - 304) / 2;
    if (!env("KESTRA_E2E_SHOTS").empty()) shot.savePpm(env("KESTRA_E2E_SHOTS") + "/launcher-" + std::to_string(shots_++) + ".ppm");
    return {look(shot, start_), look(shot, exit_)};
  }
  bool showsLooks(Look start, Look exit) {
    return e2e::eventually(10, [&] { return looks() == std::make_pair(start, exit); });
  }
  // Moves the pointer to a point of the window.
  void pointAt(int x, int y) { ASSERT_TRUE(e2e::xdotool("mousemove " + std::to_string(left_ + x) + " " + std::to_string(top_ + y))); }
  void press(int button) { ASSERT_TRUE(e2e::xdotool("mousedown " + std::to_string(button))); }
  void release(int button) { ASSERT_TRUE(e2e::xdotool("mouseup " + std::to_string(button))); }
  std::string startedIn() const { return (root_ / "work").string(); }

  fs::path root_;
  std::unique_ptr<e2e::Program> launcher_;
  int left_ = 0, top_ = 0, shots_ = 0;
  Button start_{88, 112, Picture(pictures::startGameRest), Picture(pictures::startGameEnter), Picture(pictures::startGameClick)};
  Button exit_{88, 208, Picture(pictures::exitRest), Picture(pictures::exitEnter), Picture(pictures::exitClick)};
};

TEST_F(LauncherE2e, ShowsTheFramedWindowCentredWithBothButtonsAtRest) {
  e2e::Screenshot shot = e2e::grabScreen();
  // The desktop around the window is bare; the window's corners are the frame's.
  EXPECT_EQ(shot.at(left_ - 1, top_ + 150), 0u);
  EXPECT_EQ(shot.at(left_ + 323, top_ + 150), 0u);
  EXPECT_EQ(shot.at(left_ + 150, top_ - 1), 0u);
  EXPECT_EQ(shot.at(left_ + 150, top_ + 304), 0u);
  EXPECT_NE(shot.at(left_, top_), 0u);
  EXPECT_NE(shot.at(left_ + 322, top_ + 303 - 1), 0u);
  EXPECT_TRUE(launcher_->running());
}

TEST_F(LauncherE2e, StartGameShowsItsLooksThenStartsTheGameOnceAndEnds) {
  pointAt(160, 125);
  ASSERT_TRUE(showsLooks(Look::Enter, Look::Rest));
  pointAt(160, 220);  // the other button takes the pointer look
  ASSERT_TRUE(showsLooks(Look::Rest, Look::Enter));
  pointAt(160, 125);
  ASSERT_TRUE(showsLooks(Look::Enter, Look::Rest));
  press(1);
  ASSERT_TRUE(showsLooks(Look::Click, Look::Rest));
  release(1);
  EXPECT_EQ(launcher_->wait(20), 0) << launcher_->stderrText();
  ASSERT_TRUE(e2e::eventually(20, [&] { return !lines(root_ / "game.log").empty(); }));
  EXPECT_EQ(lines(root_ / "game.log"), std::vector<std::string>{startedIn() + "|0|"});
}

// Start Game with the game missing: the shell's box names the program and the reason, over the
// start window, which stays until the box is answered and then closes as after every start.
TEST_F(LauncherE2e, StartGameWithoutTheGameShowsTheShellsBoxOverTheStartWindow) {
  fs::remove(root_ / "bin" / "kestra");
  const std::string box =
      "kestra.exe: Cannot start \"" + (root_ / "bin" / "kestra").string() + "\": the file does not exist.\n";
  // Non-interactive: the box is a line on standard error.
  startLauncher({"KESTRA_MESSAGEBOX=stderr"});
  pointAt(160, 125);
  ASSERT_TRUE(showsLooks(Look::Enter, Look::Rest));
  press(1);
  release(1);
  EXPECT_EQ(launcher_->wait(20), 0) << launcher_->stderrText();
  EXPECT_EQ(launcher_->stderrText(), box);

  // A real dialog, answered with Enter.
  startLauncher({});
  pointAt(160, 125);
  ASSERT_TRUE(showsLooks(Look::Enter, Look::Rest));
  press(1);
  release(1);
  // The dialog's light face covers the middle of the start window, whose frame shows around it.
  ASSERT_TRUE(e2e::eventually(20, [&] {
    e2e::Screenshot shot = e2e::grabScreen();
    int face = 0;
    for (int y = top_ + 30; y < top_ + 295; ++y)
      for (int x = left_ + 9; x < left_ + 314; ++x) face += shot.at(x, y) == 0xF0F0F0;
    bool shown = face > 20000;
    if (shown && !env("KESTRA_E2E_SHOTS").empty()) shot.savePpm(env("KESTRA_E2E_SHOTS") + "/launcher-no-game.ppm");
    return shown;
  })) << launcher_->stderrText();
  EXPECT_TRUE(launcher_->running());
  EXPECT_TRUE(e2e::eventually(5, [&] { return launcher_->running() && e2e::grabScreen().at(left_ + 1, top_ + 15) != 0; }));
  ASSERT_TRUE(e2e::xdotool("key Return"));
  EXPECT_EQ(launcher_->wait(20), 0) << launcher_->stderrText();
  EXPECT_EQ(launcher_->stderrText(), "");
  EXPECT_FALSE(fs::exists(root_ / "game.log"));
}

TEST_F(LauncherE2e, ExitOnlyEnds) {
  pointAt(160, 220);
  ASSERT_TRUE(showsLooks(Look::Rest, Look::Enter));
  press(1);
  ASSERT_TRUE(showsLooks(Look::Rest, Look::Click));
  release(1);
  EXPECT_EQ(launcher_->wait(20), 0) << launcher_->stderrText();
  EXPECT_FALSE(fs::exists(root_ / "game.log"));
}

// Exit pressed with the left or the right button and released off it: the under-the-pointer
// picture comes back on the release and the window stays.
TEST_F(LauncherE2e, ExitReleasedOffItComesBackUnderThePointerAndEndsNothing) {
  for (int button : {1, 3}) {
    SCOPED_TRACE(button);
    pointAt(160, 220);
    ASSERT_TRUE(showsLooks(Look::Rest, Look::Enter));
    press(button);
    ASSERT_TRUE(showsLooks(Look::Rest, Look::Click));
    pointAt(160, 270);  // the panel below the button, the mouse still the button's
    release(button);
    ASSERT_TRUE(showsLooks(Look::Rest, Look::Enter));
    EXPECT_TRUE(launcher_->running());
  }
}

TEST_F(LauncherE2e, RightOrMiddlePressShowsThePressedLookAndStartsNothing) {
  for (int button : {3, 2}) {
    SCOPED_TRACE(button);
    pointAt(160, 125);
    ASSERT_TRUE(showsLooks(Look::Enter, Look::Rest));
    press(button);
    ASSERT_TRUE(showsLooks(Look::Click, Look::Rest));
    pointAt(20, 280);  // released elsewhere, over the panel
    release(button);
    ASSERT_TRUE(showsLooks(Look::Enter, Look::Rest));
    EXPECT_TRUE(launcher_->running());
  }
  // A left click on the same button still works.
  pointAt(160, 125);
  press(1);
  ASSERT_TRUE(showsLooks(Look::Click, Look::Rest));
  release(1);
  EXPECT_EQ(launcher_->wait(20), 0) << launcher_->stderrText();
  ASSERT_TRUE(e2e::eventually(20, [&] { return !lines(root_ / "game.log").empty(); }));
  EXPECT_EQ(lines(root_ / "game.log").size(), 1u);
}

TEST_F(LauncherE2e, ALeftPressReleasedOutsideStartGameStartsNothing) {
  pointAt(160, 125);
  ASSERT_TRUE(showsLooks(Look::Enter, Look::Rest));
  press(1);
  ASSERT_TRUE(showsLooks(Look::Click, Look::Rest));
  pointAt(160, 180);
  release(1);
  ASSERT_TRUE(showsLooks(Look::Enter, Look::Rest));
  pointAt(40, 180);  // over the panel: both at rest again
  ASSERT_TRUE(showsLooks(Look::Rest, Look::Rest));
  EXPECT_TRUE(launcher_->running());
  EXPECT_FALSE(fs::exists(root_ / "game.log"));
}

// The pointer leaving a button over the panel puts that button back at rest; over the frame,
// outside the window or over the label it leaves the button as it is.
TEST_F(LauncherE2e, ThePanelPutsTheButtonThePointerLeftBackAtRest) {
  struct Case {
    const char* button;
    int y;
    Look start, exit;
  } cases[] = {{"Start Game", 125, Look::Enter, Look::Rest}, {"Exit", 220, Look::Rest, Look::Enter}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    pointAt(160, c.y);
    ASSERT_TRUE(showsLooks(c.start, c.exit));
    pointAt(40, c.y);  // the panel beside the button
    ASSERT_TRUE(showsLooks(Look::Rest, Look::Rest));
    // Onto the button again, then away over the frame bar, past the window's edge and onto the
    // label, which is pressed: once the web page opens, the moves before the press are done.
    pointAt(160, c.y);
    ASSERT_TRUE(showsLooks(c.start, c.exit));
    for (int x : {4, -30}) pointAt(x, c.y);
    pointAt(-30, 88);
    pointAt(100, 88);
    press(1);
    release(1);
    const size_t opened = &c - cases + 1;
    ASSERT_TRUE(e2e::eventually(20, [&] { return lines(root_ / "open.log").size() == opened; }));
    EXPECT_TRUE(showsLooks(c.start, c.exit));
    pointAt(40, 280);
    ASSERT_TRUE(showsLooks(Look::Rest, Look::Rest));
  }
}

TEST_F(LauncherE2e, EveryPressOnTheLinkOpensTheHomePageOnce) {
  const std::string expected = startedIn() + "|1|" + env("KESTRA_HOME_PAGE");
  int presses = 0;
  for (int button : {1, 3, 2, 1}) {
    SCOPED_TRACE(button);
    pointAt(100, 88);
    press(button);
    release(button);
    ++presses;
    ASSERT_TRUE(e2e::eventually(20, [&] { return int(lines(root_ / "open.log").size()) >= presses; }));
    EXPECT_EQ(lines(root_ / "open.log"), std::vector<std::string>(size_t(presses), expected));
  }
  EXPECT_TRUE(launcher_->running());
  EXPECT_FALSE(fs::exists(root_ / "game.log"));
}

// Without the desktop's opener the link's press says so in a box; the start window stays.
TEST_F(LauncherE2e, ThePressOnTheLinkWithoutAnOpenerShowsTheShellsBoxAndTheWindowStays) {
  fs::remove(root_ / "tools" / "xdg-open");
  startLauncher({"KESTRA_MESSAGEBOX=stderr", "PATH=" + (root_ / "tools").string()});
  pointAt(100, 88);
  press(1);
  release(1);
  const std::string box = "Web page: Cannot open " + env("KESTRA_HOME_PAGE") +
                          " in a browser: the desktop's opener xdg-open is not installed (package xdg-utils).\n";
  ASSERT_TRUE(e2e::eventually(20, [&] { return launcher_->stderrText() == box; })) << launcher_->stderrText();
  EXPECT_TRUE(launcher_->running());
  ASSERT_TRUE(showsLooks(Look::Rest, Look::Rest));
  EXPECT_GE(e2e::closeWindows("KESTRA GAME"), 1);
  EXPECT_EQ(launcher_->wait(20), 0) << launcher_->stderrText();
}

TEST_F(LauncherE2e, ClosingTheWindowEndsTheLauncher) {
  EXPECT_GE(e2e::closeWindows("KESTRA GAME"), 1);
  EXPECT_EQ(launcher_->wait(20), 0) << launcher_->stderrText();
  EXPECT_FALSE(fs::exists(root_ / "game.log"));
}

TEST(LauncherWithoutADisplay, SaysSoAndEndsAsAFailure) {
  // A display nobody serves, and none at all.
  int unused = 900;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
  const fs::path work = fs::temp_directory_path() / ("kestra-launcher-no-display-" + std::to_string(getpid()));
  fs::create_directories(work);
  for (const std::string& display : {":" + std::to_string(unused), std::string()}) {
    SCOPED_TRACE("DISPLAY=" + display);
    e2e::Program launcher(env("KESTRA_LAUNCHER"), work.string(),
                          {"KESTRA_MESSAGEBOX=stderr", "DISPLAY=" + display, "WAYLAND_DISPLAY=kestra-none"});
    const int code = launcher.wait(20);
    EXPECT_FALSE(launcher.running()) << launcher.describe();
    EXPECT_GT(code, 0);
    EXPECT_NE(launcher.stderrText().find("kestra: cannot open the display"), std::string::npos) << launcher.stderrText();
  }
  fs::remove_all(work);
}

}  // namespace

namespace {

// Where the message box lies on the screen: the bounds of what is neither the bare desktop nor
// the probe's grey owner window.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool found() const { return right >= left; }
};

Box findBox(const e2e::Screenshot& shot) {
  Box b;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      uint32_t c = shot.at(x, y);
      if (c == 0 || c == 0x3C3C3C) continue;
      b.left = std::min(b.left, x), b.right = std::max(b.right, x);
      b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
    }
  return b;
}

// The horizontal extent of the dark text pixels between the caption bar and the OK button.
int textExtent(const e2e::Screenshot& shot, const Box& b) {
  int first = 1 << 30, last = -1;
  for (int y = b.top + 24; y < b.bottom - 40; ++y)
    for (int x = b.left + 3; x < b.right - 3; ++x) {
      uint32_t c = shot.at(x, y);
      if (((c >> 16) & 0xFF) < 100 && ((c >> 8) & 0xFF) < 100 && (c & 0xFF) < 100) first = std::min(first, x), last = std::max(last, x);
    }
  return last - first + 1;
}

class MessageBoxE2e : public ::testing::Test {
 protected:
  void show(const std::string& box) {
    probe_ = std::make_unique<e2e::Program>(env("KESTRA_MESSAGE_BOX_PROBE"), fs::temp_directory_path().string(),
                                            std::vector<std::string>{"KESTRA_PROBE_BOX=" + box});
  }
  // Waits until the box is on the screen, drawn down to its OK button's black frame.
  bool boxShown(const std::string& name) {
    return e2e::eventually(20, [&] {
      shot_ = e2e::grabScreen();
      box_ = findBox(shot_);
      bool drawn = box_.found() && box_.bottom - box_.top > 60 &&
                   shot_.at((box_.left + box_.right) / 2, box_.bottom - 11) == 0;
      if (drawn && !env("KESTRA_E2E_SHOTS").empty()) shot_.savePpm(env("KESTRA_E2E_SHOTS") + "/" + name + ".ppm");
      return drawn;
    });
  }
  void TearDown() override {
    probe_.reset();
    releaseButtons();
  }
  std::unique_ptr<e2e::Program> probe_;
  e2e::Screenshot shot_;
  Box box_;
};

constexpr int kIdOk = 1;

// The OK button's place on the screen (a 75 x 23 button centred 12 pixels above the box's
// bottom) and its look: raised, a light outer edge at the top left and a dark one at the bottom
// right; pressed, sunken, the other way round.
enum class Ok { Raised, Sunken, Other };

struct OkButton {
  int left, top;
  explicit OkButton(const Box& b) : left(b.left + (b.right - b.left + 1 - 75) / 2), top(b.bottom + 1 - 12 - 23) {}
  int centreX() const { return left + 37; }
  int centreY() const { return top + 11; }
  Ok look(const e2e::Screenshot& shot) const {
    const uint32_t topLeft = shot.at(left, top), bottomRight = shot.at(left + 74, top + 22);
    if (topLeft == 0xFFFFFF && bottomRight == 0x696969) return Ok::Raised;
    if (topLeft == 0x696969 && bottomRight == 0xFFFFFF) return Ok::Sunken;
    return Ok::Other;
  }
};

TEST_F(MessageBoxE2e, AChineseBoxIsCentredOnTheScreenWithItsTextAndEnterAnswersIt) {
  show("chinese");
  ASSERT_TRUE(boxShown("chinese")) << probe_->stderrText();
  EXPECT_NEAR((box_.left + box_.right) / 2.0, shot_.width / 2.0, 1.0);
  EXPECT_NEAR((box_.top + box_.bottom) / 2.0, shot_.height / 2.0, 1.0);
  EXPECT_GE(textExtent(shot_, box_), 100);  // ten Chinese characters of 12 pixels
  EXPECT_TRUE(probe_->running());
  ASSERT_TRUE(e2e::xdotool("key Return"));
  EXPECT_EQ(probe_->wait(20), kIdOk);
  EXPECT_EQ(probe_->stderrText(), "");
}

TEST_F(MessageBoxE2e, AnOwnedBoxIsCentredOnItsOwnerAndEscapeAnswersIt) {
  show("owned");
  ASSERT_TRUE(boxShown("owned")) << probe_->stderrText();
  EXPECT_NEAR((box_.left + box_.right) / 2.0, 40 + 150 - 0.5, 1.0);
  EXPECT_NEAR((box_.top + box_.bottom) / 2.0, 60 + 100 - 0.5, 1.0);
  EXPECT_GE(textExtent(shot_, box_), 150);
  ASSERT_TRUE(e2e::xdotool("key Escape"));
  EXPECT_EQ(probe_->wait(20), kIdOk);
}

// A text far longer than the screen: the box fits the screen, down to its OK button, its lines
// filled to the box's text width; what does not fit is cut.
TEST_F(MessageBoxE2e, AVeryLongTextKeepsTheBoxOnTheScreenWithItsButton) {
  show("long");
  ASSERT_TRUE(boxShown("long")) << probe_->stderrText();
  EXPECT_GT(box_.top, 0);
  EXPECT_LT(box_.bottom, shot_.height - 1);
  EXPECT_GT(box_.bottom - box_.top, shot_.height / 2);
  EXPECT_GE(textExtent(shot_, box_), 400);
  int x = (box_.left + box_.right) / 2, y = box_.bottom - 20;
  ASSERT_TRUE(e2e::xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
  EXPECT_EQ(probe_->wait(20), kIdOk);
}

// Return, Escape and Space answer the box; another key does not.
TEST_F(MessageBoxE2e, ItsKeysAnswerIt) {
  for (const char* key : {"Return", "Escape", "space"}) {
    SCOPED_TRACE(key);
    show("latin");
    ASSERT_TRUE(boxShown("latin-keys")) << probe_->stderrText();
    const OkButton ok(box_);
    ASSERT_EQ(ok.look(shot_), Ok::Raised);
    ASSERT_TRUE(e2e::xdotool("key a"));
    // Still there after the other key: OK goes down under a press (which comes after the key).
    ASSERT_TRUE(e2e::xdotool("mousemove " + std::to_string(ok.centreX()) + " " + std::to_string(ok.centreY()) + " mousedown 1"));
    EXPECT_TRUE(e2e::eventually(10, [&] { return ok.look(e2e::grabScreen()) == Ok::Sunken; })) << key;
    ASSERT_TRUE(e2e::xdotool("mousemove " + std::to_string(ok.left - 20) + " " + std::to_string(ok.centreY()) + " mouseup 1"));
    ASSERT_TRUE(e2e::xdotool(std::string("key ") + key));
    EXPECT_EQ(probe_->wait(20), kIdOk);
  }
}

// OK answers a left press and release both over it, as a button of the platform does: a press
// that began elsewhere and was released over OK, or one that began on OK and was released off
// it, answers nothing. While the button is held OK looks pressed when the pointer is over it.
TEST_F(MessageBoxE2e, OkAnswersOnlyAClickThatBothBeganAndEndedOnIt) {
  show("latin");
  ASSERT_TRUE(boxShown("latin-drag")) << probe_->stderrText();
  const OkButton ok(box_);
  const std::string onOk = std::to_string(ok.centreX()) + " " + std::to_string(ok.centreY());
  const std::string offOk = std::to_string(ok.left - 20) + " " + std::to_string(ok.centreY());  // the box's face
  auto looks = [&](Ok look) { return e2e::eventually(10, [&] { return ok.look(e2e::grabScreen()) == look; }); };
  ASSERT_EQ(ok.look(shot_), Ok::Raised);
  // Pressed on the face, released over OK: no answer, and OK never looked pressed.
  ASSERT_TRUE(e2e::xdotool("mousemove " + offOk + " mousedown 1 mousemove " + onOk));
  EXPECT_TRUE(looks(Ok::Raised));
  ASSERT_TRUE(e2e::xdotool("mouseup 1"));
  // The box is still there: a press on OK, which comes after that release, shows OK pressed.
  ASSERT_TRUE(e2e::xdotool("mousedown 1"));
  ASSERT_TRUE(looks(Ok::Sunken)) << "the box went with a release over OK of a press that began elsewhere";
  // Dragged off OK it comes up, back on it goes down again; released off it, no answer.
  ASSERT_TRUE(e2e::xdotool("mousemove " + offOk));
  EXPECT_TRUE(looks(Ok::Raised));
  ASSERT_TRUE(e2e::xdotool("mousemove " + onOk));
  EXPECT_TRUE(looks(Ok::Sunken));
  ASSERT_TRUE(e2e::xdotool("mousemove " + offOk + " mouseup 1"));
  // Released: the pointer over OK with no button held leaves it raised, and a press there
  // shows the box still waits.
  ASSERT_TRUE(e2e::xdotool("mousemove " + onOk));
  ASSERT_TRUE(e2e::xdotool("mousemove_relative 1 1"));
  EXPECT_FALSE(e2e::eventually(1, [&] { return ok.look(e2e::grabScreen()) == Ok::Sunken; }));
  ASSERT_TRUE(e2e::xdotool("mousedown 1"));
  ASSERT_TRUE(looks(Ok::Sunken)) << "the box went with a release off OK";
  EXPECT_TRUE(probe_->running());
  // A click on OK answers.
  ASSERT_TRUE(e2e::xdotool("mouseup 1"));
  EXPECT_EQ(probe_->wait(20), kIdOk);
}

TEST_F(MessageBoxE2e, ClickingOkOrClosingTheWindowAnswersIt) {
  show("latin");
  ASSERT_TRUE(boxShown("latin")) << probe_->stderrText();
  int x = (box_.left + box_.right) / 2, y = box_.bottom - 20;
  ASSERT_TRUE(e2e::xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
  EXPECT_EQ(probe_->wait(20), kIdOk);
  show("latin");
  ASSERT_TRUE(boxShown("latin-close")) << probe_->stderrText();
  EXPECT_GE(e2e::closeWindows("DirectMusic Tutorial"), 1);
  EXPECT_EQ(probe_->wait(20), kIdOk);
}

}  // namespace
