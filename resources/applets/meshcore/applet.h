// The MeshCore Manager applet: the window frame around the seven pages, the notices that
// stand in for them, and the question asked before a change.
#pragma once

#include <array>

#include "core.h"
#include "page_rules.h"
#include "pellix/applet.h"
#include "views.h"

namespace pellix::meshcore {

pellix::AppletInfo info();

class Manager : public pellix::Applet {
 public:
  explicit Manager(pellix::Host& host) : host_(host), core_(host) {}

  // Only the shown tab passes to a reloaded copy of the code.
  void load(const pellix::Value& saved) override;
  pellix::Value save() override;
  // Another window may open the Manager at a page: { tab = 1 to 7 }.
  void opened(const pellix::Value& args) override { load(args); }
  void draw(float w, float h) override;

  int tab() const { return tab_; }
  Core& core() { return core_; }

 private:
  void draw_page(pellix::Rect area);
  void draw_confirm();

  pellix::Host& host_;
  Core core_;
  int tab_ = kConnection;
  ConnectionPage connection_;
  SettingsPage settings_;
  TableLayout channels_, contacts_;
  std::array<float, kTabs + 1> used_{};  // each page's height on the frame before
  float notice_h_ = 0;                   // the notice's height on the frame before
};

}  // namespace pellix::meshcore
