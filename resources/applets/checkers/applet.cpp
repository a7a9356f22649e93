// The Checkers applet's game and room: what a click, a move and each room event do.
#include "applet.h"

#include <algorithm>

#include "ballots.h"
#include "click.h"
#include "formats.h"
#include "pellix/link.h"
#include "pellix/runtime.h"
#include "pellix/util.h"

namespace pellix::checkers {

using pellix::Value;

namespace {

// The caller gets a reference to one shared record, so checked_state copies it before changing
// anything. In it mode 1 means both sides are played at this station and mode 2 a game through the
// room; my_side 1 is Black and 2 is White.
const Value& defaults() {
  static const Value d = {
      {"history", Value::array()}, {"mode", 1},      {"opponent", ""}, {"my_side", 1},
      {"ballot", false},           {"room", nullptr}};
  return d;
}

// 1 or 2 from a number that is exactly one of them; else 1.
int one_or_two(const Value& v) {
  // A number kept as a double still counts when it equals 1 or 2, so 2.0 gives 2. It is compared
  // before the cast, because a cast alone would turn 2.5 into 2.
  auto n = pellix::as_integer(v);
  if (!n && v.is_number_float()) {
    double d = v.get<double>();
    if (d == 1 || d == 2) n = static_cast<int64_t>(d);
  }
  return n && (*n == 1 || *n == 2) ? static_cast<int>(*n) : 1;
}

}  // namespace

pellix::AppletInfo info() {
  pellix::AppletInfo i;
  i.name = "checkers";
  i.title = "Checkers";
  i.icon = "v1 #e8e0c0 #000 #3a7a3a #d03020 #202020 B01 R244WW R2WWyy C3IIA C4kkA";
  i.menu = "Tools/Games";
  i.width = 760;
  i.height = 560;
  i.rules = {"rules"};
  return i;
}

std::string not_sent(const pellix::Done& d) {
  return "Not sent: " + (d.reason.empty() ? std::string("unknown") : d.reason) + ".";
}

// Starts from the defaults and copies over the fields that pass their test, so a missing or odd
// field keeps its default and an unknown one is dropped. The moves inside the history are not
// judged here; load does that by replaying them.
Value checked_state(const Value& saved) {
  Value s = defaults();
  if (!pellix::is_record(saved)) return s;
  if (pellix::field(saved, "history").is_array()) s["history"] = pellix::field(saved, "history");
  s["mode"] = one_or_two(pellix::field(saved, "mode"));
  if (auto t = pellix::as_text(pellix::field(saved, "opponent"))) s["opponent"] = *t;
  s["my_side"] = one_or_two(pellix::field(saved, "my_side"));
  s["ballot"] = pellix::flag(saved, "ballot");
  if (pellix::is_record(pellix::field(saved, "room"))) s["room"] = pellix::field(saved, "room");
  return s;
}

Checkers::Checkers(pellix::Host& host) : host_(host), state_(host.runtime.state(defaults())) {
  // state_ refers to the runtime's own record, so this assignment corrects that record in place.
  // It has to come before the room is made, which reads its kept data from the same record.
  state_ = checked_state(state_);
  room_ = host_.runtime.room(room_options(), state_["room"]);
  if (room_) state_["room"] = room_->data();
  host_.runtime.save_state();
}

// The delayed callback holds `this`, so it must not be left to run after the applet is gone.
Checkers::~Checkers() { send_opening_.cancel(); }

// The argument is unused, since the constructor has already taken and checked the state. The board
// is not kept: it is rebuilt from the history, and the persist at the end writes back just the
// moves that replay accepted.
void Checkers::load(const Value&) {
  size_t played = 0;
  const Value history = state_["history"];
  game_ = replay(history, &played);
  if (played != history.size()) {
    host_.runtime.log(pellix::util::format(
        "The kept game stopped at move %zu of %zu: the rest is not legal in turn.", played,
        history.size()));
  }
  selection_.clear();
  status_.clear();
  persist();
}

// --- what the game is ---

int Checkers::mode() const { return one_or_two(state_["mode"]); }

Side Checkers::my_side() const {
  return one_or_two(state_["my_side"]) == 2 ? Side::white : Side::black;
}

std::string Checkers::opponent() const { return pellix::text(state_, "opponent"); }

std::string Checkers::room_status() { return room_ ? room_->status() : "idle"; }

// With both sides at this station it is true until the game ends, whichever side is to move. Over
// the air the side to move has to be this station's.
bool Checkers::my_turn() const {
  if (game_.over) return false;
  if (mode() == 1) return true;
  return game_.to_move == my_side();
}

bool Checkers::flipped() const { return mode() == 2 && my_side() == Side::black; }

// --- playing ---

void Checkers::persist() {
  Value history = Value::array();
  for (const auto& m : game_.history) history.push_back(m);
  state_["history"] = std::move(history);
  host_.runtime.save_state();
}

void Checkers::new_game() {
  game_ = Game{};
  selection_.clear();
  status_.clear();
  persist();
}

// Shared by local moves, received moves and the ballot's opening; it sends nothing. The log line
// comes first because it names the side to move, which the move changes. The qualified call is
// needed, as the member of the same name hides the free function.
void Checkers::play(const Move& move) {
  host_.runtime.log(side_name(game_.to_move) + " " + notation(move));
  pellix::checkers::play(game_, move);
  persist();
  selection_.clear();
  if (game_.over) keep_game();
}

// A new game three moves in, from an opening drawn by the time.
void Checkers::start_ballot() {
  // If the link cannot tell the time, ms stays 0 and a ballot is still drawn. The checksum
  // scatters times that lie close together, and the remainder keeps the index within the list.
  int64_t ms = 0;
  try {
    ms = host_.link.time_ms();
  } catch (const pellix::LinkError&) {
  }
  size_t index = pellix::util::crc32(std::to_string(ms)) % ballots().size();
  Game opening = ballot_game(index);
  // The opening is played move by move on a fresh game, so it is logged and saved like other
  // moves. Each text is parsed against the board left by the one before. The status comes last
  // because new_game clears it; index 0 is shown as ballot 1.
  new_game();
  for (const auto& text : opening.history) {
    if (auto m = parse(game_.board, game_.to_move, text)) play(*m);
  }
  status_ =
      "Three-move ballot " + std::to_string(index + 1) + ": " + std::string(ballots()[index]) + ".";
}

std::string Checkers::my_call() {
  try {
    return pellix::util::upper(host_.link.me().callsign);
  } catch (const pellix::LinkError&) {
    return "";
  }
}

void Checkers::play_mine(const Move& move) {
  if (mode() == 2) {
    // The move is sent before it is played here. If sending fails the board stays as it was and
    // the operator can try again; playing first would leave this station a move ahead of the
    // other.
    pellix::Done sent =
        room_ ? room_->move(move_record(move)) : pellix::Done::no("this client has no rooms");
    if (!sent) {
      status_ = not_sent(sent);
      selection_.clear();
      return;
    }
  }
  play(move);
}

void Checkers::take_back() {
  if (mode() != 1 || game_.history.empty()) return;
  // The moves to keep are copied out before new_game empties the history. After five moves, the
  // first four are replayed on a new board. A game over the air is refused above, since the other
  // station would still hold the move.
  std::vector<std::string> keep(game_.history.begin(), game_.history.end() - 1);
  new_game();
  game_ = replay(keep);
  persist();
}

void Checkers::click(std::optional<int> square) {
  if (view_ != View::game) return;  // the past games have the panel, the board stays still
  if (!my_turn()) {
    selection_.clear();
    return;
  }
  Clicked c = click_square(game_.board, game_.to_move, selection_, square);
  // The new selection is stored before the move is made, because playing clears it; in the other
  // order the finished move's squares would come back as a selection.
  selection_ = std::move(c.selection);
  if (c.play) play_mine(*c.play);
}

// --- the room ---

pellix::RoomOptions Checkers::room_options() {
  pellix::RoomOptions o;
  o.max = 2;
  o.setup = formats::Setup();
  o.move = formats::Move();
  o.snapshot = formats::Game();
  o.quiet = 600;
  // These callbacks read game_ when they are called, not now, so the room gets the position as it
  // stands at that moment.
  o.state = [this] { return state_value(game_.board); };
  o.snapshot_state = [this] { return paths_record(game_); };
  o.waiting_for = [this]() -> std::optional<std::string> {
    if (mode() == 2 && !game_.over && !my_turn()) return opponent();
    return std::nullopt;
  };
  o.check = [this](const std::string&, const Value& move) -> pellix::Done {
    // In mode 1 my_turn holds until the game ends, so this also refuses moves from the room while
    // both sides are played here.
    if (my_turn() || game_.over) return pellix::Done::no("not their turn");
    auto path = path_of(move);
    if (!path || !legal_with_path(game_, *path)) return pellix::Done::no("not a legal move here");
    return pellix::Done::yes();
  };
  o.keep = [this](const Value& data) {
    state_["room"] = data;
    host_.runtime.save_state();
  };
  pellix::RoomEvents& on = o.on;
  on.invite = [this](const std::string& caller, const Value&) {
    state_["opponent"] = caller;
    host_.runtime.save_state();
    status_ = caller + " invites you to a game.";
  };
  on.withdrawn = [this](const std::string& caller) {
    status_ = caller + " withdrew the invitation.";
  };
  on.start = [this](const Value& setup, const std::string& call) { on_start(setup, call); };
  on.declined = [this](const std::string& call, const std::optional<std::string>& reason) {
    status_ = reason ? call + " declined: " + *reason + "." : call + " declined.";
  };
  on.move = [this](const std::string& caller, const Value& move) { on_move(caller, move); };
  on.out_of_step = [this](const std::string& caller, const std::string& reason) {
    bool maker = room_ && room_->is_host();
    status_ =
        caller + ": " + reason + "." +
        (maker ? " Sending them the game as it stands here." : " Asking them for the whole game.");
  };
  on.snapshot = [this](const std::string& caller, const Value& record) {
    // on_snapshot goes through new_game, which clears the status, so the message is set after it.
    on_snapshot(record);
    status_ = "In step with " + caller + " again.";
  };
  on.left = [this](const std::string& call) { status_ = call + " left the game."; };
  on.ended = [this](const std::string& reason) { status_ = "The game is over: " + reason + "."; };
  on.quiet = [this](const std::string& call, double seconds) {
    // Whole minutes, rounded down: 119 seconds gives 1 and the first wording, 120 gives 2 and the
    // second.
    auto minutes = static_cast<int64_t>(seconds) / 60;
    // The first notice comes within a minute, so a lost move is found out soon.
    std::string silent = minutes < 2
                             ? " has not answered for a minute."
                             : " has not been heard for " + std::to_string(minutes) + " minutes.";
    status_ = call + silent + " If a move went missing, ask for the game.";
  };
  return o;
}

void Checkers::on_start(const Value& setup, const std::string& call) {
  bool maker = room_ && room_->is_host();
  std::string host_plays = pellix::text(setup, "host_plays", "black");
  // host_plays names the maker's side, and the other station gets the opposite one. With "white"
  // and this station not the maker, both sides of the comparison are false, so this station is
  // Black.
  bool black = (host_plays == "black") == maker;
  // These fields are set before new_game, whose persist saves them together with the empty
  // history.
  state_["mode"] = 2;
  state_["opponent"] = call;
  state_["my_side"] = black ? 1 : 2;
  new_game();
  // The text is kept aside because new_game has cleared the status and start_ballot writes its
  // own; the two are joined and shown at the end.
  std::string playing = "Playing " + call + ": you are " +
                        (black ? std::string("Black (you move first).") : std::string("White."));
  // The maker's game prevails: the opening goes to the other station as the whole game.
  // It goes once the room has welcomed them, so it comes to a room they are in.
  if (maker && pellix::flag(state_, "ballot")) {
    start_ballot();
    playing += " " + status_;
    send_opening_.cancel();
    send_opening_ = host_.runtime.after(0, [this] {
      pellix::Done sent = room_ ? room_->ask_state() : pellix::Done::no("no room");
      if (!sent) status_ = "The opening did not go to " + opponent() + ": " + not_sent(sent);
    });
  }
  status_ = playing;
}

void Checkers::on_move(const std::string& caller, const Value& move) {
  if (my_turn() || game_.over) {
    status_ = caller + " sent a move out of turn.";
    return;
  }
  // A move that cannot be read becomes an empty path and is refused with the illegal ones. An
  // accepted move goes to play, not play_mine, so it is not sent back.
  auto path = path_of(move).value_or(std::vector<int>{});
  auto legal = legal_with_path(game_, path);
  if (!legal) {
    status_ = caller + " sent " + squares_text(path) + ", which is not a legal move here.";
    return;
  }
  play(*legal);
  status_ = caller + " played " + notation(*legal) + ".";
}

void Checkers::on_snapshot(const Value& record) {
  std::vector<std::vector<int>> paths = paths_of(record);
  size_t played = 0;
  Game rebuilt = from_paths(paths, &played);
  if (played != paths.size()) {
    host_.runtime.log(pellix::util::format(
        "The game received stopped at move %zu of %zu: the rest is not legal in turn.", played,
        paths.size()));
  }
  // Read before the game is replaced: a finished game that arrives again in a snapshot is not kept
  // a second time, while one that first ends through the snapshot is.
  bool was_over = game_.over.has_value();
  new_game();
  game_ = std::move(rebuilt);
  persist();
  if (game_.over && !was_over) keep_game();
}

}  // namespace pellix::checkers
