// Everything an applet test needs, wired together: one clock for the link's answers and the
// runtime's timers, and the link watching the widgets' press mark.
//
//   Fakes f;
//   MyApplet applet(f.host);
//   applet.load(nullptr);
//   f.link.answer("rig_status", status);
//   f.frame(applet, 640, 480);   // draws one frame; the applet asks
//   f.advance(0.5);              // the answer arrives, timers run
//   f.frame(applet, 640, 480);   // and shows
#pragma once

#include "pellix/applet.h"
#include "pellix/testing/fake_link.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"

namespace pellix::testing {

struct Fakes {
  FakeLink link;
  FakeRuntime runtime{link.clock()};
  RecordingUi ui;
  Host host{runtime, link, ui};

  Fakes() { link.watch_press(&ui.press_mark()); }
  Fakes(const Fakes&) = delete;
  Fakes& operator=(const Fakes&) = delete;

  void frame(Applet& applet, float w, float h) { ui.draw(applet, w, h); }
  // Simulated time passes: answers and timers in time order.
  void advance(double secs) { link.advance(secs); }
};

}  // namespace pellix::testing
