// The notifications: applets' notices and the client's toasts in the bottom right, and the
// list under Help › Notifications. A click on a notice opens its applet at what it names.
#pragma once

#include <cstdint>
#include <string>

#include "app/desk.h"
#include "app/toasts.h"
#include "runtime/notices.h"

namespace pellix::client {

class NoticesView {
 public:
  NoticesView(Desk& desk, Notices& notices, Toasts& toasts)
      : desk_(desk), notices_(notices), toasts_(toasts) {}
  void draw_toasts();
  void draw_list();

 private:
  void open_notice(uint64_t id, const std::string& applet, const std::string& key);

  Desk& desk_;
  Notices& notices_;
  Toasts& toasts_;
};

}  // namespace pellix::client
