// Sleeping until the window system has something for us, or another thread wakes us.
//
// raylib's RGFW platform keeps its X11 display to itself and its own event wait ignores
// its wake pipe on X11, so we poll the display's connection together with an eventfd of
// our own. Without an X11 display (another platform) we sleep in short slices instead.
#pragma once

#include <cstdint>

namespace pellix::client {

// RGFW's key codes of the modifier keys, left and right, on the X11 keyboard RGFW opened; 0
// where unknown. RGFW's own modifier state counts only while the window has the focus.
struct ModifierKeys {
  uint8_t control[2] = {}, shift[2] = {}, alt[2] = {}, super[2] = {};
};
ModifierKeys rgfw_modifier_keys();

class EventWait {
 public:
  EventWait();
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Sleeps at most `seconds`. True when the window system or wake() ended the sleep.
  // Without a display it never sleeps longer than `slice()` and reports false.
  bool wait(double seconds);
  // Any thread.
  void wake();
  // The wake() calls since the last look, cleared by this call.
  bool take_wake();
  // True when the window system's connection can be watched.
  bool watches_display() const { return display_ != nullptr; }
  static double slice() { return 0.02; }

 private:
  void* display_ = nullptr;
  int wake_fd_ = -1;
};

}  // namespace pellix::client
