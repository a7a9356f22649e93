// The operator's mouse on the Drawing page: the program runs on a fresh Xvfb, clicks come
// through the X server (XTest) as a person's would, and the screen is read back. A click in
// the canvas drops a dot, a tap too; a click beside it, on the page's hint, does not.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "../support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool near(Rgb o, int slack = 12) const {
    return std::abs(r - o.r) <= slack && std::abs(g - o.g) <= slack && std::abs(b - o.b) <= slack;
  }
};
constexpr Rgb kWhite{255, 255, 255}, kRed{230, 41, 55}, kDarkBlue{0, 82, 172};

// Where the Toolbox window of a fresh data folder puts its canvas on the 1280 by 800 screen.
constexpr int kInX = 200, kInY = 300;   // inside the canvas
constexpr int kOutX = 300, kOutY = 92;  // on the hint above it
constexpr int kCanvasLeft = 40, kCanvasTop = 130, kCanvasRight = 640, kCanvasBottom = 500;

class Screen {
 public:
  explicit Screen(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
  ~Screen() {
    if (img_) XDestroyImage(img_);
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }

  // Waits until some top-level window is viewable.
  bool wait_for_window(std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      Window root = DefaultRootWindow(d_), parent = 0, *kids = nullptr;
      unsigned n = 0;
      bool shown = false;
      if (XQueryTree(d_, root, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !shown; ++i) {
          XWindowAttributes a;
          if (XGetWindowAttributes(d_, kids[i], &a) && a.map_state == IsViewable && a.width > 600)
            shown = true;
        }
        if (kids) XFree(kids);
      }
      if (shown) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  void click(int x, int y) {
    XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    XFlush(d_);
    std::this_thread::sleep_for(200ms);  // a frame sees the pointer over the spot first
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XFlush(d_);
    std::this_thread::sleep_for(80ms);
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XFlush(d_);
  }

  // Pressed and released in one go, as a touchpad tap: the program finds both at one look.
  void tap(int x, int y) {
    XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    XFlush(d_);
    std::this_thread::sleep_for(200ms);
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XFlush(d_);
  }

  void grab() {
    if (img_) XDestroyImage(img_);
    img_ = XGetImage(d_, DefaultRootWindow(d_), 0, 0, 1280, 800, AllPlanes, ZPixmap);
  }
  bool grabbed() const { return img_ != nullptr; }
  Rgb at(int x, int y) const {
    unsigned long p = XGetPixel(img_, x, y);
    return {static_cast<int>((p & img_->red_mask) >> 16),
            static_cast<int>((p & img_->green_mask) >> 8), static_cast<int>(p & img_->blue_mask)};
  }
  int count(Rgb c, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += at(x, y).near(c);
    return n;
  }

 private:
  Display* d_;
  XImage* img_ = nullptr;
};

TEST(ToolboxClicks, AClickInTheCanvasDropsADotAndOneBesideItDoesNot) {
  pellix::test::Xvfb x(290);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  fs::path dir = fs::temp_directory_path() / ("toolbox-click-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "applets" / "toolbox");
  fs::create_directories(dir / "data");
  fs::copy_file(TOOLBOX_PLUGIN, dir / "applets" / "toolbox" / "toolbox.so");

  pid_t pid =
      pellix::test::spawn({PELLIX_PROGRAM, "--data", (dir / "data").string(), "--applets",
                           (dir / "applets").string(), "--args", "toolbox={\"tab\":2}", "--quiet"},
                          {"DISPLAY=" + x.display()}, true);
  ASSERT_GT(pid, 0);
  struct Stop {
    pid_t pid;
    ~Stop() {
      kill(pid, SIGTERM);
      pellix::test::wait_for(pid, 10);
    }
  } stop{pid};

  Screen screen(x.display());
  ASSERT_TRUE(screen.ok());
  ASSERT_TRUE(screen.wait_for_window(std::chrono::seconds(60))) << "no window";
  // Frames come slowly on a loaded machine: wait for what should show, with a deadline.
  auto eventually = [&](auto shown) {
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(100ms)) {
      screen.grab();
      if (screen.grabbed() && shown()) return true;
    }
    return false;
  };
  ASSERT_TRUE(eventually([&] { return screen.at(kInX, kInY).near(kWhite); }))
      << "the canvas is not where it was";
  EXPECT_EQ(screen.count(kRed, kCanvasLeft, kCanvasTop, kCanvasRight, kCanvasBottom), 0);

  screen.click(kInX, kInY);
  // The dot, newest and so red, where the click was.
  EXPECT_TRUE(
      eventually([&] { return screen.count(kRed, kInX - 6, kInY - 6, kInX + 6, kInY + 6) > 60; }));
  const int one_dot = screen.count(kRed, kCanvasLeft, kCanvasTop, kCanvasRight, kCanvasBottom);
  screen.click(kOutX, kOutY);
  // A second click in the canvas is a frame known to come after the one beside it: once its
  // dot shows, a dot from the click beside would show too.
  constexpr int kThenX = kInX + 120, kThenY = kInY + 60;
  screen.click(kThenX, kThenY);
  ASSERT_TRUE(eventually([&] {
    return screen.count(kRed, kThenX - 6, kThenY - 6, kThenX + 6, kThenY + 6) > 60;
  })) << "the second click in the canvas dropped no dot";
  // Only the first dot turned dark blue: the click beside the canvas dropped none.
  EXPECT_GT(screen.count(kDarkBlue, kInX - 6, kInY - 6, kInX + 6, kInY + 6), 60);
  const int older = screen.count(kDarkBlue, kCanvasLeft, kCanvasTop, kCanvasRight, kCanvasBottom);
  EXPECT_LT(older, one_dot * 3 / 2) << "more than one older dot";
  // A tap too short for raylib to see the button down still drops one.
  constexpr int kTapX = kInX + 240, kTapY = kInY - 60;
  screen.tap(kTapX, kTapY);
  EXPECT_TRUE(eventually([&] {
    return screen.count(kRed, kTapX - 6, kTapY - 6, kTapX + 6, kTapY + 6) > 60;
  })) << "the tap dropped no dot";
  fs::remove_all(dir);
}

}  // namespace
