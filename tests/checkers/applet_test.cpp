// The Checkers applet through the recording toolkit: at one station, and over a fake air
// with the client's room between two applets.
#include <gtest/gtest.h>

#include "applet.h"
#include "board_view.h"
#include "click.h"
#include "fake_air.h"
#include "layout.h"
#include "pdn.h"
#include "pellix/testing/fakes.h"
#include "pellix/util.h"

namespace pellix::checkers {
namespace {

using pellix::Value;
using pellix::test::AirStation;
using pellix::test::FakeAir;
using pellix::testing::Fakes;
using pellix::testing::Target;

// Plays Checkers through in-memory runtimes and recorded widgets, first with one applet and then
// with two that exchange rooms, moves and whole games over a simulated air. Board clicks act at
// once, while a button press is taken during the next frame and its result is drawn in the one
// after. Most positions are reached by saving a list of moves and loading the applet, which
// replays them. Over the air nothing arrives until the air's clock is advanced, so both sides are
// compared after an advance. Layout, board marks and pointer handling are also checked directly,
// without an applet.
constexpr float kW = 760, kH = 560;

// The whole line has to match; a part of it is not found.
bool logged(pellix::testing::FakeRuntime& r, const std::string& line) {
  const auto& lines = r.log_lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The first history (depth first, in move order) whose position gives the side to move a
// legal move that passes `want`.
std::vector<std::string> history_where(const std::function<bool(const Move&)>& want, int depth) {
  // Holds the moves that lead from the opening to the position being searched. Each step adds its
  // move before going deeper and takes it off again when that branch finds nothing.
  std::vector<std::string> path;
  std::function<bool(const Game&, int)> dfs = [&](const Game& g, int left) {
    // The position itself is looked at before any move from it, so the shortest history along a
    // branch wins. If the opening already passed, the result would be empty.
    for (const Move& m : moves(g.board, g.to_move))
      if (want(m)) return true;
    if (left == 0) return false;
    for (const Move& m : moves(g.board, g.to_move)) {
      // The move is played on a copy, so backing out of a branch needs no undoing.
      Game next = g;
      play(next, m);
      path.push_back(notation(m));
      if (dfs(next, left - 1)) return true;
      path.pop_back();
    }
    return false;
  };
  // The result is not needed: after a search that fails every push has been popped, and the empty
  // path tells the caller.
  dfs(Game{}, depth);
  return path;
}

// A whole game to its end, the same on every run: each side takes the move a small counter
// picks; the first seed whose game ends within 200 moves.
Game finished_game() {
  // There is no last seed, so this returns only once some seed gives a game that ends. Changing
  // the rules or the order of moves() can change which seed that is, and with it the game.
  for (uint32_t seed = 1;; ++seed) {
    Game g;
    uint32_t r = seed;
    while (!g.over && g.history.size() < 200) {
      std::vector<Move> list = moves(g.board, g.to_move);
      // Unsigned arithmetic wraps round, which is what makes this sequence the same everywhere.
      r = r * 1103515245u + 12345u;
      // The upper bits are used because the lowest bits of such a generator repeat after a few
      // steps. The remainder needs at least one move in the list, so this relies on a side without
      // moves having lost already.
      play(g, list[(r >> 16) % list.size()]);
    }
    if (g.over) return g;
  }
}

// Plays a move as the operator would: the piece, then each landing square.
void click_move(Checkers& app, const std::string& text) {
  // The text is read against the current board, which turns it into the squares to click, so the
  // moves must be given in playing order.
  auto m = parse(app.game().board, app.game().to_move, text);
  // A failed ASSERT leaves this helper alone; the test that called it runs on.
  ASSERT_TRUE(m) << text;
  for (int sq : m->path) app.click(sq);
}

// --- at one station -------------------------------------------------------------------

TEST(CheckersHere, TheFirstMoveIsLoggedAndListed) {
  Fakes f;
  Checkers app(f.host);
  app.load(nullptr);
  f.frame(app, kW, kH);
  EXPECT_TRUE(f.ui.shows("No moves yet."));
  EXPECT_TRUE(f.ui.shows("Black to move."));
  // The first click selects the man. The second, on a square he can move to, plays the move and
  // needs no frame in between.
  app.click(11);
  EXPECT_EQ(app.selection(), (std::vector<int>{11}));
  app.click(15);
  EXPECT_TRUE(logged(f.runtime, "Black 11-15"));
  f.frame(app, kW, kH);
  EXPECT_TRUE(f.ui.shows("1. 11-15  "));
  EXPECT_TRUE(f.ui.shows("White to move."));
  EXPECT_EQ(f.runtime.saved()["history"], Value({"11-15"}));
}

TEST(CheckersHere, AMultipleJumpPlaysOnlyOnItsLastClick) {
  // Three squares in a path are the start and two landings, a double jump. The search goes up to 8
  // moves deep for a position that offers one.
  auto history = history_where([](const Move& m) { return m.path.size() == 3; }, 8);
  ASSERT_FALSE(history.empty());
  Fakes f;
  f.runtime.set_saved(Value{{"history", history}});
  Checkers app(f.host);
  app.load(nullptr);
  Move jump;
  // Loading has replayed the history, so the position found above is on the board and its jump is
  // among the legal moves. Should several match, the last is taken.
  for (const Move& m : moves(app.game().board, app.game().to_move))
    if (m.path.size() == 3) jump = m;
  app.click(jump.path[0]);
  app.click(jump.path[1]);
  // After the first landing the capture is not complete, so the history is unchanged and both
  // clicked squares stay selected.
  EXPECT_EQ(app.game().history.size(), history.size());
  EXPECT_EQ(app.selection().size(), 2u);
  app.click(jump.path[2]);
  ASSERT_EQ(app.game().history.size(), history.size() + 1);
  EXPECT_EQ(app.game().history.back(), notation(jump));
}

TEST(CheckersHere, TakeBackAfterOneMoveGivesTheOpening) {
  Fakes f;
  Checkers app(f.host);
  app.load(nullptr);
  f.frame(app, kW, kH);
  EXPECT_FALSE(f.ui.has("button", "Take back"));
  app.click(11);
  app.click(15);
  f.frame(app, kW, kH);
  f.ui.press("Take back");
  f.frame(app, kW, kH);
  f.frame(app, kW, kH);
  EXPECT_EQ(app.game().board, new_board());
  EXPECT_EQ(app.game().to_move, Side::black);
  EXPECT_TRUE(f.ui.shows("No moves yet."));
  // Taking back shortens the saved record too; otherwise the move would return at the next load.
  EXPECT_TRUE(f.runtime.saved()["history"].empty());
  f.ui.press("New game");
  f.frame(app, kW, kH);
  EXPECT_TRUE(app.game().history.empty());
}

TEST(CheckersHere, AKeptHistoryIsRebuiltUpToItsFirstBadEntry) {
  struct Case {
    Value history;
    size_t kept;
  };
  // Replay stops at the first entry it cannot play and drops all that follows, even entries that
  // would be fine by themselves. For example "11-15", 5, "15x22" keeps one move, and the second
  // "11-15" fails because it is White's turn.
  for (const Case& c :
       std::vector<Case>{{Value{"11-15", "22-18", "15x22", "25x18"}, 4},
                         {Value{"11-15", "22-18", "9-14x", "25x18"}, 2},  // not a legal move
                         {Value{"11-15", 5, "15x22"}, 1},                 // not a text
                         {Value{"11-15", "11-15"}, 1},                    // not legal in turn
                         {Value{"15x22"}, 0}}) {
    Fakes f;
    f.runtime.set_saved(Value{{"history", c.history}});
    Checkers app(f.host);
    app.load(nullptr);
    EXPECT_EQ(app.game().history.size(), c.kept) << c.history.dump();
    // The shortened history is written back on load, so the bad entries are not met again.
    EXPECT_EQ(f.runtime.saved()["history"].size(), c.kept) << c.history.dump();
  }
}

TEST(CheckersHere, KeptFieldsOfAnotherKindTakeTheirDefaults) {
  // Here each field is wrong in its own way: a text where a list or an object belongs, a number as
  // the opponent, a side outside 1 and 2. The result equals that of an empty record.
  Value s = checked_state(Value{
      {"history", "11-15"}, {"mode", "2"}, {"opponent", 7}, {"my_side", 3}, {"room", "live"}});
  EXPECT_EQ(s, checked_state(nullptr));
  // JSON may bring a whole number back as 2.0, which is accepted as 2. A mode of 1.5 is not
  // rounded but replaced by the default 1.
  s = checked_state(Value{{"mode", 2.0}, {"my_side", 2}, {"room", {{"status", "idle"}}}});
  EXPECT_EQ(s["mode"], 2);
  EXPECT_EQ(s["my_side"], 2);
  EXPECT_TRUE(s["room"].is_object());
  EXPECT_EQ(checked_state(Value{{"mode", 1.5}})["mode"], 1);
}

TEST(CheckersHere, TheWindowIsWideOrNarrowOrTooSmall) {
  Layout wide = layout(760, 560, 24, 6);
  EXPECT_TRUE(wide.wide);
  EXPECT_EQ(wide.panel.w, 243);  // floor(max(216, min(243.2, 336)))
  // The width decides here: 499 is less than the 548 that the height would allow.
  EXPECT_EQ(wide.board.w, 499);  // min(760 - 243 - 18, 560 - 12)
  Layout narrow = layout(400, 700, 24, 6);
  EXPECT_FALSE(narrow.wide);
  // The narrow layout puts the panel under the board: 400 less two margins of 6 gives 388, and the
  // panel starts one margin below the board's end.
  EXPECT_EQ(narrow.board.w, 388);
  EXPECT_EQ(narrow.board.x, 6);
  EXPECT_EQ(narrow.panel.y, 6 + 388 + 6);
  EXPECT_EQ(layout(300, 200, 24, 6).board.w, 80);  // never below 80

  Fakes f;
  f.runtime.set_saved(Value{{"mode", 2}});
  Checkers app(f.host);
  app.load(nullptr);
  f.frame(app, 150, 300);
  EXPECT_TRUE(f.ui.shows("Make this window larger to use it."));
  EXPECT_FALSE(f.ui.has("canvas", "board"));
  // Too low for the panel: it scrolls, without the move list.
  f.frame(app, 760, 130);
  f.frame(app, 760, 130);
  EXPECT_TRUE(f.ui.has("scroll", "panel"));
  EXPECT_FALSE(f.ui.shows("No moves yet."));
  f.frame(app, kW, kH);
  EXPECT_FALSE(f.ui.has("scroll", "panel"));
}

TEST(Board, SquaresUnderThePointerTurnForBlack) {
  // On a board 80 wide a square is 10, so x 12 and y 1 fall in column 1 of row 0. Light squares
  // give no number.
  EXPECT_EQ(square_at(12, 1, 80, false), 1);  // row 0, column 1
  EXPECT_EQ(square_at(1, 1, 80, false), std::nullopt);
  EXPECT_EQ(square_at(1, 79, 80, false), 29);  // row 7, column 0
  // Turned, row and column count from the opposite corner: the point lies in row 0, column 7,
  // which becomes row 7, column 0, square 29.
  EXPECT_EQ(square_at(79, 1, 80, true), 29);   // the same square turned half round
  EXPECT_EQ(square_at(67, 79, 80, true), 1);
  // The far edge is outside: x has to be below 80.
  EXPECT_EQ(square_at(80, 10, 80, false), std::nullopt);
  EXPECT_EQ(drawn_at(1, true), (RowCol{7, 6}));
  BoardMarks m = board_marks(Game{}, {}, true);
  // In the opening the men on 9 to 12 are the ones with a free square ahead, so they are ringed.
  // With a man selected, his landing squares are marked as targets.
  EXPECT_EQ(m.ringed, (std::vector<int>{9, 10, 11, 12}));
  m = board_marks(Game{}, {9}, true);
  EXPECT_EQ(m.targets, (std::vector<int>{13, 14}));
  // The last argument turns the marks off, as when the board takes no moves.
  EXPECT_TRUE(board_marks(Game{}, {}, false).ringed.empty());
}

// A press clicks its square; a release clicks too, but only on another playing square than
// the press's: a man dragged there moves as two clicks would, a click stays one click.
TEST(Board, AManDraggedOntoASquareMovesAsTwoClicksWould) {
  using Click = std::optional<std::optional<int>>;
  // There are two layers here. An empty outer value means no click was made; an empty inner one
  // means a click that hit no playing square, which still counts since it clears the selection.
  const Click none;
  const Click light(std::in_place, std::nullopt);
  // One frame of the pointer: whether the button went down or up in it, the playing square under
  // it if there is one, and the click expected.
  struct Step {
    bool pressed, released;
    std::optional<int> at;
    Click made;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"dragged from 22 to 18",
       {{true, false, 22, 22},
        {false, false, 22, none},
        {false, false, 18, none},
        {false, true, 18, 18}}},
      {"clicked on 9", {{true, false, 9, 9}, {false, true, 9, none}}},
      {"let go on a light square", {{true, false, 22, 22}, {false, true, std::nullopt, none}}},
      {"pressed on a light square", {{true, false, std::nullopt, light}, {false, true, 18, 18}}},
      {"let go with no press on the board", {{false, true, 18, none}}},
      {"let go twice", {{true, false, 22, 22}, {false, true, 18, 18}, {false, true, 14, none}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pointer remembers its press from step to step, so each case starts with a new one. A
    // release uses the press up, which is why the second release in the last case clicks nothing.
    BoardPointer pointer;
    for (const Step& s : c.steps)
      EXPECT_EQ(pointer_click(pointer, s.pressed, s.released, s.at), s.made);
  }
}

TEST(Board, TheLastMoveIsMarkedFromItsStartToItsEnd) {
  EXPECT_TRUE(last_move(Game{}).empty());
  Game g = replay(std::vector<std::string>{"11-15", "23-19"});
  EXPECT_EQ(last_move(g), (std::vector<int>{23, 19}));
  // Only the text of the last entry is changed and the board stays as it was: the squares are read
  // from the notation, including those between start and end.
  g.history.back() = "15x24x31";  // a double jump
  EXPECT_EQ(last_move(g), (std::vector<int>{15, 24, 31}));
  g.history.back() = "99-15";  // never a square outside the board
  EXPECT_TRUE(last_move(g).empty());
}

TEST(Board, AKingsLoopClosesOnItsOwnSquare) {
  Board b;
  b.put(10, Piece::black_king);
  // The king jumps over 15, 23, 22 and 14 in turn. The man put on 32 is off that loop, so White
  // still has a piece after the capture.
  for (int sq : {14, 15, 22, 23}) b.put(sq, Piece::white_man);
  b.put(32, Piece::white_man);
  std::vector<int> sel;
  for (int sq : {10, 19, 26, 17}) {
    // click_square keeps nothing itself; the selection it returns has to be handed to the next
    // call.
    Clicked c = click_square(b, Side::black, sel, sq);
    ASSERT_FALSE(c.play) << sq;
    sel = c.selection;
  }
  EXPECT_EQ(sel, (std::vector<int>{10, 19, 26, 17}));
  // Square 10 is where the king started and still stands on this board, yet the click must count
  // as his last landing and not as a fresh selection.
  Clicked done = click_square(b, Side::black, sel, 10);
  ASSERT_TRUE(done.play);
  EXPECT_EQ(notation(*done.play), "10x19x26x17x10");
  // Before any capture a click on the king starts again; on another square it clears.
  EXPECT_EQ(click_square(b, Side::black, {10}, 10).selection, (std::vector<int>{10}));
  // In the middle of a capture a click on a square that does not continue it drops the whole path.
  EXPECT_TRUE(click_square(b, Side::black, {10, 19}, 1).selection.empty());
  EXPECT_TRUE(click_square(b, Side::black, {10}, std::nullopt).selection.empty());
}

TEST(CheckersPast, AFinishedGameIsKeptAsPdnAndReplaysMoveByMove) {
  Game done = finished_game();
  // Everything but the last move is saved, so after loading a single move ends the game and sets
  // off the keeping of it.
  std::vector<std::string> before(done.history.begin(), done.history.end() - 1);
  Fakes f;
  f.link.set_callsign("g4abc");
  f.runtime.set_saved(Value{{"history", before}});
  Checkers app(f.host);
  app.load(nullptr);
  // No file is written for a game still in progress, not even on load.
  EXPECT_FALSE(f.runtime.files().text("game-0001.pdn"));
  click_move(app, done.history.back());
  ASSERT_TRUE(app.game().over);
  EXPECT_TRUE(logged(f.runtime, "Kept the game as game-0001.pdn."));
  auto text = f.runtime.files().text("game-0001.pdn");
  ASSERT_TRUE(text);
  pdn::Read kept = pdn::read(*text);
  ASSERT_TRUE(kept.ok()) << kept.error;
  ASSERT_EQ(kept.games.size(), 1u);
  EXPECT_EQ(kept.games[0].moves, done.history);
  // With both players at one station its callsign, in capitals, stands for Black as well as White,
  // which is why the list below shows it twice.
  EXPECT_EQ(kept.games[0].black, "G4ABC");
  EXPECT_EQ(kept.games[0].event, "Both players here");
  EXPECT_EQ(kept.games[0].result, pdn::result_of(done));

  // An older game and a damaged file are listed too, newest first.
  f.runtime.files().put("game-0002.pdn", "1. 11-15 11-15 *");
  f.frame(app, kW, kH);
  f.ui.press("Past games");
  f.frame(app, kW, kH);
  f.frame(app, kW, kH);
  std::string won = pdn::result_of(done) == "1-0" ? "Black won" : "White won";
  EXPECT_TRUE(f.ui.shows("G4ABC - G4ABC"));
  EXPECT_TRUE(f.ui.shows(won));
  EXPECT_TRUE(f.ui.shows("game-0002.pdn"));
  // Newest first puts the higher file number in row 0 and the game just finished in row 1.
  f.ui.click_row("past", 0);  // the damaged one, the newest
  f.frame(app, kW, kH);
  EXPECT_EQ(app.past_note(),
            "game-0002.pdn is not read: game 1: move 2, 11-15, is not a legal move for White.");
  f.frame(app, kW, kH);
  EXPECT_TRUE(f.ui.shows(app.past_note()));
  // Choosing a file that cannot be read leaves the note and starts no replay.
  EXPECT_FALSE(app.shown_replay());
  f.ui.click_row("past", 1);
  f.frame(app, kW, kH);
  f.frame(app, kW, kH);
  ASSERT_TRUE(app.shown_replay());
  size_t n = done.history.size();
  EXPECT_TRUE(f.ui.shows(pellix::util::format("The opening (%zu moves)", n)));
  f.ui.press("Forward");
  f.frame(app, kW, kH);
  f.frame(app, kW, kH);
  EXPECT_TRUE(
      f.ui.shows(pellix::util::format("Move 1 of %zu: %s (Black)", n, done.history[0].c_str())));
  // Position i has i moves behind it and position 0 is the opening, so a game of n moves has n + 1
  // positions and the last is at n.
  EXPECT_EQ(app.shown_replay()->positions[app.shown_replay()->at].history.size(), 1u);
  f.ui.press("Last");
  f.frame(app, kW, kH);
  f.frame(app, kW, kH);
  EXPECT_EQ(app.shown_replay()->positions[app.shown_replay()->at].board, done.board);
  // At the last position there is nothing to step to, so the button is greyed out rather than left
  // to run past the end.
  EXPECT_FALSE(f.ui.at("button", "Forward").enabled);
  f.ui.press("Back");
  f.frame(app, kW, kH);
  f.frame(app, kW, kH);
  EXPECT_EQ(app.shown_replay()->at, n - 1);
  f.ui.press("First");
  f.frame(app, kW, kH);
  f.frame(app, kW, kH);
  EXPECT_EQ(app.shown_replay()->at, 0u);

  // While replaying the board takes no moves; back at the game it does.
  f.ui.press("Back to the list");
  f.frame(app, kW, kH);
  f.frame(app, kW, kH);
  f.ui.press("Back to the game");
  f.frame(app, kW, kH);
  f.frame(app, kW, kH);
  // A finished game would take no clicks anyway. A new one makes the next checks mean something:
  // the same click on 11 is ignored on the page of past games and selects the man once back.
  f.ui.press("New game");
  f.frame(app, kW, kH);
  f.frame(app, kW, kH);
  f.ui.press("Past games");
  f.frame(app, kW, kH);
  f.frame(app, kW, kH);
  app.click(11);
  EXPECT_TRUE(app.selection().empty());
  f.ui.press("Back to the game");
  f.frame(app, kW, kH);
  f.frame(app, kW, kH);
  app.click(11);
  EXPECT_EQ(app.selection(), (std::vector<int>{11}));
}

TEST(CheckersPast, ANextGameTakesTheFirstFreeFileAndAFailedWriteIsSaid) {
  Game done = finished_game();
  std::vector<std::string> before(done.history.begin(), done.history.end() - 1);
  Fakes f;
  // Any file of that name blocks it, even one that holds no game, so the next number is tried.
  f.runtime.files().put("game-0001.pdn", "*");
  f.runtime.set_saved(Value{{"history", before}});
  Checkers app(f.host);
  app.load(nullptr);
  click_move(app, done.history.back());
  EXPECT_TRUE(f.runtime.files().text("game-0002.pdn"));
  EXPECT_EQ(*f.runtime.files().text("game-0001.pdn"), "*");  // never written over

  Fakes g;
  // The error is set before loading and is met when the last move is played. The game still ends;
  // the status line says it was not kept, and why.
  g.runtime.files().set_error("the disk is full");
  g.runtime.set_saved(Value{{"history", before}});
  Checkers full(g.host);
  full.load(nullptr);
  click_move(full, done.history.back());
  EXPECT_EQ(full.status_line(), "The game was not kept: the disk is full.");
}

TEST(CheckersHere, AThreeMoveBallotStartsANewGameThreeMovesIn) {
  Fakes f;
  Checkers app(f.host);
  app.load(nullptr);
  f.frame(app, kW, kH);
  f.ui.press("Three-move ballot");
  f.frame(app, kW, kH);
  // The three moves go Black, White, Black, so White is to move. They are in the history, the
  // saved record and the log like moves played by hand.
  ASSERT_EQ(app.game().history.size(), 3u);
  EXPECT_EQ(app.game().to_move, Side::white);
  std::string opening =
      app.game().history[0] + " " + app.game().history[1] + " " + app.game().history[2];
  EXPECT_TRUE(app.status_line().find(": " + opening + ".") != std::string::npos)
      << app.status_line();
  EXPECT_EQ(f.runtime.saved()["history"].size(), 3u);
  EXPECT_TRUE(logged(f.runtime, "White " + app.game().history[1]));
}

// --- over the air ------------------------------------------------------------------------

struct Station;
void play_first(Station& s);

// One applet at one station of the shared air. The air owns the station's fakes and this holds a
// reference to them, so the air has to outlive it.
struct Station {
  Station(FakeAir& air, const std::string& call) : st(air.add(call)) {
    app = std::make_unique<Checkers>(st.host);
    app->load(nullptr);
  }
  void frame() { st.ui.draw(*app, kW, kH); }
  // Gives the handlers the applet registered with its room, so a test can call them directly. The
  // room's options must exist by then, which loading the applet sees to.
  const pellix::RoomEvents& events() { return st.runtime.room_options()->on; }
  AirStation& st;
  std::unique_ptr<Checkers> app;
};

// The station whose turn it is plays its first legal move by clicks.
void play_first(Station& s) {
  // There must be a legal move, as front() of an empty list is undefined. The clicks work only at
  // the station whose turn it is; at the other one they select nothing.
  Move m = moves(s.app->game().board, s.app->game().to_move).front();
  for (int sq : m.path) s.app->click(sq);
}

// Gives each test a new air with two loaded applets. start() brings them into a live game; tests
// about the invitation itself leave it out and go through the steps by hand.
class CheckersAir : public ::testing::Test {
 protected:
  // A invites B; B accepts. With "I play White" at A, B plays Black.
  void start(bool a_plays_white = false) {
    a.frame();
    a.st.ui.pick(Target::with_item("Over the air"), 1);
    a.frame();
    a.st.ui.type("their callsign", "k2bbb");
    if (a_plays_white) a.st.ui.pick(Target::with_item("I play White"), 1);
    a.frame();
    a.st.ui.press("Invite");
    a.frame();
    ASSERT_EQ(a.app->status_line(), "Invited K2BBB.");
    // The invitation needs time on the air before it shows at the other station, and so does the
    // answer before both rooms are live.
    air.advance(1);
    b.frame();
    b.st.ui.press(Target("Accept").in("invite:K1AAA"));
    b.frame();
    air.advance(1);
    ASSERT_EQ(a.app->room()->status(), "live");
    ASSERT_EQ(b.app->room()->status(), "live");
  }
  // The air is declared first because members are built in this order and destroyed in reverse:
  // both stations join it when built and must be gone before it is.
  FakeAir air;
  Station a{air, "K1AAA"};
  Station b{air, "K2BBB"};
};

// A TCP station's first state line can come after the first frames.
TEST_F(CheckersAir, BeforeTheStationsStateThePanelWaitsAndPlaysOnceItComes) {
  a.st.link.set_state_known(false);
  a.frame();
  a.st.ui.pick(Target::with_item("Over the air"), 1);
  // Time passes as well as frames, so the waiting panel is shown to last and not to be a matter of
  // the first draw.
  for (int i = 0; i < 3; ++i) {
    a.frame();
    air.advance(0.5);
  }
  EXPECT_TRUE(a.st.ui.shows("Connect to the station to play over the air."));
  a.st.link.set_state_known(true);
  a.frame();
  EXPECT_FALSE(a.st.ui.shows("Connect to the station to play over the air."));
  // Over the air is not picked again: the choice made before the state came has been kept.
  a.st.ui.type("their callsign", "K2BBB");
  a.frame();
  a.st.ui.press("Invite");
  a.frame();
  EXPECT_EQ(a.app->status_line(), "Invited K2BBB.");
}

TEST_F(CheckersAir, TheInviterPicksTheSideAndTheOtherIsToldItsOwn) {
  start(true);
  EXPECT_EQ(b.app->status_line(), "Playing K1AAA: you are Black (you move first).");
  EXPECT_EQ(a.app->status_line(), "Playing K2BBB: you are White.");
  // Black's men start at the top of the board, so that player sees it turned, with his own side
  // nearest.
  EXPECT_TRUE(b.app->flipped());
  EXPECT_FALSE(a.app->flipped());
  a.frame();
  EXPECT_TRUE(a.st.ui.shows("Black to move (waiting for K2BBB)."));
  EXPECT_TRUE(a.st.ui.shows("Playing K2BBB: you are White."));
  a.app->click(22);  // not its turn
  EXPECT_TRUE(a.app->selection().empty());
  b.app->click(11);
  b.app->click(15);
  air.advance(1);
  EXPECT_EQ(a.app->status_line(), "K2BBB played 11-15.");
  EXPECT_TRUE(logged(a.st.runtime, "Black 11-15"));
  EXPECT_EQ(a.app->game().board, b.app->game().board);
}

TEST_F(CheckersAir, TheInvitationIsWordedForTheInvitedSide) {
  a.frame();
  a.st.ui.pick(Target::with_item("Over the air"), 1);
  a.frame();
  a.st.ui.type("their callsign", "K2BBB");
  a.st.ui.pick(Target::with_item("I play White"), 1);
  a.frame();
  a.st.ui.press("Invite");
  a.frame();
  a.frame();
  EXPECT_TRUE(a.st.ui.shows("Waiting for K2BBB's answer."));
  air.advance(1);
  b.frame();
  EXPECT_EQ(b.app->status_line(), "K1AAA invites you to a game.");
  // The inviter chose White, so the text has to name the opposite side for the one who reads it.
  EXPECT_TRUE(b.st.ui.shows("K1AAA invites you to play: you would be Black."));
  b.st.ui.press(Target("Decline").in("invite:K1AAA"));
  b.frame();
  air.advance(1);
  EXPECT_EQ(a.app->status_line(), "K2BBB declined.");
}

TEST_F(CheckersAir, TheModeCannotChangeWhileTheRoomIsLive) {
  start();
  a.frame();
  a.st.ui.pick(Target::with_item("Both players here"), 0);
  a.frame();
  a.frame();
  // The pick was made and drawn, yet the record still says over the air (2), and the game can
  // still be left in the proper way.
  EXPECT_EQ(a.st.runtime.record()["mode"], 2);
  EXPECT_TRUE(a.st.ui.has("button", "Leave the game"));
}

TEST_F(CheckersAir, QuietAfterTenMinutes) {
  start(true);  // A plays White and waits for B
  air.advance(61);
  EXPECT_EQ(a.app->status_line(),
            "K2BBB has not answered for a minute. If a move went missing, ask for the game.");
  // Together with the 61 seconds above this makes 601, just past ten minutes, and the wording
  // changes.
  air.advance(540);
  EXPECT_EQ(a.app->status_line(),
            "K2BBB has not been heard for 10 minutes. If a move went missing, ask for the game.");
  // B is the one to move, so it is not waiting for anybody and gets no such notice.
  EXPECT_EQ(b.app->status_line(), "Playing K1AAA: you are Black (you move first).");
}

TEST_F(CheckersAir, ReceivedMovesOutOfTurnOrNotLegalAreNotPlayed) {
  start();  // A plays Black
  const auto& on = b.events();
  const auto& on_a = a.events();
  // Calling the handler directly brings in moves the room could have held back. 22-18 would be
  // legal for White, but it is Black's turn, so the turn is what fails.
  on_a.move("K2BBB", Value{{"path", {22, 18}}});
  EXPECT_EQ(a.app->status_line(), "K2BBB sent a move out of turn.");
  play_first(a);
  air.advance(1);
  // Now it is White's turn, and 22 and 23 lie side by side in one row, so the move itself is what
  // fails.
  on_a.move("K2BBB", Value{{"path", {22, 23}}});
  EXPECT_EQ(a.app->status_line(), "K2BBB sent 22-23, which is not a legal move here.");
  EXPECT_EQ(a.app->game().history.size(), 1u);
  // The room's check at the maker says the same before the move is taken.
  auto check = a.st.runtime.room_options()->check;
  // The check gives a reason and plays nothing, so it can be asked repeatedly, as the next lines
  // do with a legal move.
  EXPECT_EQ(check("K2BBB", Value{{"path", {22, 23}}}).reason, "not a legal move here");
  EXPECT_TRUE(check("K2BBB", Value{{"path", {22, 18}}}));
  EXPECT_EQ(check("K2BBB", Value{{"path", {22, 18}}}).ok, true);
  on_a.out_of_step("K2BBB", "the move count is 2 here and 1 there");
  EXPECT_EQ(
      a.app->status_line(),
      "K2BBB: the move count is 2 here and 1 there. Sending them the game as it stands here.");
  // The two sides answer a mismatch differently: the maker of the room sends its game, the other
  // asks for it. The maker's copy is thus the one that counts.
  on.out_of_step("K1AAA", "the rules differ");
  EXPECT_EQ(b.app->status_line(), "K1AAA: the rules differ. Asking them for the whole game.");
  on.left("K1AAA");
  EXPECT_EQ(b.app->status_line(), "K1AAA left the game.");
  on.ended("K1AAA left the game");
  EXPECT_EQ(b.app->status_line(), "The game is over: K1AAA left the game.");
  on.withdrawn("K1AAA");
  EXPECT_EQ(b.app->status_line(), "K1AAA withdrew the invitation.");
  on.declined("K1AAA", std::string("busy"));
  EXPECT_EQ(b.app->status_line(), "K1AAA declined: busy.");
}

TEST_F(CheckersAir, ASnapshotIsPlayedUpToItsFirstIllegalPath) {
  start();
  const auto& on = b.events();
  // The path from 1 to 2 is not legal, so replay stops there. The capture from 15 to 22 would be
  // legal after the first two moves but is dropped all the same.
  on.snapshot("K1AAA", Value{{"moves", {{11, 15}, {22, 18}, {1, 2}, {15, 22}}}});
  EXPECT_EQ(b.app->game().history, (std::vector<std::string>{"11-15", "22-18"}));
  EXPECT_EQ(b.app->status_line(), "In step with K1AAA again.");
  // An empty list is a valid game, the opening: it clears the board and is saved as well.
  on.snapshot("K1AAA", Value{{"moves", Value::array()}});
  EXPECT_EQ(b.app->game().board, new_board());
  EXPECT_EQ(b.st.runtime.record()["history"], Value::array());
}

TEST_F(CheckersAir, AMoveOutOfStepBringsTheMakersGameAndBothBoardsAgree) {
  struct Case {
    const char* what;
    std::function<Value(Value kept)> older;  // what B's client comes back with
  };
  for (const Case& c :
       std::vector<Case>{{"count", [](Value kept) { return kept; }},
                         {"check", [](Value kept) {
                            // The replacement also has three moves, so it is still White's turn
                            // and B can play on, but from another position.
                            kept["history"] = Value{"9-13", "24-20", "10-14"};  // another board
                            // With the count in agreement, the differing board is all that can
                            // give the mismatch away.
                            kept["room"]["count"] = 4;  // at the right count
                            return kept;
                          }}}) {
    // Every case has an air and stations of its own, because the restart below would leave the
    // fixture's pair changed.
    FakeAir air2;
    Station m(air2, "K1AAA"), o(air2, "K2BBB");
    m.frame();
    m.st.ui.pick(Target::with_item("Over the air"), 1);
    m.frame();
    m.st.ui.type("their callsign", "K2BBB");
    m.frame();
    m.st.ui.press("Invite");
    m.frame();
    air2.advance(1);
    o.frame();
    o.st.ui.press(Target("Accept").in("invite:K1AAA"));
    o.frame();
    air2.advance(1);
    Value kept;
    for (int i = 0; i < 4; ++i) {
      // The maker plays Black and so has the even turns.
      Station& s = i % 2 == 0 ? m : o;
      play_first(s);
      air2.advance(1);
      // The air has been advanced by then, so B's record includes the maker's second move, the
      // third of the game.
      if (i == 2) kept = o.st.runtime.saved();  // B's record after three moves
    }
    ASSERT_EQ(m.app->game().history.size(), 4u) << c.what;
    ASSERT_EQ(o.app->game().history.size(), 4u) << c.what;
    // B's client restarts from that record and plays on from it.
    o.app.reset();
    // The old applet is gone before its runtime restarts, and the record is set before a new one
    // loads from it.
    o.st.runtime.restart();
    o.st.runtime.set_saved(c.older(kept));
    o.app = std::make_unique<Checkers>(o.st.host);
    o.app->load(nullptr);
    ASSERT_EQ(o.app->game().history.size(), 3u) << c.what;
    // B believes it has the fourth move, which the maker has already taken from it.
    ASSERT_TRUE(o.app->my_turn()) << c.what;
    play_first(o);
    air2.advance(2);
    // One snapshot has to be enough; more would mean the two keep correcting each other.
    EXPECT_EQ(air2.count(pellix::room::Kind::snapshot, "K1AAA", "K2BBB"), 1) << c.what;
    EXPECT_EQ(o.app->game().board, m.app->game().board) << c.what;
    // The histories agree as well as the boards, so the move B played from its old record is gone.
    EXPECT_EQ(o.app->game().history, m.app->game().history) << c.what;
    EXPECT_EQ(o.app->status_line(), "In step with K1AAA again.") << c.what;
    EXPECT_NE(m.app->status_line().find("Sending them the game as it stands here."),
              std::string::npos)
        << c.what;
  }
}

TEST_F(CheckersAir, ARefusedMoveIsNotPlayed) {
  start();
  a.st.link.refuse("room_send", "busy", "8 requests wait");
  play_first(a);
  EXPECT_EQ(a.app->status_line(), "Not sent: 8 requests wait.");
  // The move is played on the sender's board only when the station takes it. Played before that,
  // it would leave the two boards apart.
  EXPECT_TRUE(a.app->game().history.empty());
}

TEST_F(CheckersAir, TheMakersBallotReachesTheOtherAsTheWholeGame) {
  a.frame();
  a.st.ui.pick(Target::with_item("Over the air"), 1);
  a.frame();
  a.st.ui.tick("Start from a three-move ballot");
  a.frame();
  // The tick is set before start(), which invites without touching it, so the game that follows
  // opens with a ballot.
  start();
  air.advance(1);  // the opening goes as the whole game
  ASSERT_EQ(a.app->game().history.size(), 3u);
  EXPECT_EQ(b.app->game().history, a.app->game().history);
  EXPECT_EQ(b.app->game().to_move, Side::white);
  EXPECT_TRUE(a.app->status_line().find("Three-move ballot") != std::string::npos);
  // White (B) plays on from the opening, and A takes the move.
  play_first(b);
  air.advance(1);
  // The fourth move is accepted at the maker, which shows that the opening put both rooms at the
  // same count.
  EXPECT_EQ(a.app->game().history.size(), 4u);
  EXPECT_EQ(a.app->game().board, b.app->game().board);
}

TEST_F(CheckersAir, AGameThatEndsIsKeptAtBothStationsWithTheirCallsigns) {
  start();
  Game done = finished_game();
  for (const std::string& text : done.history) {
    // A invited without choosing White and so plays Black. The turn is read from A's board, which
    // is up to date because every move is given a second to arrive.
    Station& s = a.app->game().to_move == Side::black ? a : b;
    click_move(*s.app, text);
    air.advance(1);
  }
  ASSERT_TRUE(a.app->game().over);
  ASSERT_TRUE(b.app->game().over);
  // Both files have the same name because each station has its own storage. The callsigns come out
  // the same in both, whichever side the station played.
  for (Station* s : {&a, &b}) {
    auto text = s->st.runtime.files().text("game-0001.pdn");
    ASSERT_TRUE(text);
    pdn::Read r = pdn::read(*text);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.games[0].event, "Over the air");
    EXPECT_EQ(r.games[0].black, "K1AAA");
    EXPECT_EQ(r.games[0].white, "K2BBB");
    EXPECT_EQ(r.games[0].moves, done.history);
  }
}

TEST_F(CheckersAir, LeavingTellsTheOther) {
  start();
  a.frame();
  a.st.ui.press("Leave the game");
  a.frame();
  air.advance(1);
  EXPECT_EQ(b.app->status_line(), "The game is over: K1AAA left the game.");
  b.frame();
  // Once the room has ended the panel offers a new invitation, so B is not stuck in the old game.
  EXPECT_TRUE(b.st.ui.has("button", "Invite"));
  a.st.link.set_connected(false);
  a.frame();
  EXPECT_TRUE(a.st.ui.shows("Connect to the station to play over the air."));
}

}  // namespace
}  // namespace pellix::checkers
