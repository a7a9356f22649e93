// The Diagnostics applet: one window of six tabs with the station's own reports on its
// working. A tab that is not on screen asks nothing, and a closed window asks nothing.
#pragma once

#include <memory>

#include "pellix/applet.h"
#include "window.h"

namespace pellix::diagnostics {

pellix::AppletInfo info();

class Diagnostics : public pellix::Applet {
 public:
  explicit Diagnostics(pellix::Host& host) : host_(host) {}
  ~Diagnostics() override;

  void load(const pellix::Value& saved) override;
  void draw(float w, float h) override;
  // { tab = a tab's key } makes that tab current ("diagnostics:{key}" targets).
  void opened(const pellix::Value& args) override;
  void close() override { win_.log.stop(); }
  pellix::Value save() override;

  const Window& window() const { return win_; }

 private:
  void watch_link();
  void tabs(Rect r, float w);
  void draw_tab(Rect area);

  pellix::Host& host_;
  Window win_;
  pellix::Handle link_listener_;
  pellix::Life life_;  // answers that come after the applet is gone are dropped
};

}  // namespace pellix::diagnostics
