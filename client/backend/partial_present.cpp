/*
 * Looks up the GLX copy function once, when constructed, and copies rectangles through it; without
 * the function, present() does nothing.
 */
#include "backend/partial_present.h"

#include <GL/glx.h>

#include <cstring>

namespace pellix::client {

PartialPresent::PartialPresent() {
  Display* display = glXGetCurrentDisplay();
  if (!display || !glXGetCurrentContext()) return;
  const char* names = glXQueryExtensionsString(display, DefaultScreen(display));
  if (!names || !std::strstr(names, "GLX_MESA_copy_sub_buffer")) return;
  auto fn = glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA"));
  copy_ = reinterpret_cast<Copy>(fn);
}

// In a buffer 600 high, y 10 and h 20 give 600 - 30 = row 570.
void PartialPresent::present(int x, int y, int w, int h, int height) const {
  if (!copy_ || w <= 0 || h <= 0) return;
  // GL counts rows from the bottom.
  copy_(glXGetCurrentDisplay(), glXGetCurrentDrawable(), x, height - (y + h), w, h);
}

}  // namespace pellix::client
