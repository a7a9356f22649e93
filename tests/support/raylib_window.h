// raylib's one window of a process, hidden, on a fresh Xvfb: for tests that draw with raylib
// and OpenGL in the test process itself. Made in SetUpTestSuite, gone in TearDownTestSuite.
#pragma once

#include <raylib.h>

#include <cstdlib>

#include "xvfb.h"

namespace pellix::test {

class RaylibWindow {
 public:
  RaylibWindow(int first_display, const char* title) : x_(first_display) {
    if (!x_.ok()) return;
    setenv("DISPLAY", x_.display().c_str(), 1);
    SetTraceLogLevel(LOG_NONE);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(320, 240, title);
  }
  ~RaylibWindow() {
    if (IsWindowReady()) CloseWindow();
  }
  RaylibWindow(const RaylibWindow&) = delete;
  RaylibWindow& operator=(const RaylibWindow&) = delete;

  bool display_up() const { return x_.ok(); }

 private:
  Xvfb x_;
};

}  // namespace pellix::test
