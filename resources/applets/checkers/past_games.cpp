/*
 * Names and numbers the kept game files, words their rows for the list, and walks a replay through
 * positions computed beforehand. A number read from a file name orders the list and leads back to
 * the same name. Stepping only moves an index, so going back needs no move to be undone.
 */
#include "past_games.h"

#include <algorithm>

#include "pellix/util.h"

namespace pellix::checkers {

std::string game_file(int number) { return pellix::util::format("game-%04d.pdn", number); }

std::vector<int> kept_numbers(const std::vector<std::string>& names) {
  std::vector<int> out;
  for (const std::string& name : names) {
    // The 13 characters are 5 for "game-", 4 digits and 4 for ".pdn", so "game-12.pdn" is passed
    // over.
    if (name.size() != 13 || name.compare(0, 5, "game-") != 0 || name.compare(9, 4, ".pdn") != 0)
      continue;
    int n = 0;
    bool digits = true;
    for (size_t i = 5; i < 9; ++i) {
      if (name[i] < '0' || name[i] > '9') digits = false;
      n = n * 10 + (name[i] - '0');
    }
    // The value counts only if all four characters were digits; 0000 is left out because 0 stands
    // for no free number.
    if (digits && n >= 1) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The numbers must come in ascending order, as kept_numbers gives them. With 1, 2 and 4 kept, n
// rises to 3, and 4 ends the search, so 3 is returned.
int free_number(const std::vector<int>& kept) {
  int n = 1;
  for (int k : kept) {
    if (k > n) break;
    if (k == n) ++n;
  }
  return n <= kMaxKept ? n : 0;
}

std::string result_words(const std::string& result) {
  if (result == pdn::kResultBlack) return "Black won";
  if (result == pdn::kResultWhite) return "White won";
  if (result == pdn::kResultDraw) return "Drawn";
  return "Not finished";
}

std::vector<std::string> list_row(const PastGame& game) {
  if (!game.record) return {"?", game_file(game.number), "not read"};  // why: on a click
  const pdn::Record& r = *game.record;
  auto or_unknown = [](const std::string& s) { return s.empty() ? std::string("?") : s; };
  return {or_unknown(r.date), or_unknown(r.black) + " - " + or_unknown(r.white),
          result_words(r.result)};
}

std::vector<PastGame> newest_first(std::vector<PastGame> games) {
  std::sort(games.begin(), games.end(),
            [](const PastGame& a, const PastGame& b) { return a.number > b.number; });
  return games;
}

Replay replay_of(const pdn::Record& record) {
  Replay r;
  r.record = record;
  r.positions = pdn::positions(record);
  return r;
}

void step(Replay& replay, Step s) {
  size_t last = replay.positions.empty() ? 0 : replay.positions.size() - 1;
  switch (s) {
    case Step::first:
      replay.at = 0;
      break;
    case Step::back:
      replay.at = replay.at > 0 ? std::min(replay.at, last) - 1 : 0;
      break;
    case Step::forward:
      // At the last position this stays where it is.
      replay.at = std::min(replay.at + 1, last);
      break;
    case Step::last:
      replay.at = last;
      break;
  }
}

std::string replay_line(const Replay& replay) {
  size_t n = replay.positions.empty() ? 0 : replay.positions.size() - 1;
  if (replay.at == 0 || replay.at > n) return pellix::util::format("The opening (%zu moves)", n);
  // Position 0 is the opening, so position 3 shows the board after moves[2]. Black moves first,
  // which makes odd positions Black's.
  const std::string& move = replay.record.moves[replay.at - 1];
  const char* side = replay.at % 2 == 1 ? "Black" : "White";
  return pellix::util::format("Move %zu of %zu: %s (%s)", replay.at, n, move.c_str(), side);
}

}  // namespace pellix::checkers
