/*
 * Reads PDN text into records and writes a record back as PDN. The reader goes through the text
 * once, sending each piece to a tag, variation or token handler, and plays every move on a board
 * of its own, so a record it returns holds only legal moves from the opening. A game is closed by
 * its result, by a tag that follows moves, or by the end of the text. The first failure discards
 * the whole file, including games already read.
 */
#include "pdn.h"

#include <cctype>

#include "pellix/util.h"

namespace pellix::checkers::pdn {

namespace {

// Quotes and backslashes get a backslash in front, which read_tag takes off again. Control
// characters are dropped, since a newline inside the value would make the tag unreadable.
std::string quoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20) continue;  // a tag is one line
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void tag(std::string& out, std::string_view name, std::string_view value) {
  out += "[" + std::string(name) + " " + quoted(value) + "]\n";
}

bool is_result(std::string_view t) {
  return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*" || t == "2-0" || t == "0-2" ||
         t == "1-1" || t == "0-0";
}

// International scoring (2 for a win) as the English form.
std::string english_result(std::string_view t) {
  if (t == "2-0") return kResultBlack;
  if (t == "0-2") return kResultWhite;
  if (t == "1-1") return kResultDraw;
  if (t == "0-0") return kResultOpen;
  // The English forms and "*" pass through unchanged.
  return std::string(t);
}

// Reads one file, game after game, refusing at the first thing it cannot take.
class Reader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit Reader(std::string_view text) : s_(text) {}

  Read run() {
    Read r;
    // This comes before any game is begun, so the message carries no game number.
    if (s_.size() > kMaxText) return refuse("the file is larger than 1 MB");
    while (true) {
      if (!skip_space()) return refuse_with(r);
      if (at_ == s_.size()) break;
      char c = s_[at_];
      // Whatever does not open a tag or a variation is a token, so a stray ")" ends up refused as
      // an unreadable move.
      bool ok = c == '[' ? read_tag() : c == '(' ? skip_variation() : read_token();
      if (!ok) return refuse_with(r);
    }
    // Text that stops without a result still yields its last game. After a result open_ is false,
    // so trailing space adds no empty game.
    if (open_ && !finish()) return refuse_with(r);
    r.games = std::move(games_);
    return r;
  }

 private:
  Read refuse(std::string why) {
    Read r;
    r.error = std::move(why);
    return r;
  }
  Read refuse_with(Read&) { return refuse(error_); }

  bool fail(std::string why) {
    // games_ holds the finished games, so the one being read is the next: with 2 finished, the
    // message says "game 3".
    error_ = "game " + std::to_string(games_.size() + 1) + ": " + why;
    return false;
  }

  // Spaces, ";" comments to the end of the line and "{...}" comments.
  bool skip_space() {
    while (at_ < s_.size()) {
      char c = s_[at_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++at_;
      } else if (c == ';') {
        while (at_ < s_.size() && s_[at_] != '\n') ++at_;
      } else if (c == '{') {
        size_t end = s_.find('}', at_);
        if (end == std::string_view::npos) return fail("a comment \"{\" is never closed");
        at_ = end + 1;
      } else {
        return true;
      }
    }
    return true;
  }

  // A variation is another line of play: it is passed over, nested at most 16 deep.
  bool skip_variation() {
    // The cursor is still on the opening "(", so the first pass makes the depth 1 and the matching
    // ")" brings it back to 0.
    int depth = 0;
    while (at_ < s_.size()) {
      char c = s_[at_++];
      // Comments are skipped whole, so a bracket inside one does not change the depth.
      if (c == '{') {
        size_t end = s_.find('}', at_);
        if (end == std::string_view::npos) return fail("a comment \"{\" is never closed");
        at_ = end + 1;
      } else if (c == '(') {
        if (++depth > 16) return fail("variations are nested more than 16 deep");
      } else if (c == ')') {
        if (--depth == 0) return true;
      }
    }
    return fail("a variation \"(\" is never closed");
  }

