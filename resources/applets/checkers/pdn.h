// Games as Portable Draughts Notation (PDN) for English draughts: the tag pairs, then the
// moves in the standard numbering of the 32 dark squares, with a move number before each
// of Black's moves (Black moves first) and the result at the end. The result counts from
// the side that moves first: "1-0" Black won, "0-1" White won.
//
// Reading is of untrusted text: every length is bounded, every move is checked against
// the rules from the opening, and a file with anything it cannot take is refused whole
// with the reason, so no half-read game is ever shown as if it were the game.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game.h"

namespace pellix::checkers::pdn {

inline constexpr const char* kResultBlack = "1-0";
inline constexpr const char* kResultWhite = "0-1";
inline constexpr const char* kResultDraw = "1/2-1/2";
inline constexpr const char* kResultOpen = "*";

inline constexpr size_t kMaxText = 1 << 20;  // the applet's file store holds 1 MB a file
inline constexpr size_t kMaxGames = 2000;
inline constexpr size_t kMaxMoves = 1000;  // as many as a whole game on the air
inline constexpr size_t kMaxTags = 32;
inline constexpr size_t kMaxTagText = 200;

struct Tag {
  std::string name, value;
};

struct Record {
  std::string event, date, black, white;  // date as PDN has it: "2026.12.25"
  std::string result = kResultOpen;
  std::vector<std::string> moves;  // in notation, from the opening
  std::vector<Tag> other;          // further tags, kept as read
};

// The result token of a game that is over ("1-0" or "0-1"), else "*".
std::string result_of(const Game& game);
// "2026.12.25" for a day counted from 1970-01-01.
std::string date_of_day(int64_t days);

// One game: its tags, a blank line, the moves wrapped within 80 columns, the result, and a
// blank line after it, so games written one after another make a file of games.
std::string write(const Record& game);

struct Read {
  std::vector<Record> games;  // in the file's order
  std::string error;          // why the file was refused; then no games
  bool ok() const { return error.empty(); }
};
Read read(std::string_view text);

// The positions of a game read back: the opening, then the game after each move.
std::vector<Game> positions(const Record& game);

}  // namespace pellix::checkers::pdn
