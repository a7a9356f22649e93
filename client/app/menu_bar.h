// The menu bar: the applets by menu group with their badges, the Station group's places,
// Applets and Help, and at the right the station and the notifications.
#pragma once

#include <string>

#include "app/desk.h"
#include "runtime/notices.h"

namespace pellix::client {

class MenuBar {
 public:
  MenuBar(Desk& desk, station::ClientActions& actions, const Notices& notices)
      : desk_(desk), actions_(actions), notices_(notices) {}
  void draw();

 private:
  void draw_group(const std::string& group, const std::string& label);
  bool applet_item(AppletWindow& w);
  void draw_badge(ImVec2 right_centre, int count, bool alert);

  Desk& desk_;
  station::ClientActions& actions_;
  const Notices& notices_;
};

}  // namespace pellix::client
