// The games kept as PDN files: one written as each game ends, the list of them, and the
// replay of one on the board.
#include <cmath>

#include "applet.h"
#include "pellix/link.h"
#include "pellix/runtime.h"
#include "pellix/util.h"

namespace pellix::checkers {

using pellix::Column;
using pellix::Tone;

// Builds a record from the current game and writes it under the lowest free number. When the
// folder is full or the write fails, the reason goes to status_ and the game on the board is left
// as it is.
void Checkers::keep_game() {
  pdn::Record r;
  std::string me = my_call();
  if (mode() == 2) {
    r.event = "Over the air";
    bool black = my_side() == Side::black;
    r.black = black ? me : opponent();
    r.white = black ? opponent() : me;
  } else {
    r.event = "Both players here";
    r.black = r.white = me;
  }
  // If the link cannot give the time, this stays 0 and the game is still kept, dated by day 0.
  double now = 0;
  try {
    now = host_.link.now();
  } catch (const pellix::LinkError&) {
  }
  r.date = pdn::date_of_day(static_cast<int64_t>(std::floor(now / 86400)));
  r.result = pdn::result_of(game_);
  r.moves = game_.history;
  // The folder is listed afresh for each save, so the number chosen is one that no listed game
  // has.
  int n = free_number(kept_numbers(host_.runtime.fs().list()));
  if (n == 0) {
    status_ = "The game was not kept: the folder holds " + std::to_string(kMaxKept) + " games.";
    return;
  }
  pellix::FileResult w = host_.runtime.fs().write(game_file(n), pdn::write(r));
  if (!w.ok) {
    status_ = "The game was not kept: " + w.error + ".";
    return;
  }
  host_.runtime.log("Kept the game as " + game_file(n) + ".");
}

// Reads every kept file again each time the list is opened. A file that fails still gets a row,
// with its error saved for when it is clicked.
void Checkers::open_past() {
  pellix::Files& fs = host_.runtime.fs();
  std::vector<PastGame> games;
  for (int n : kept_numbers(fs.list())) {
    pellix::FileResult f = fs.read(game_file(n));
    PastGame g;
    g.number = n;
    pdn::Read read = f.ok ? pdn::read(f.text) : pdn::Read{};
    if (!f.ok) {
      g.error = f.error;
    } else if (!read.ok()) {
      g.error = read.error;
    } else if (read.games.size() != 1) {
      // Even a well-formed file is refused unless it holds exactly one game, since a row stands
      // for one file and one game.
      g.error = "it holds " + std::to_string(read.games.size()) + " games, not one";
    } else {
      g.record = std::move(read.games.front());
    }
    games.push_back(std::move(g));
  }
  past_ = newest_first(std::move(games));
  past_note_.clear();
  view_ = View::past;
  // Squares picked for a move in progress are dropped on leaving the board.
  selection_.clear();
}

void Checkers::draw_past(Column& col) {
  pellix::Ui& ui = host_.ui;
  ui.section(col.next(), "Past games");
  // Changing view_ does not stop this call: the rest of the list is still drawn.
  if (ui.button(col.next(), "Back to the game")) view_ = View::game;
  col.hint("Your game: " + turn_line(), Tone::muted);
  if (!past_note_.empty()) col.hint(past_note_, Tone::warn);
  if (past_.empty()) {
    col.hint("No games kept yet. Each game is kept here as a PDN file when it ends.", Tone::muted);
    return;
  }
  std::vector<std::vector<std::string>> rows;
  std::vector<Tone> tones;
  for (const PastGame& g : past_) {
    rows.push_back(list_row(g));
    tones.push_back(g.record ? Tone::normal : Tone::alert);
  }
  pellix::Rect rest = col.rest();
  // In a short window the sheet keeps the height of at least four controls, even when less than
  // that remains.
  float h = std::max(rest.h, 4 * ui.control_height());
  pellix::SheetResult s = ui.sheet({rest.x, rest.y, rest.w, h},
                                   {{"Date", 0, true}, {"Black - White"}, {"Result", 0, true}},
                                   rows, {.selectable = true, .row_tones = tones, .key = "past"});
  col.next(h);
  // A negative index means no row was clicked. The rows were built in the order of past_, so the
  // index fits both.
  if (s.clicked < 0 || s.clicked >= static_cast<int>(past_.size())) return;
  const PastGame& g = past_[static_cast<size_t>(s.clicked)];
  if (!g.record) {
    past_note_ = game_file(g.number) + " is not read: " + g.error + ".";
    return;
  }
  // The positions are worked out once here, and drawing the replay then only picks among them.
  replay_ = replay_of(*g.record);
  view_ = View::replay;
  past_note_.clear();
}

// Needs replay_ to be set, which a click on a readable row does before switching to this view.
void Checkers::draw_replay(Column& col) {
  pellix::Ui& ui = host_.ui;
  const pdn::Record& r = replay_->record;
  ui.section(col.next(), "Replay");
  // The number 0 is never shown, because list_row uses it only for a game without a record.
  std::vector<std::string> row = list_row({0, r, ""});
  col.text(row[1] + ", " + row[0] + ": " + row[2] + ".");
  col.text(replay_line(*replay_));
  // The positions always include the opening, so this cannot go below zero.
  size_t last = replay_->positions.size() - 1;
  auto buttons = col.row({1, 1, 1, 1});
  // Both are taken before the buttons, so a step made by one button does not change which others
  // are enabled in this pass.
  bool start = replay_->at == 0, end = replay_->at >= last;
  if (ui.button(buttons[0], "First", {.enabled = !start})) step(*replay_, Step::first);
  if (ui.button(buttons[1], "Back", {.enabled = !start})) step(*replay_, Step::back);
  if (ui.button(buttons[2], "Forward", {.enabled = !end})) step(*replay_, Step::forward);
  if (ui.button(buttons[3], "Last", {.enabled = !end})) step(*replay_, Step::last);
  if (ui.button(col.next(), "Back to the list")) view_ = View::past;
  col.hint("Your game: " + turn_line(), Tone::muted);
}

}  // namespace pellix::checkers