  bool read_tag() {
    // A tag after moves starts the next game, so the current one is closed first. Tags in a row
    // without moves belong to the same game.
    if (open_ && !current_.moves.empty() && !finish()) return false;
    open_ = true;
    ++at_;  // '['
    size_t start = at_;
    while (at_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_'))
      ++at_;
    std::string name(s_.substr(start, at_ - start));
    if (name.empty() || name.size() > 64) return fail("a tag has no proper name");
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t')) ++at_;
    if (at_ == s_.size() || s_[at_] != '"') return fail("the tag " + name + " has no quoted value");
    ++at_;
    std::string value;
    while (true) {
      // A value may not run over the end of its line, so a missing quote is reported at this tag
      // and does not swallow the moves below.
      if (at_ == s_.size() || s_[at_] == '\n') return fail("the tag " + name + " is not closed");
      char c = s_[at_++];
      if (c == '"') break;
      // The character after a backslash is taken as it stands, so an escaped quote does not end
      // the value.
      if (c == '\\' && at_ < s_.size()) c = s_[at_++];
      value += c;
      if (value.size() > kMaxTagText) return fail("the tag " + name + " is too long");
    }
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t')) ++at_;
    if (at_ == s_.size() || s_[at_] != ']') return fail("the tag " + name + " is not closed");
    ++at_;
    return take_tag(name, value);
  }

  bool take_tag(const std::string& name, const std::string& value) {
    if (++tags_ > kMaxTags) return fail("more than 32 tags");
    if (name == "Event") {
      current_.event = value;
    } else if (name == "Date") {
      current_.date = value;
    } else if (name == "Black") {
      current_.black = value;
    } else if (name == "White") {
      current_.white = value;
    } else if (name == "Result") {
      // An unknown result is passed over without an error, and the record keeps the result it had.
      if (is_result(value)) current_.result = english_result(value);
    } else if (name == "GameType") {
      // "21" or "21,..." (with board details): English draughts. Others use other rules.
      if (value.substr(0, value.find(',')) != "21")
        return fail("its GameType " + value + " is not English draughts (21)");
    } else if (name == "FEN" || name == "SetUp") {
      return fail("it starts from a set position, which only games from the opening can");
    } else {
      // Other tags are kept in the order read, and write puts them after the ones it names itself.
      current_.other.push_back({name, value});
    }
    return true;
  }

  bool read_token() {
    size_t start = at_;
    while (at_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[at_])) &&
           s_[at_] != '{' && s_[at_] != '(' && s_[at_] != '[' && s_[at_] != ';')
      ++at_;
    // At least one character is taken, because run sends spaces, comments, tags and variations
    // elsewhere; t[0] below relies on that.
    std::string_view t = s_.substr(start, at_ - start);
    if (t.size() > 80) return fail("a word of more than 80 characters");
    // Set before the result is looked at, so moves without any tags also count as a game.
    open_ = true;
    if (is_result(t)) {
      current_.result = english_result(t);
      // The result in the move text replaces the one from the tag and ends the game at once;
      // whatever follows belongs to the next.
      return finish();
    }
    if (t[0] == '$') return true;  // an annotation's number
    // A move number: "12." or "12..." (White's move after a comment).
    size_t digits = 0;
    while (digits < t.size() && std::isdigit(static_cast<unsigned char>(t[digits]))) ++digits;
    if (digits > 0 && digits < t.size() && t.find_first_not_of('.', digits) == std::string::npos)
      return digits <= 5 || fail("the move number " + std::string(t) + " is too large");
    // A move, maybe with a judgement ("!", "?") after it.
    while (!t.empty() && (t.back() == '!' || t.back() == '?')) t.remove_suffix(1);
    return play(t);
  }

  bool play(std::string_view t) {
    // The empty case arises from a lone "!" or "?", whose only characters were stripped as a
    // judgement.
    if (t.empty() || t.find_first_not_of("0123456789x-") != std::string_view::npos)
      return fail("cannot read \"" + std::string(t) + "\"");
    if (game_.over) return fail("a move " + std::string(t) + " after the game was over");
    if (current_.moves.size() == kMaxMoves) return fail("more than 1000 moves");
    auto m = parse(game_.board, game_.to_move, t);
    if (!m) {
      return fail("move " + std::to_string(current_.moves.size() + 1) + ", " + std::string(t) +
                  ", is not a legal move for " + side_name(game_.to_move));
    }
    // The full name is needed, since the member function play hides the free one.
    pellix::checkers::play(game_, *m);
    // The move is stored in the rules' own notation and not as the file spelled it, so later
    // readers see one form.
    current_.moves.push_back(notation(*m));
    return true;
  }

  // Checks the result against the board, stores the record and clears the state for the next game.
  // A game Black won on the board may say so or stay open, but not claim a draw or a White win. A
  // game not over on the board may carry any result, as when a player resigns.
  bool finish() {
    // A game that ended on the board must say so the same way.
    if (game_.over && current_.result != kResultOpen && current_.result != result_of(game_))
      return fail("its result " + current_.result + " does not fit the moves");
    if (games_.size() == kMaxGames) return fail("the file holds more than 2000 games");
    games_.push_back(std::move(current_));
    // The record was moved from, so it is replaced by a new one before anything is added to it.
    current_ = Record{};
    game_ = Game{};
    tags_ = 0;
    open_ = false;
    return true;
  }

  std::string_view s_;
  size_t at_ = 0;
  std::string error_;
  std::vector<Record> games_;
  Record current_;
  Game game_;
  size_t tags_ = 0;
  bool open_ = false;  // something of the current game has been read
};

}  // namespace

