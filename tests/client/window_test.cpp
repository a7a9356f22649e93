// The program's window among others on a fresh Xvfb, driven through the X server (XTest) as
// a person's keyboard and mouse would be: uncovered, it shows its picture again though
// nothing in it changed; a chord typed so fast that it is pressed and let go between two
// frames acts as one held down; a row clicked in a list shows as picked at once; an arrow
// held in a canvas repeats; Escape closes a menu of the menu bar and puts a permission
// question away.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The Counter test applet alone, from a fresh data folder: its window at the top left.
class Program {
 public:
  // `answered`: the permission it asks for was given before; else the program asks it.
  Program(const pellix::test::Xvfb& x, const std::string& variant, bool answered = true) {
    dir_ =
        fs::temp_directory_path() / ("pellix-window-" + variant + "-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "applets" / "counter");
    fs::copy_file(fs::path(TEST_APPLETS) / variant / "counter.so",
                  dir_ / "applets" / "counter" / "counter.so");
    if (answered) {
      std::ofstream(dir_ / "data" / "settings.json")
          << R"({"permissions":{"counter":{"background":true}}})";
    }
    pid_ = pellix::test::spawn({PELLIX_PROGRAM, "--applets", (dir_ / "applets").string(), "--data",
                                (dir_ / "data").string(), "--open", "counter", "--quiet"},
                               {"DISPLAY=" + x.display()}, true);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      pellix::test::wait_for(pid_, 10);
    }
    fs::remove_all(dir_);
  }
  bool started() const { return pid_ > 0; }
  std::string settings() const {
    std::ifstream in(dir_ / "data" / "settings.json");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // What the applet keeps in its own files.
  std::string file(const std::string& name) const {
    std::ifstream in(dir_ / "data" / "files" / "counter" / name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
};

class Screen {
 public:
  explicit Screen(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
  ~Screen() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }

  // The pixels of a rectangle of the screen, row by row.
  std::vector<unsigned long> grab(int x, int y, int w, int h) {
    std::vector<unsigned long> out;
    XImage* img = XGetImage(d_, DefaultRootWindow(d_), x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img) return out;
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) out.push_back(XGetPixel(img, i, j) & 0xffffff);
    }
    XDestroyImage(img);
    return out;
  }
  // Waits until the rectangle shows more than a flat colour and holds still.
  bool settled(int x, int y, int w, int h, std::chrono::seconds limit) {
    std::vector<unsigned long> last;
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(300ms)) {
      auto now = grab(x, y, w, h);
      bool flat = now.empty() || std::all_of(now.begin(), now.end(),
                                             [&](unsigned long p) { return p == now.front(); });
      if (!flat && now == last) return true;
      last = now;
    }
    return false;
  }
  // A black window of our own over the rectangle for a moment, then gone: what was under it
  // is exposed and must be drawn again by its owner.
  void cover(int x, int y, int w, int h) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(d_, DefaultScreen(d_));
    Window top = XCreateWindow(d_, DefaultRootWindow(d_), x, y, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d_, top);
    XSync(d_, False);
    std::this_thread::sleep_for(300ms);
    XDestroyWindow(d_, top);
    XSync(d_, False);
  }
  void click(int x, int y) {
    XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    XFlush(d_);
    std::this_thread::sleep_for(200ms);
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XFlush(d_);
    std::this_thread::sleep_for(80ms);
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XFlush(d_);
  }
  // The pointer moved onto (x, y) and pressed and let go there with no pause: a quick hand,
  // or a touchpad tap, whose events all come in one batch.
  void tap(int x, int y) {
    XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XFlush(d_);
  }
  void flush() { XFlush(d_); }
  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, sym), down ? True : False, CurrentTime);
  }
  void hold(KeySym sym, std::chrono::milliseconds how_long) {
    key(sym, true);
    XFlush(d_);
    std::this_thread::sleep_for(how_long);
    key(sym, false);
    XFlush(d_);
  }
  void type(const std::string& letters) {
    for (char c : letters) {
      KeySym sym = XStringToKeysym(std::string(1, c).c_str());
      key(sym, true);
      XFlush(d_);
      std::this_thread::sleep_for(60ms);
      key(sym, false);
      XFlush(d_);
      std::this_thread::sleep_for(60ms);
    }
  }
  // Ctrl+A, each key held over several frames; else with Ctrl pressed first, the rest in
  // one go; else all four events in one go.
  enum class Chord { held, ctrl_ahead, at_once };
  void select_all(Chord how) {
    auto pause = [&](bool here) {
      XFlush(d_);
      if (here) std::this_thread::sleep_for(150ms);
    };
    key(XK_Control_L, true);
    pause(how != Chord::at_once);
    key(XK_a, true);
    pause(how == Chord::held);
    key(XK_a, false);
    pause(how == Chord::held);
    key(XK_Control_L, false);
    XFlush(d_);
  }

 private:
  Display* d_;
};

