// The window: the board and the panel beside or under it, from top to bottom.
#include <algorithm>
#include <cmath>

#include "applet.h"
#include "layout.h"
#include "pellix/link.h"
#include "pellix/runtime.h"
#include "pellix/util.h"

namespace pellix::checkers {

using pellix::Column;
using pellix::Rect;
using pellix::Tone;
using pellix::Value;

namespace {

// The order of both lists is part of the saved state: the code below stores the chosen index plus
// one, so "Over the air" is mode 2, the value the tests for mode() == 2 look for. Moving an entry
// would change what a stored number means.
const std::vector<std::string> kModes = {"Both players here", "Over the air"};
const std::vector<std::string> kSides = {"I play Black (moves first)", "I play White"};

// The side named is the one the host did not take. Any host_plays value other than "black" is
// worded as the host playing White.
std::string invitation_words(const Value& setup, const std::string& caller) {
  bool host_black = pellix::text(setup, "host_plays") == "black";
  return caller + " invites you to play: you would be " + (host_black ? "White." : "Black.");
}

// The station's state may come after the first frames; until then the link is not up.
bool link_up(pellix::Link& link) {
  try {
    return link.connected();
  } catch (const pellix::LinkError&) {
    return false;
  }
}

// A wrapped strong text and the height the toolkit says it took: the strong face wraps
// sooner than the regular one that Column::text measures with.
void strong_text(Column& col, const std::string& text) {
  pellix::Ui& ui = col.ui();
  Rect at = col.rest();
  // Allows twice the height measured with the regular face, or all that is left if that is more,
  // so the extra wrapping of the strong face has room. The column then advances by the height
  // really used, not by this allowance.
  float room = std::max(at.h, 2 * ui.wrapped_height(text, at.w));
  float used = ui.text({at.x, at.y, at.w, room}, text, {.strong = true});
  col.next(used);
}

}  // namespace

void Checkers::draw(float w, float h) {
  pellix::Ui& ui = host_.ui;
  if (pellix::too_small(ui, w, h)) return;
  Layout l = layout(w, h, ui.control_height(), ui.gap(), view_ != View::game);
  // Moves and answers from the air come between frames: look for them a few times a second.
  ui.redraw(mode() == 2 && room_status() != "idle" ? 4 : 0);
  draw_board(l.board);
  // panel_h_ is the height measured in an earlier frame, so a panel that has just grown is drawn
  // once unscrolled and scrolls from the next frame on. The move list is drawn only in the
  // unscrolled form, as it has a scroll area of its own.
  if (panel_h_ <= l.panel.h) {
    panel_h_ = draw_panel(l.panel, true);
  } else {
    // Starts from the old height, so panel_h_ keeps its value if the callback is not run.
    float used = panel_h_;
    ui.scroll(
        l.panel, panel_h_, [&](Rect content) { used = draw_panel(content, false); }, "panel");
    panel_h_ = used;
  }
}

std::string Checkers::turn_line() {
  if (game_.over) return side_name(*game_.over) + " wins.";
  std::string line = side_name(game_.to_move) + " to move";
  if (mode() == 2 && !my_turn()) {
    std::string who = opponent().empty() ? std::string("the other station") : opponent();
    line += " (waiting for " + who + ")";
  }
  return line + ".";
}

// Gives the height the panel used apart from the move list.
float Checkers::draw_panel(Rect area, bool with_moves) {
  pellix::Ui& ui = host_.ui;
  Column col(ui, area);
  // The past and replay views return early, so the mode, room and new-game controls further down
  // appear only in the game view.
  if (view_ == View::past) {
    draw_past(col);
    return col.used();
  }
  if (view_ == View::replay) {
    draw_replay(col);
    float used = col.used();
    Rect rest = col.rest();
    if (with_moves && rest.h > ui.control_height())
      draw_moves(rest, replay_->record.moves, replay_->at);
    return used;
  }
  ui.section(col.next(), "Checkers");
  strong_text(col, turn_line());
  if (room_) room_->invite_buttons(col, invitation_words);

  // mode() counts from 1 and the choice from 0. The choice stands first in the condition so that
  // it is drawn during a live game too; a click then changes only this local index, which is set
  // from mode() again in the next frame.
  int index = mode() - 1;
  if (ui.choice(col.next(), kModes, index) && room_status() != "live") {
    state_["mode"] = index + 1;
    selection_.clear();
    host_.runtime.save_state();
  }
  if (mode() == 2) {
    draw_air(col);
  } else {
    auto row = col.row({1, 1});
    if (ui.button(row[0], "New game")) new_game();
    // With no moves the button is not drawn, and its half of the row stays blank.
    if (!game_.history.empty() && ui.button(row[1], "Take back")) take_back();
    if (ui.button(col.next(), "Three-move ballot",
                  {.tooltip = "A new game from an opening drawn at random"}))
      start_ballot();
  }
  if (ui.button(col.next(), "Past games")) open_past();
  if (!status_.empty()) col.text(status_);
  // Taken without the move list, which gets whatever height remains: a long game therefore does
  // not push the panel into its scrolled form.
  float used = col.used();
  Rect rest = col.rest();
  if (with_moves && rest.h > ui.control_height()) draw_moves(rest, game_.history);
  return used;
}

// The live, joining and inviting branches use room_ without a check, so room_status() must give
// those words only while there is a room.
void Checkers::draw_air(Column& col) {
  pellix::Ui& ui = host_.ui;
  std::string status = room_status();
  std::string them = opponent();
  if (status == "live") {
    col.text("Playing " + them + ": you are " + side_name(my_side()) + ".");
    // Side by side when both labels fit whole, else one above the other.
    float need = std::max(ui.text_width("Ask for the game"), ui.text_width("Leave the game")) + 20;
    std::vector<Rect> row;
    // The two columns are equally wide, so the wider label counts twice: with need at 140 and a
    // gap of 8, the row takes 288 or more.
    if (2 * need + ui.gap() <= col.width()) {
      row = col.row({1, 1});
    } else {
      // A braced list is evaluated left to right, so row[0] is the upper of the two.
      row = {col.next(), col.next()};
    }
    if (ui.button(row[0], "Ask for the game")) {
      pellix::Done d = room_->ask_state();
      std::string done = room_->is_host() ? "Sent " + them + " the game as it stands here."
                                          : "Asked " + them + " for the game.";
      status_ = d ? done : not_sent(d);
    }
    if (ui.button(row[1], "Leave the game")) {
      pellix::Done d = room_->leave("left the game");
      if (!d) status_ = "Left here, but " + them + " was not told: " + d.reason + ".";
    }
  } else if (status == "joining") {
    // A copy taken before leave(), because the failure message still needs the name afterwards.
    std::string maker = room_->host();
    col.text("Joining " + maker + "'s game.");
    if (ui.button(col.next(), "Stop waiting")) {
      pellix::Done d = room_->leave("stopped waiting");
      if (!d) status_ = "Left here, but " + maker + " was not told: " + d.reason + ".";
    }
  } else if (status == "inviting") {
    col.text("Waiting for " + them + "'s answer.");
    if (ui.button(col.next(), "Cancel")) {
      pellix::Done d = room_->leave("canceled");
      if (!d) status_ = "Canceled here, but " + them + " was not told: " + d.reason + ".";
    }
  } else {
    draw_invite_form(col);
  }
  if (!link_up(host_.link)) col.hint("Connect to the station to play over the air.", Tone::warn);
}

void Checkers::draw_invite_form(Column& col) {
  pellix::Ui& ui = host_.ui;
  auto row = col.row({1, 3});
  ui.label(row[0], "With");
  // An edited copy, stored in upper case and only when it changed, so the state is not saved on
  // every frame.
  std::string call = opponent();
  pellix::InputOpts opts;
  opts.placeholder = "their callsign";
  opts.max_bytes = 15;
  opts.chars = pellix::Chars::callsign;
  if (ui.input(row[1], call, opts).changed) {
    state_["opponent"] = pellix::util::upper(call);
    host_.runtime.save_state();
  }
  int side = my_side() == Side::black ? 0 : 1;
  if (ui.choice(col.next(), kSides, side)) {
    state_["my_side"] = side + 1;
    host_.runtime.save_state();
  }
  bool ballot = pellix::flag(state_, "ballot");
  if (ui.checkbox(col.next(), "Start from a three-move ballot", ballot)) {
    state_["ballot"] = ballot;
    host_.runtime.save_state();
  }
  // Read afresh instead of using call, which still has the letters as typed.
  std::string them = opponent();
  if (ui.button(col.next(), "Invite", {.enabled = !them.empty()})) {
    // Carries the host's side under the key that invitation_words reads to tell the invited player
    // theirs.
    Value setup = {{"host_plays", my_side() == Side::black ? "black" : "white"}};
    pellix::Done d =
        room_ ? room_->invite(them, setup) : pellix::Done::no("this client has no rooms");
    status_ = d ? "Invited " + them + "." : not_sent(d);
  }
}

void Checkers::draw_moves(Rect area, const std::vector<std::string>& history, size_t shown) {
  pellix::Ui& ui = host_.ui;
  if (history.empty()) {
    ui.label({area.x, area.y, area.w, ui.line_height()}, "No moves yet.", {.tone = Tone::muted});
    return;
  }
  std::vector<std::string> lines;
  for (size_t i = 0; i < history.size(); i += 2) {
    // After an odd number of moves the last line has Black's move alone: three moves give "1."
    // with both and "2." with an empty second half. The conditional yields a temporary string,
    // which this reference keeps alive until the line is built.
    const std::string& white = i + 1 < history.size() ? history[i + 1] : "";
    lines.push_back(pellix::util::format("%d. %s  %s", static_cast<int>(i / 2 + 1),
                                         history[i].c_str(), white.c_str()));
  }
  float line = ui.line_height();
  ui.scroll(
      area, line * static_cast<float>(lines.size()),
      [&](Rect content) {
        // shown counts the moves already made on the board, and 0 marks nothing. With 3 shown, (3
        // - 1) / 2 is 1, so the line "2." is marked; 4 marks the same line.
        for (size_t i = 0; i < lines.size(); ++i) {
          // A replay marks the full move of the position on the board.
          bool here = shown > 0 && (shown - 1) / 2 == i;
          ui.label({content.x, content.y + line * static_cast<float>(i), content.w, line}, lines[i],
                   {.tone = here ? Tone::link : Tone::normal, .strong = here, .mono = true});
        }
      },
      "moves", true);  // the newest move stays in view
}

}  // namespace pellix::checkers
