// An applet's window: placed where it was, the applet's drawing in it (or why it stopped),
// and its status line.
#pragma once

#include "app/desk.h"

namespace pellix::client {

// Draws the window of an open applet; gives the seconds its draw call took.
double draw_applet_window(Desk& desk, AppletWindow& w);

}  // namespace pellix::client