// The Counter's window on the 1280 by 800 screen, its text field, and in the sheet variant
// the left edge of its rows, where the selected one shows its mark, and their middles.
constexpr int kDeskX = 1000, kDeskY = 700;  // the empty desk, and its colour
constexpr unsigned long kDeskColour = 0x181b20;
constexpr int kToolsX = 189, kMenuBarY = 12;  // the menu bar's Tools
constexpr int kRowEdgeX = 41, kRowX = 200, kRowY[] = {101, 127, 153, 179};
constexpr int kWinX = 24, kWinY = 20, kWinW = 320, kWinH = 250;
constexpr int kFieldX = 180, kFieldY = 73;

TEST(Window, UncoveredItShowsItsPictureAgainThoughNothingChanged) {
  pellix::test::Xvfb x(230);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  // A page drawn ten times a second that never changes: no frame of its own would repair it.
  Program program(x, "steady");
  ASSERT_TRUE(program.started());
  Screen screen(x.display());
  ASSERT_TRUE(screen.ok());
  ASSERT_TRUE(screen.settled(kWinX, kWinY, kWinW, kWinH, 60s)) << "no window";
  auto before = screen.grab(kWinX, kWinY, kWinW, kWinH);
  screen.cover(kWinX + 20, kWinY + 20, 200, 150);
  bool shown = false;
  for (int i = 0; i < 30 && !shown; ++i) {
    std::this_thread::sleep_for(200ms);
    shown = screen.grab(kWinX, kWinY, kWinW, kWinH) == before;
  }
  EXPECT_TRUE(shown) << "the uncovered part stayed as the cover left it";
}

TEST(Window, CtrlATypedFastSelectsAllAsWhenHeld) {
  pellix::test::Xvfb x(250);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  for (auto how : {Screen::Chord::held, Screen::Chord::ctrl_ahead, Screen::Chord::at_once}) {
    SCOPED_TRACE(how == Screen::Chord::held         ? "held"
                 : how == Screen::Chord::ctrl_ahead ? "Ctrl first, then the rest at once"
                                                    : "all at once");
    Program program(x, "field");
    ASSERT_TRUE(program.started());
    Screen screen(x.display());
    ASSERT_TRUE(screen.ok());
    ASSERT_TRUE(screen.settled(kWinX, kWinY, kWinW, kWinH, 60s)) << "no window";
    screen.click(kFieldX, kFieldY);
    std::this_thread::sleep_for(300ms);
    screen.type("abc");
    std::this_thread::sleep_for(300ms);
    screen.select_all(how);
    std::this_thread::sleep_for(300ms);
    screen.type("x");
    std::string text;
    for (int i = 0; i < 50 && text != "x"; ++i) {
      std::this_thread::sleep_for(100ms);
      text = program.file("field.txt");
    }
    EXPECT_EQ(text, "x") << "what was typed was not all selected and replaced";
  }
}

// A pick shows at once, though nothing else moves after the click: the frame that answered
// it looked like the one before (the row was already lit by the pointer), and the applet
// draws the pick only on the frame after.
TEST(Window, ARowPickedInAListShowsWithoutAnotherClick) {
  pellix::test::Xvfb x(260);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  for (bool at_once : {true, false}) {
    SCOPED_TRACE(at_once ? "moved, pressed and let go in one go" : "moved, then clicked");
    Program program(x, "sheet");
    ASSERT_TRUE(program.started());
    Screen screen(x.display());
    ASSERT_TRUE(screen.ok());
    ASSERT_TRUE(screen.settled(kWinX, kWinY, kWinW, kWinH, 60s)) << "no window";
    auto edge = [&](int row) { return screen.grab(kRowEdgeX, kRowY[row], 1, 1); };
    auto selected = edge(0);  // the first row starts out picked
    ASSERT_NE(edge(2), selected);
    if (at_once) {
      screen.tap(kRowX, kRowY[2]);
    } else {
      screen.click(kRowX, kRowY[2]);
    }
    bool shown = false;
    for (int i = 0; i < 20 && !shown; ++i) {
      std::this_thread::sleep_for(100ms);
      shown = edge(2) == selected && edge(0) != selected;
    }
    EXPECT_TRUE(shown) << "the picked row shows as picked only after more input";
  }
}

