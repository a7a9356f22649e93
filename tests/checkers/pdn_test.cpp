// Games as PDN: written the standard way, read back the same, and a file refused whole,
// with the reason, when anything in it is not a game of English draughts from the opening.
#include <gtest/gtest.h>

#include "past_games.h"
#include "pdn.h"

namespace pellix::checkers::pdn {
namespace {

// A whole game to its end: each side takes the move a small counter picks, so the game is
// the same on every run; the first seed whose game ends within 300 moves.
Game finished_game() {
  // Seeds are tried in turn until one gives a finished game. A game that reaches 300 moves without
  // an end is dropped and the next seed starts afresh.
  for (uint32_t seed = 1;; ++seed) {
    Game g;
    uint32_t r = seed;
    while (!g.over && g.history.size() < 300) {
      std::vector<Move> list = moves(g.board, g.to_move);
      // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform.
      r = r * 1103515245u + 12345u;
      // The high half is used because the low bits of such a generator repeat after short cycles.
      // The remainder needs a non-empty list, so this relies on play having set over as soon as
      // the side to move has no move.
      play(g, list[(r >> 16) % list.size()]);
    }
    if (g.over) return g;
  }
}

// Builds the record from the history and result of the game, with fixed tags, so that tests can
// compare exact text. An unfinished game is accepted too and gets the result "*".
Record record_of(const Game& g) {
  Record r;
  r.event = "Over the air";
  r.date = date_of_day(20812);
  r.black = "G4ABC";
  r.white = "N0CKRS";
  r.result = result_of(g);
  r.moves = g.history;
  return r;
}

TEST(Pdn, AFinishedGameIsWrittenTheStandardWayAndReadBackTheSame) {
  Game g = finished_game();
  Record rec = record_of(g);
  // A quote and a backslash in the value force the writer to escape and the reader to undo it.
  rec.other.push_back({"Round", "say \"hi\" \\ 2"});
  std::string text = write(rec);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // also fixes the order of the tags.
  EXPECT_EQ(text.rfind("[Event \"Over the air\"]\n[Date \"2026.12.25\"]\n[Black \"G4ABC\"]\n"
                       "[White \"N0CKRS\"]\n[Result \"",
                       0),
            0u);
  EXPECT_NE(text.find("[GameType \"21\"]\n"), std::string::npos);
  // A blank line divides the tags from the moves, and one number covers a move by each side.
  EXPECT_NE(text.find("\n\n1. " + g.history[0] + " " + g.history[1] + " 2. "), std::string::npos);
  EXPECT_NE(text.find(" " + rec.result + "\n\n"), std::string::npos);
  // Measures each line without its newline, so the longest one allowed has 79 characters.
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LT(end - at, 80u);

  // The second game is a fresh one with no moves. Joining the two texts shows that the reader
  // finds where one game ends and the next begins.
  Read back = read(text + write(record_of(Game{})));
  ASSERT_TRUE(back.ok()) << back.error;
  ASSERT_EQ(back.games.size(), 2u);
  const Record& r = back.games[0];
  EXPECT_EQ(r.event, rec.event);
  EXPECT_EQ(r.date, "2026.12.25");
  EXPECT_EQ(r.black, "G4ABC");
  EXPECT_EQ(r.white, "N0CKRS");
  // Black moves first, so Black's score stands first in the result.
  EXPECT_EQ(r.result, *g.over == Side::black ? "1-0" : "0-1");
  EXPECT_EQ(r.moves, g.history);
  ASSERT_EQ(r.other.size(), 1u);
  EXPECT_EQ(r.other[0].value, "say \"hi\" \\ 2");
  EXPECT_TRUE(back.games[1].moves.empty());
  EXPECT_EQ(back.games[1].result, "*");

  // Replaying gives the opening position and then one more after each move, hence one entry more
  // than the history.
  std::vector<Game> steps = positions(r);
  ASSERT_EQ(steps.size(), g.history.size() + 1);
  EXPECT_EQ(steps.front().board, new_board());
  EXPECT_EQ(steps.back().board, g.board);
  EXPECT_EQ(steps.back().over, g.over);
}

TEST(Pdn, ReadsWhatOtherProgramsWriteAroundTheMoves) {
  // The first game mixes in comments, move marks, a variation and a "3..." number, none of which
  // may reach its move list. Its GameType has further fields after the 21, and only the leading
  // number has to match.
  Read r = read(
      "; a file of games\n"
      "[Event \"Club night\"]\n[Black \"A\"]\n[White \"B\"]\n[GameType \"21,B,8,8,A0,0\"]\n"
      "1. 11-15 {the Old Fourteenth} 23-19! 2. 8-11 $1 (2. 9-14 22-17) 22-17 3. 9-13?\n"
      "{a note} 3... 17-14 4. 10x17 21x14 * \n\n"
      "[Event \"Short form\"]\n1. 09-13 22-18 2. 13-17 21x14 1/2-1/2\n"
      "[Event \"No result token\"]\n1. 11-15\n");
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.games.size(), 3u);
  EXPECT_EQ(r.games[0].event, "Club night");
  EXPECT_EQ(r.games[0].moves, (std::vector<std::string>{"11-15", "23-19", "8-11", "22-17", "9-13",
                                                        "17-14", "10x17", "21x14"}));
  // The moves are kept in the engine's own notation, so "09-13" comes back as "9-13".
  EXPECT_EQ(r.games[1].moves, (std::vector<std::string>{"9-13", "22-18", "13-17", "21x14"}));
  // There is no Result tag here, so the result comes from the token after the moves. A draw is
  // accepted although the board itself is not at an end.
  EXPECT_EQ(r.games[1].result, "1/2-1/2");
  EXPECT_EQ(r.games[2].moves, (std::vector<std::string>{"11-15"}));
  // With neither a tag nor a closing token the game counts as unfinished.
  EXPECT_EQ(r.games[2].result, "*");
}

TEST(Pdn, RefusesTheWholeFileAndSaysWhy) {
  struct Case {
    // The whole message is compared. Its move number counts single moves, not pairs: in the first
    // case 15x24 stands under "2." but is move 3. A square off the board, as in 33-37, still reads
    // as a move and is reported as illegal, while e2-e4 cannot be read at all.
    std::string text, error;
  } cases[] = {
      {"1. 11-15 23-19 2. 15x24 *", "game 1: move 3, 15x24, is not a legal move for Black"},
      {"[Event \"x\"]\n1. 11-15 24-20 2. 15-19 24x15 *",
       "game 1: move 4, 24x15, is not a legal move for White"},
      {"1. 11-15 23-19 *\n1. 11-15 11-15 *",
       "game 2: move 2, 11-15, is not a legal move for White"},
      {"1. e2-e4 *", "game 1: cannot read \"e2-e4\""},
      {"1. 11-15 23-19 2. 33-37 *", "game 1: move 3, 33-37, is not a legal move for Black"},
      {"[GameType \"20\"]\n1. 32-28 *", "game 1: its GameType 20 is not English draughts (21)"},
      {"[FEN \"W:W21:B1\"]\n*",
       "game 1: it starts from a set position, which only games from the "
       "opening can"},
      {"[Event \"x]\n1. 11-15 *", "game 1: the tag Event is not closed"},
      {"[Event x]\n*", "game 1: the tag Event has no quoted value"},
      {"1. 11-15 { no end", "game 1: a comment \"{\" is never closed"},
      {"1. 11-15 (1. 9-13 *", "game 1: a variation \"(\" is never closed"},
      {"[Event \"" + std::string(201, 'e') + "\"]\n*", "game 1: the tag Event is too long"},
      {"1. " + std::string(81, '1') + " *", "game 1: a word of more than 80 characters"},
      {"1. 11-15 123456. 23-19 *", "game 1: the move number 123456. is too large"},
      {std::string(kMaxText + 1, ' '), "the file is larger than 1 MB"},
  };
  for (const Case& c : cases) {
    Read r = read(c.text);
    // Only the first 60 characters go into the failure message, since the last case is over a
    // megabyte long.
    EXPECT_EQ(r.error, c.error) << c.text.substr(0, 60);
    // One bad game empties the whole result, even when the game before it was good.
    EXPECT_TRUE(r.games.empty());
  }
}

TEST(Pdn, AResultThatContradictsTheBoardAndMovesAfterTheEndAreRefused) {
  Game g = finished_game();
  Record rec = record_of(g);
  // Claims the win for the side that lost.
  rec.result = *g.over == Side::black ? "0-1" : "1-0";
  EXPECT_EQ(read(write(rec)).error, "game 1: its result " + rec.result + " does not fit the moves");
  rec.result = "*";  // a game may be written as unfinished even when it was not
  EXPECT_TRUE(read(write(rec)).ok());
  // The result stays "*" here, so the extra move is the only thing left to refuse.
  rec.moves.push_back("1-5");
  EXPECT_EQ(read(write(rec)).error.rfind("game 1: a move 1-5 after the game was over", 0), 0u);
}

TEST(Pdn, DatesAndResults) {
  EXPECT_EQ(date_of_day(0), "1970.01.01");
  EXPECT_EQ(date_of_day(20812), "2026.12.25");
  EXPECT_EQ(result_of(Game{}), "*");
  Game g = finished_game();
  EXPECT_EQ(result_of(g), *g.over == Side::black ? "1-0" : "0-1");
}

}  // namespace
}  // namespace pellix::checkers::pdn

namespace pellix::checkers {
namespace {

TEST(KeptGames, NumbersComeFromTheFolderAndTheLowestFreeOneIsUsed) {
  // A name counts only as "game-", four digits and ".pdn", with a number above zero. The numbers
  // come back in ascending order whatever the order of the folder.
  EXPECT_EQ(kept_numbers({"game-0003.pdn", "notes.txt", "game-0001.pdn", "game-12.pdn",
                          "game-00x1.pdn", "game-0000.pdn", "game-0002.pdn.bak"}),
            (std::vector<int>{1, 3}));
  struct Case {
    std::vector<int> kept;
    int free;
  } cases[] = {{{}, 1}, {{1, 2}, 3}, {{2, 3}, 1}, {{1, 3}, 2}};
  for (const Case& c : cases) EXPECT_EQ(free_number(c.kept), c.free);
  std::vector<int> all;
  for (int n = 1; n <= kMaxKept; ++n) all.push_back(n);
  // Zero means that every number up to kMaxKept is taken. It cannot be mistaken for a free number,
  // because game-0000 is not counted as a kept game.
  EXPECT_EQ(free_number(all), 0);
}

}  // namespace
}  // namespace pellix::checkers