// Knows only what the board shows, so it never gives a draw.
std::string result_of(const Game& game) {
  if (!game.over) return kResultOpen;
  return *game.over == Side::black ? kResultBlack : kResultWhite;
}

std::string date_of_day(int64_t days) {
  pellix::util::CivilDate d = pellix::util::civil_date(days);
  return pellix::util::format("%04lld.%02d.%02d", static_cast<long long>(d.year), d.month, d.day);
}

// Writes the tags, a blank line, and then the moves wrapped into lines, with the result as the
// last word.
std::string write(const Record& game) {
  std::string out;
  tag(out, "Event", game.event);
  tag(out, "Date", game.date);
  tag(out, "Black", game.black);
  tag(out, "White", game.white);
  tag(out, "Result", game.result);
  tag(out, "GameType", "21");
  for (const Tag& t : game.other) tag(out, t.name, t.value);
  out += "\n";
  std::string line;
  auto word = [&](const std::string& w) {
    // The 1 is the space before the word. A line of 74 characters takes "8-11" to reach 79, while
    // one of 75 is written out first.
    if (!line.empty() && line.size() + 1 + w.size() > 79) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + w;
  };
  // A move number stays on the line of the move it numbers.
  for (size_t i = 0; i < game.moves.size(); ++i)
    word(i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " + game.moves[i] : game.moves[i]);
  // Reading the text back, this word closes the game, so it is written even when the game is open.
  word(game.result);
  return out + line + "\n\n";
}

Read read(std::string_view text) { return Reader(text).run(); }

// Gives the opening and then one position for each move, so 40 legal moves make 41 entries. At a
// move that cannot be played the list ends early, and it is never empty.
std::vector<Game> positions(const Record& game) {
  std::vector<Game> out{Game{}};
  for (const auto& text : game.moves) {
    // Each position is a full copy, so the ones already stored stay unchanged.
    Game next = out.back();
    auto m = parse(next.board, next.to_move, text);
    if (!m || next.over) break;
    play(next, *m);
    out.push_back(std::move(next));
  }
  return out;
}

}  // namespace pellix::checkers::pdn
