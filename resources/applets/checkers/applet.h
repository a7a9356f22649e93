// The Checkers applet: English draughts for two operators at this station, or between two
// stations over the air through a room of the runtime.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "click.h"
#include "game.h"
#include "past_games.h"
#include "pellix/applet.h"
#include "pellix/done.h"
#include "pellix/handle.h"
#include "pellix/room.h"
#include "pellix/ui.h"

namespace pellix::checkers {

pellix::AppletInfo info();

// The persisted record as it was read back: every field of its kind and range.
pellix::Value checked_state(const pellix::Value& saved);

// "Not sent: {reason}." ("unknown" for no reason).
std::string not_sent(const pellix::Done& d);

class Checkers : public pellix::Applet {
 public:
  explicit Checkers(pellix::Host& host);
  ~Checkers() override;

  void load(const pellix::Value& saved) override;
  void draw(float w, float h) override;

  // A click on the board: a square 1 to 32, or none on a light square.
  void click(std::optional<int> square);

  const Game& game() const { return game_; }
  const std::vector<int>& selection() const { return selection_; }
  const std::string& status_line() const { return status_; }
  const std::string& past_note() const { return past_note_; }
  bool my_turn() const;
  // The board is drawn turned half round: this station plays Black over the air.
  bool flipped() const;
  pellix::Room* room() { return room_.get(); }
  // A kept game shown on the board instead of the game, or none.
  const Replay* shown_replay() const { return view_ == View::replay ? &*replay_ : nullptr; }

 private:
  int mode() const;
  Side my_side() const;
  std::string opponent() const;
  std::string room_status();

  void new_game();
  void play(const Move& move);
  void play_mine(const Move& move);
  void take_back();
  void persist();
  void start_ballot();
  std::string my_call();

  // past.cpp: the games kept as PDN files
  void keep_game();
  void open_past();
  void draw_past(pellix::Column& col);
  void draw_replay(pellix::Column& col);

  pellix::RoomOptions room_options();
  void on_start(const pellix::Value& setup, const std::string& call);
  void on_move(const std::string& caller, const pellix::Value& move);
  void on_snapshot(const pellix::Value& record);

  // panel.cpp
  float draw_panel(pellix::Rect area, bool with_moves);
  void draw_air(pellix::Column& col);
  void draw_invite_form(pellix::Column& col);
  // `shown`: the replay's position (moves made), 0 for none.
  void draw_moves(pellix::Rect area, const std::vector<std::string>& history, size_t shown = 0);
  std::string turn_line();

  // board_view.cpp
  void draw_board(pellix::Rect area);

  pellix::Host& host_;
  pellix::Value& state_;
  Game game_;
  std::vector<int> selection_;
  BoardPointer pointer_;
  std::string status_;
  std::unique_ptr<pellix::Room> room_;
  float panel_h_ = 0;  // what the panel needed apart from the move list, last frame

  enum class View { game, past, replay };
  View view_ = View::game;
  std::vector<PastGame> past_;  // as read when the list was opened
  std::string past_note_;       // why a file of the list was not read
  std::optional<Replay> replay_;
  pellix::Handle send_opening_;
};

}  // namespace pellix::checkers
