// The side panel (scores and the match controls) and the aim bar under the field.
#include "applet.h"
#include "pellix/link.h"
#include "pellix/runtime.h"
#include "pellix/util.h"

namespace pellix::ridgeburst {

using pellix::Align;
using pellix::Column;
using pellix::Rect;
using pellix::Tone;
using pellix::Value;

namespace {

const std::vector<std::string> kModes = {"Over the air", "Play here"};
constexpr int64_t kQuietMs = 300000;       // a member silent this long may be dropped
constexpr float kSlidersSideBySide = 300;  // narrower: the two sliders stack

// The match's sliders share one label column, so their tracks line up.
float match_label_w(pellix::Ui& ui) {
  return std::max(ui.text_width("Rounds"), ui.text_width("Tanks"));
}

std::string invitation_words(const Value& setup, const std::string& caller) {
  return caller + " invites you: " + std::to_string(pellix::whole(setup, "rounds")) + " rounds.";
}

// The station's state may come after the first frames; until then the link is not up.
bool link_up(pellix::Link& link) {
  try {
    return link.connected();
  } catch (const pellix::LinkError&) {
    return false;
  }
}

}  // namespace

// --- the side panel ---

float Ridgeburst::draw_panel(Rect area) {
  pellix::Ui& ui = host_.ui;
  Column col(ui, area);
  if (world_) draw_scores(col);
  ui.section(col.next(), "Match");
  // The stored mode counts from 1, the list from 0. Picking the mode already set is ignored, so a
  // running match survives it.
  int index = mode() - 1;
  if (ui.choice(col.next(), kModes, index) && index != mode() - 1) {
    std::string status = room_status();
    if (status == "idle" || status == "ended") {
      state_["mode"] = index + 1;
      // A match belongs to its mode and is dropped with the change. set_world() also saves the
      // state, so the new mode is written with it.
      stop_show();
      set_world(std::nullopt);
    } else {
      status_ = "Leave the room first.";
    }
  }
  if (mode() == 1)
    draw_air(col);
  else
    draw_here(col);
  return col.used();
}

void Ridgeburst::draw_scores(Column& col) {
  pellix::Ui& ui = host_.ui;
  ui.section(col.next(), "Scores");
  for (const ScoreLine& s : world_->scores) {
    std::string right = std::to_string(s.points);
    // A station with a score may have no tank; then only its points show. Two points and 45 hp
    // read "2   45 hp", a tank that is out reads "2   out".
    if (auto t = tank_of(*world_, s.call)) {
      right += t->tank->alive ? "   " + std::to_string(t->tank->hp) + " hp" : "   out";
    }
    auto row = col.row({3, 2}, ui.line_height());
    ui.label(row[0], s.call, {.strong = whose_turn(*world_) == s.call});
    ui.label(row[1], right, {.tone = Tone::muted, .align = Align::right});
  }
}

void Ridgeburst::draw_air(Column& col) {
  pellix::Ui& ui = host_.ui;
  // Read once, so the rows below agree on it. Using room_ without a test further down relies on
  // "live" and "inviting" being answered only while there is a room.
  std::string status = room_status();
  if (room_) room_->invite_buttons(col, invitation_words);
  if (status == "live" || status == "inviting") {
    std::string names;
    for (const pellix::RoomMember& m : room_->members()) {
      if (!names.empty()) names += ", ";
      names += m.call + (m.maker ? " (maker)" : "");
    }
    ui.caption(col.next(ui.line_height()), "In the room");
    col.text(names);
  }
  // A guest in another station's room gets no form, while the maker can go on inviting.
  if (is_maker() || status == "idle" || status == "ended") draw_invite_form(col, status);
  draw_room_buttons(col, status);
  if (!link_up(host_.link)) col.hint("Connect to the station to play over the air.", Tone::warn);
}

void Ridgeburst::draw_invite_form(Column& col, const std::string& status) {
  pellix::Ui& ui = host_.ui;
  auto row = col.row({2, 1});
  std::string call = pellix::text(state_, "invitee");
  pellix::InputOpts opts;
  opts.placeholder = "callsign";
  opts.max_bytes = 12;
  opts.chars = pellix::Chars::callsign;
  pellix::InputResult typed = ui.input(row[0], call, opts);
  // The input edits the local copy, which is stored in capitals. The test for an empty name reads
  // the state afterwards, so a name finished in this frame already counts.
  if (typed.changed) {
    state_["invitee"] = pellix::util::upper(call);
    host_.runtime.save_state();
  }
  bool can = !pellix::text(state_, "invitee").empty();
  if (ui.button(row[1], "Invite", {.enabled = can}) || (typed.submitted && can)) invite();
  if (status == "idle" || status == "ended") draw_rounds(col);
}

void Ridgeburst::draw_room_buttons(Column& col, const std::string& status) {
  pellix::Ui& ui = host_.ui;
  bool maker = is_maker();
  // The same button starts the first match and, once that is over, another; in between it is
  // hidden.
  if (maker && status == "live" && world_ && (!world_->started || world_->over)) {
    if (ui.button(col.next(), world_->over ? "Play another match" : "Start the match",
                  {.tone = Tone::ok}))
      send_start();
  }
  if (maker && status == "live") {
    int64_t now = host_.link.time_ms();
    for (const pellix::RoomMember& m : room_->members()) {
      // Skips this station and members with no time of last hearing. 300000 ms is five minutes,
      // and the button appears only past it: at exactly 300000, not yet.
      if (m.me || !m.seen_ms || now - *m.seen_ms <= kQuietMs) continue;
      if (ui.button(col.next(), "Drop " + m.call + " (quiet)"))
        room_->drop(m.call, "quiet too long");
    }
  }
  if (status == "joining") col.text("Joining " + room_->host() + "'s room.");
  if (status == "live" || status == "inviting" || status == "joining") {
    auto row = col.row({1, 1});
    if (ui.button(row[0], status == "live" ? "Leave" : "Stop")) {
      pellix::Done d = room_->leave("left the game");
      // Left: no match of that room is live here any more.
      stop_show();
      set_world(std::nullopt);
      status_ = d ? std::string(status == "live" ? "You left the match." : "Stopped.")
                  : "Left here, but the others were not told: " + d.reason + ".";
      // The status and maker values were read before leaving, so nothing more may be drawn from
      // them in this frame.
      return;
    }
    // The maker keeps the match: it sends it again to whoever lost it.
    const char* sync = maker ? "Send the match" : "Ask for the match";
    // Both labels make the same call; after a successful request a guest's status line is left as
    // it was.
    if (status == "live" && ui.button(row[1], sync)) {
      pellix::Done d = room_->ask_state();
      if (!d)
        status_ = not_sent(d);
      else if (maker)
        status_ = "Sent the match as it stands here to the others.";
    }
  }
}

void Ridgeburst::draw_rounds(Column& col) {
  pellix::Ui& ui = host_.ui;
  int rounds = static_cast<int>(pellix::whole(state_, "rounds", 3));
  pellix::SliderOpts o{.step = 1, .format = "%d", .label_w = match_label_w(ui)};
  // 1 to 9 is also the range checked_state() and world_of() hold rounds to, so change them
  // together.
  if (ui.slider_int(col.next(), "Rounds", rounds, 1, 9, o)) {
    state_["rounds"] = rounds;
    host_.runtime.save_state();
  }
}

void Ridgeburst::draw_here(Column& col) {
  pellix::Ui& ui = host_.ui;
  int tanks = static_cast<int>(pellix::whole(state_, "locals", 2));
  pellix::SliderOpts o{.step = 1, .format = "%d", .label_w = match_label_w(ui)};
  if (ui.slider_int(col.next(), "Tanks", tanks, 2, 4, o)) {
    state_["locals"] = tanks;
    host_.runtime.save_state();
  }
  draw_rounds(col);
  // Pressing it replaces a match in progress at once.
  if (ui.button(col.next(), world_ ? "New match" : "Start",
                {.tone = world_ ? Tone::normal : Tone::ok}))
    start_here();
}

// --- the aim bar ---

std::string Ridgeburst::turn_line() {
  std::optional<std::string> turn = world_ ? whose_turn(*world_) : std::nullopt;
  // may_fire() is true only when someone has the turn, so *turn holds here. During a show it is
  // false, and the line then names the player to fire even when that is this station.
  if (may_fire()) return mode() == 1 ? "Your turn." : "Your turn: " + *turn + ".";
  if (turn) return *turn + " to fire.";
  return "Waiting.";
}

float Ridgeburst::draw_aim(Rect area) {
  pellix::Ui& ui = host_.ui;
  Column col(ui, area);
  col.text(turn_line(), {.strong = true});

  // The sliders and weapon tabs work at any time, unlike the keys, so an aim can be set while
  // another station has the turn.
  Shot aim = aimed();
  // Side by side with a wide gap, so the angle's number does not run into the word "Power";
  // one above the other when narrow. Both tracks start at the same x.
  std::vector<Rect> sliders;
  // At a width of exactly 300 they still stand side by side. In the braced list the two next()
  // calls run left to right, so Angle comes out on top.
  if (col.width() >= kSlidersSideBySide) {
    sliders = pellix::split_row(col.next(), {1, 1}, 4 * ui.gap());
  } else {
    sliders = {col.next(), col.next()};
  }
  float label_w = std::max(ui.text_width("Angle"), ui.text_width("Power"));
  int angle = aim.angle, power = aim.power;
  pellix::SliderOpts o{.step = 1, .format = "%d", .label_w = label_w};
  if (ui.slider_int(sliders[0], "Angle", angle, 0, 180, o))
    set_aim("angle", std::clamp(angle, 0, 180));
  if (ui.slider_int(sliders[1], "Power", power, 1, 100, o))
    set_aim("power", std::clamp(power, 1, 100));

  const Tank* tank = nullptr;
  // The turn counts from 1, so turn 2 is tanks[1]; whose_turn() is asked first, so the index is
  // used only when someone has the turn.
  if (world_ && whose_turn(*world_)) tank = &world_->tanks[world_->turn - 1];
  std::vector<std::string> weapons = {"Shell", "Heavy " + std::to_string(tank ? tank->heavy : 0),
                                      "Dirt " + std::to_string(tank ? tank->dirt : 0)};
  auto row = col.row({3, 1});
  int weapon = static_cast<int>(aim.weapon);
  // Tabs count from 0 and the state from 1: the second tab is stored as 2, which aimed() turns
  // back into enum value 1. The counts are not looked at here; a refusal comes from allowed() in
  // fire().
  if (ui.tabs(row[0], weapons, weapon)) set_aim("weapon", std::clamp(weapon, 0, 2) + 1);
  bool can = may_fire();
  // Skip takes the place of Fire during a replay, when a show is running and may_fire() would
  // refuse anyway.
  if (replaying()) {
    if (ui.button(row[1], "Skip", {.tooltip = "Leave the shots missed and go on from now"}))
      end_replay();
  } else if (ui.button(row[1], "Fire",
                       {.enabled = can, .tone = can ? Tone::alert : Tone::normal})) {
    fire();
  }
  if (!status_.empty()) col.text(status_);
  return col.used();
}

}  // namespace pellix::ridgeburst
