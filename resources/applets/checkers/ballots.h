// The three-move openings of English draughts: a game may begin from one drawn at random,
// its first three moves (Black, White, Black) made for the players, as match play does to
// keep games from running down the same few lines.
//
// The list is derived here rather than copied: every position three moves from the
// opening (302 move orders give 216 positions; the first order found names each), less
// the 42 in which the side to move wins a man by force within a short search. That leaves
// 174. The deck used in match play bars a further 18 of these by published analysis, which
// cannot be derived from the rules alone, so they stay in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "game.h"

namespace pellix::checkers {

// Each opening as its three moves in notation: "11-15 23-19 8-11".
const std::vector<std::string_view>& ballots();

// The game after the ballot at `index` (taken modulo the list's length): three moves in,
// White to move.
Game ballot_game(size_t index);

}  // namespace pellix::checkers
