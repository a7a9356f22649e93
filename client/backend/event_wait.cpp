/*
 * Blocks the calling thread in poll() on two descriptors, the X11 connection RGFW opened and an
 * eventfd that wake() writes to, so that either ends the sleep. wait() consumes neither: a wake
 * stays pending until take_wake() reads it, and one sent before the sleep ends it at once.
 */
#include "backend/event_wait.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pellix::client {

namespace {

// raylib built with its RGFW symbols exported gives us the display it opened.
Display* rgfw_display() {
  using GetDisplay = void* (*)();
  // Looked up at run time, so where the symbol is absent the result is null instead of a link
  // error.
  auto fn = reinterpret_cast<GetDisplay>(dlsym(RTLD_DEFAULT, "RGFW_getDisplay_X11"));
  return fn ? static_cast<Display*>(fn()) : nullptr;
}

int to_ms(double seconds) {
  if (seconds <= 0) return 0;
  // Rounded up, so 0.0004 s waits 1 ms instead of becoming a zero timeout that would spin; the
  // one-hour cap keeps the cast within int.
  return static_cast<int>(std::min(std::ceil(seconds * 1000.0), 3600000.0));
}

}  // namespace

ModifierKeys rgfw_modifier_keys() {
  ModifierKeys keys;
  Display* display = rgfw_display();
  using ToRgfw = uint8_t (*)(uint32_t keycode);
  auto to_rgfw = reinterpret_cast<ToRgfw>(dlsym(RTLD_DEFAULT, "RGFW_apiKeyToRGFW"));
  if (!display || !to_rgfw) return keys;
  auto code = [&](KeySym sym) {
    KeyCode k = XKeysymToKeycode(display, sym);
    return k ? to_rgfw(k) : uint8_t{0};
  };
  keys.control[0] = code(XK_Control_L);
  keys.control[1] = code(XK_Control_R);
  keys.shift[0] = code(XK_Shift_L);
  keys.shift[1] = code(XK_Shift_R);
  keys.alt[0] = code(XK_Alt_L);
  keys.alt[1] = code(XK_Alt_R);
  keys.super[0] = code(XK_Super_L);
  keys.super[1] = code(XK_Super_R);
  return keys;
}

EventWait::EventWait()
    : display_(rgfw_display()), wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

EventWait::~EventWait() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool EventWait::wait(double seconds) {
  auto* display = static_cast<Display*>(display_);
  // Xlib may already hold events it has read off the socket, which poll() would not see.
  if (display && XPending(display) > 0) return true;
  pollfd fds[2];
  int n = 0;
  if (wake_fd_ >= 0) fds[n++] = {wake_fd_, POLLIN, 0};
  if (display) fds[n++] = {ConnectionNumber(display), POLLIN, 0};
  double limit = display ? seconds : std::min(seconds, slice());
  return poll(fds, static_cast<nfds_t>(n), to_ms(limit)) > 0;
}

void EventWait::wake() {
  if (wake_fd_ < 0) return;
  uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
}

bool EventWait::take_wake() {
  if (wake_fd_ < 0) return false;
  uint64_t count = 0;
  // One read takes the whole counter and resets it, so several wakes report as one; with none
  // pending the non-blocking read fails at once.
  return read(wake_fd_, &count, sizeof count) == sizeof count && count > 0;
}

}  // namespace pellix::client
