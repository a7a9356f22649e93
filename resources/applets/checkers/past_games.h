// The games kept in the applet's folder, one PDN file each, and the replay of one of them:
// which file a game goes to, how a game is listed, and stepping through its positions.
// One file a game: each is written once and never again, so saving a game cannot harm the
// ones before it, a damaged file costs only its own game, and any draughts program opens
// each file as it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pdn.h"

namespace pellix::checkers {

inline constexpr int kMaxKept = 9999;  // game-0001.pdn to game-9999.pdn

// "game-0001.pdn" for 1.
std::string game_file(int number);
// The numbers of the kept games among a folder's names, lowest first.
std::vector<int> kept_numbers(const std::vector<std::string>& names);
// The lowest number no kept game has, or 0 when all are taken.
int free_number(const std::vector<int>& kept);

// A kept game as the list shows it, or why its file was refused.
struct PastGame {
  int number = 0;
  std::optional<pdn::Record> record;  // none when refused
  std::string error;
};

// "Black won", "White won", "Drawn" or "Not finished".
std::string result_words(const std::string& result);
// The list's columns: date, the two callsigns ("G4ABC - N0CKRS", Black first), result; for
// a refused file "?", its name and "not read".
std::vector<std::string> list_row(const PastGame& game);
// Newest first: the highest numbers, which were written last.
std::vector<PastGame> newest_first(std::vector<PastGame> games);

// A game replayed on the board, move by move.
struct Replay {
  pdn::Record record;
  std::vector<Game> positions;  // the opening, then after each move
  size_t at = 0;                // the position shown
};
enum class Step { first, back, forward, last };

Replay replay_of(const pdn::Record& record);
void step(Replay& replay, Step s);
// "Move 3 of 40: 8-11 (Black)", or "The opening (40 moves)" before the first.
std::string replay_line(const Replay& replay);

}  // namespace pellix::checkers
