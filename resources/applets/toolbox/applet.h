// The Toolbox applet: six pages, each a working sample of one facility open to applets.
#pragma once

#include "held.h"
#include "pellix/applet.h"
#include "views.h"

namespace pellix::toolbox {

pellix::AppletInfo info();

class Toolbox : public pellix::Applet {
 public:
  explicit Toolbox(pellix::Host& host) : host_(host) {}

  void load(const pellix::Value& saved) override { take_handover(held_, saved); }
  pellix::Value save() override { return handover(held_); }
  // Another window may open the Toolbox at a page: { tab = 1 to 6 }.
  void opened(const pellix::Value& args) override;
  void draw(float w, float h) override;

  const Held& held() const { return held_; }

 private:
  void draw_page(pellix::Rect area);

  pellix::Host& host_;
  Held held_;
  Scratch scratch_;
};

}  // namespace pellix::toolbox
