// A bench-only applet: a page of text, asking for PULSE_RATE redraws a second (0: none).
#include <string>

#include "pellix/applet.h"
#include "pellix/runtime.h"
#include "pellix/ui.h"

#define PELLIX_RULES_VERSION "bench"

namespace {

using namespace pellix;

AppletInfo info() {
  AppletInfo i;
  i.name = "pulse";
  i.title = "Pulse";
  i.icon = "v1 #335577 #000 #fff B01 L24AWMWQKUmYWeWuW";
  i.width = 560;
  i.height = 640;
  return i;
}

class Pulse : public Applet {
 public:
  // The host is kept by reference, so it must outlive the applet.
  explicit Pulse(Host& host) : host_(host) {}
  void draw(float w, float h) override {
    Ui& ui = host_.ui;
    // Asked anew in every draw, before any widget; PULSE_RATE has to be defined by the build.
    ui.redraw(PULSE_RATE);
    // A margin of 12 on each side: an area of 560 by 640 leaves a column of 536 by 616.
    Column col(ui, Rect{12, 12, w - 24, h - 24});
    ui.heading(col.next(), "Pulse");
    for (int i = 0; i < kLines; ++i) {
      ui.label(
          col.next(ui.line_height()),
          "Line " + std::to_string(i + 1) + ": 14.074 MHz USB, 25 W, SNR -12 dB, heard 2 min ago");
    }
  }

  static constexpr int kLines = 24;

 private:
  Host& host_;
};

}  // namespace

PELLIX_APPLET(Pulse, info)