// An arrow held down in a canvas repeats as it does in a field, though raylib tells of each
// repeat only until its next poll and the client polls more often than it draws.
TEST(Window, AKeyHeldInACanvasRepeats) {
  pellix::test::Xvfb x(270);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Program program(x, "keys");
  ASSERT_TRUE(program.started());
  Screen screen(x.display());
  ASSERT_TRUE(screen.ok());
  ASSERT_TRUE(screen.settled(kWinX, kWinY, kWinW, kWinH, 60s)) << "no window";
  screen.click(kRowX, kRowY[2]);  // the canvas takes the keyboard with its window
  std::this_thread::sleep_for(300ms);
  screen.hold(XK_Up, 1500ms);
  std::string count;
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(100ms);
    count = program.file("keys.txt");
  }
  // Held for 1.5 s: the press, then repeats after about a quarter of a second.
  EXPECT_GE(std::atoi(count.c_str()), 10) << "pressed and repeated " << count << " times";
}

// A menu of the menu bar opened by a click closes with Escape, leaving the picture as it was.
TEST(Window, EscapeClosesAMenuOfTheMenuBar) {
  pellix::test::Xvfb x(280);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Program program(x, "sheet");
  ASSERT_TRUE(program.started());
  Screen screen(x.display());
  ASSERT_TRUE(screen.ok());
  ASSERT_TRUE(screen.settled(kWinX, kWinY, kWinW, kWinH, 60s)) << "no window";
  screen.click(kRowX, kRowY[0]);  // the pointer rests on the first row, already picked
  ASSERT_TRUE(screen.settled(kWinX, kWinY, kWinW, kWinH, 10s));
  auto before = screen.grab(kToolsX - 30, 24, 240, 100);
  screen.click(kToolsX, kMenuBarY);
  bool opened = false;
  for (int i = 0; i < 20 && !opened; ++i) {
    std::this_thread::sleep_for(100ms);
    opened = screen.grab(kToolsX - 30, 24, 240, 100) != before;
  }
  ASSERT_TRUE(opened) << "the Tools menu did not open";
  screen.key(XK_Escape, true);
  screen.key(XK_Escape, false);
  screen.flush();
  bool closed = false;
  for (int i = 0; i < 20 && !closed; ++i) {
    std::this_thread::sleep_for(100ms);
    closed = screen.grab(kToolsX - 30, 24, 240, 100) == before;
  }
  EXPECT_TRUE(closed) << "the menu stayed open";
}

// The question of a permission goes away with Escape, unanswered: nothing is kept.
TEST(Window, EscapePutsAPermissionQuestionAwayUnanswered) {
  pellix::test::Xvfb x(290);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Program program(x, "sheet", false);
  ASSERT_TRUE(program.started());
  Screen screen(x.display());
  ASSERT_TRUE(screen.ok());
  ASSERT_TRUE(screen.settled(kWinX, kWinY, kWinW, kWinH, 60s)) << "no window";
  auto desk = [&] { return screen.grab(kDeskX, kDeskY, 1, 1).at(0); };
  bool dimmed = false;  // the question dims everything behind it
  for (int i = 0; i < 50 && !dimmed; ++i) {
    std::this_thread::sleep_for(100ms);
    dimmed = desk() != kDeskColour;
  }
  ASSERT_TRUE(dimmed) << "no question was asked";
  screen.key(XK_Escape, true);
  screen.key(XK_Escape, false);
  screen.flush();
  bool gone = false;
  for (int i = 0; i < 20 && !gone; ++i) {
    std::this_thread::sleep_for(100ms);
    gone = desk() == kDeskColour;
  }
  EXPECT_TRUE(gone) << "the question stayed";
  EXPECT_EQ(program.settings().find("background"), std::string::npos);
}

}  // namespace
