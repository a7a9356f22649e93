// Putting part of the back buffer on the window, without a swap.
//
// GLX_MESA_copy_sub_buffer copies a rectangle of the back buffer to the window and leaves the
// back buffer as it was, so the back buffer itself keeps the picture between frames: a frame
// that changed a clock redraws and sends the clock's pixels, not the window's. Mesa offers
// it on X11 with every driver, its software renderer included. Where it is missing (another
// GL, another platform) available() is false and the caller swaps whole frames instead.
#pragma once

namespace pellix::client {

class PartialPresent {
 public:
  // With the window's GL context current, on its thread.
  PartialPresent();
  bool available() const { return copy_ != nullptr; }
  // The rectangle whose top left corner is at x, y of the back buffer, `height` high in all.
  void present(int x, int y, int w, int h, int height) const;

 private:
  using Copy = void (*)(void* display, unsigned long drawable, int x, int y, int w, int h);
  Copy copy_ = nullptr;
};

}  // namespace pellix::client
