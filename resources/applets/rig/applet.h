// The Rig control applet: the station's radio, changed only by the operator's presses.
#pragma once

#include "pellix/applet.h"
#include "window.h"

namespace pellix::rig {

pellix::AppletInfo info();

class RigControl : public pellix::Applet {
 public:
  explicit RigControl(pellix::Host& host) : window_(host) {}

  void load(const pellix::Value&) override { window_.load(); }
  void draw(float w, float h) override { window_.draw(w, h); }
  void close() override { window_.close(); }

 private:
  Window window_;
};

}  // namespace pellix::rig
