// The applet's start, its kept state and its window.
#include "applet.h"

#include <algorithm>

#include "layout.h"
#include "pellix/link.h"
#include "pellix/runtime.h"
#include "pellix/util.h"
#include "saved.h"

namespace pellix::ridgeburst {

using pellix::Value;

pellix::AppletInfo info() {
  pellix::AppletInfo i;
  i.name = "ridgeburst";
  i.title = "Ridgeburst";
  i.icon =
      "v1 #78aee0 #000 #3c8c3c #404848 #ffd040 B01 P24y4iIaYeoWyayy R3AUSa C3JU5 L33JSYI "
      "A43kUCW0";
  i.menu = "Tools/Games";
  i.width = 980;
  i.height = 560;
  i.rules = {"world", "wire"};
  return i;
}

std::string not_sent(const pellix::Done& d) {
  return "Not sent: " + (d.reason.empty() ? std::string("unknown") : d.reason) + ".";
}

Ridgeburst::Ridgeburst(pellix::Host& host) : host_(host), state_(host.runtime.state(defaults())) {
  state_ = checked_state(state_);
  world_ = world_of(state_["world"]);
  away_ = away_of(state_["away"]);
  room_ = host_.runtime.room(room_options(), state_["room"]);
  if (room_) state_["room"] = room_->data();
  host_.runtime.save_state();
}

Ridgeburst::~Ridgeburst() { show_timer_.cancel(); }

void Ridgeburst::load(const Value&) {
  // The kept match was read when the module ran (the room may ask for it from then on);
  // what is stored now is what was rebuilt, a round seed filled in included.
  store_world();
}

std::string Ridgeburst::my_call() {
  try {
    return pellix::util::upper(host_.link.me().callsign);
  } catch (const pellix::LinkError&) {
    return "N0CALL";
  }
}

Players Ridgeburst::players() {
  Players out;
  if (mode() == 2) {
    int n = static_cast<int>(pellix::whole(state_, "locals", 2));
    for (int i = 1; i <= std::clamp(n, 2, 4); ++i) out.push_back("PLAYER" + std::to_string(i));
    return out;
  }
  if (room_) {
    for (const pellix::RoomMember& m : room_->members()) out.push_back(m.call);
  }
  return out;
}

void Ridgeburst::draw(float w, float h) {
  pellix::Ui& ui = host_.ui;
  if (pellix::too_small(ui, w, h)) return;
  // Back at the window: what happened meanwhile is shown first.
  if (!show_ && !away_.empty() && world_ && mode() == 1 && host_.runtime.in_view()) start_replay();
  float c = ui.control_height(), g = ui.gap();
  if (aim_h_ < 0) aim_h_ = first_aim_height(c, g);
  Layout l = layout(w, h, c, g, aim_h_);
  draw_field(l.field);
  aim_h_ = draw_aim(l.aim);
  if (l.panel.h >= c) {
    pellix::fit_or_scroll(
        ui, l.panel, panel_h_, [this](pellix::Rect r) { return draw_panel(r); }, "panel");
  }
  ui.redraw(show_ ? kShowTicksPerSecond : 2);
}

}  // namespace pellix::ridgeburst
