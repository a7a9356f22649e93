/*
 * Carries the applet's state across a reload and holds small rules the pages share. handover()
 * writes a record and take_handover() reads it back field by field, so one bad field does not
 * spoil the rest. The scene's angle, the file text and its status are not in the record. A new
 * field has to be added to both functions under the same name.
 */
#include "held.h"

#include <cmath>
#include <limits>
#include <optional>

#include "pellix/util.h"

namespace pellix::toolbox {

using pellix::Value;

const std::vector<std::string>& tab_names() {
  static const std::vector<std::string> names{"Widgets", "Drawing", "3D",
                                              "Station", "Files",   "Messenger"};
  return names;
}

const std::vector<std::string>& choice_names() {
  static const std::vector<std::string> names{"Simplex", "Repeater", "Net"};
  return names;
}

namespace {

// A number of a number type only: a numeric text is not a number here.
std::optional<double> plain_number(const Value& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<int> integer_in(const Value& v, int lo, int hi) {
  auto i = pellix::as_integer(v);
  // The bounds are checked before the cast to int, so a large value is refused and not cut down to
  // fit.
  if (!i || *i < lo || *i > hi) return std::nullopt;
  return static_cast<int>(*i);
}

std::vector<Dot> dots_from(const Value& list) {
  std::vector<Dot> out;
  for (const Value& entry : pellix::records(list)) {
    auto x = plain_number(pellix::field(entry, "x"));
    auto y = plain_number(pellix::field(entry, "y"));
    // A dot lacking either coordinate is dropped whole. Going through add_dot() holds a saved list
    // to the same limit as clicks.
    if (x && y) add_dot(out, {*x, *y});
  }
  return out;
}

}  // namespace

Value handover(const Held& held) {
  Value dots = Value::array();
  for (const Dot& d : held.dots) dots.push_back({{"x", d.x}, {"y", d.y}});
  return {{"tab", held.tab},     {"name", held.name},     {"shout", held.shout},
          {"level", held.level}, {"choice", held.choice}, {"notes", held.notes},
          {"runs", held.runs},   {"dots", dots}};
}

void take_handover(Held& held, const Value& saved) {
  // With nothing saved the held values stay as they are, and the run count does not grow.
  if (saved.is_null()) return;
  auto get = [&](const char* name) -> const Value& { return pellix::field(saved, name); };
  if (auto tab = integer_in(get("tab"), 1, kTabs)) held.tab = *tab;
  if (const Value& name = get("name"); name.is_string()) held.name = name.get<std::string>();
  if (const Value& notes = get("notes"); notes.is_string()) held.notes = notes.get<std::string>();
  // Unlike the fields around it, a missing shout does not keep the held value: it turns it off.
  held.shout = pellix::is_true(get("shout"));
  // Out of range is ignored, not clamped: a saved 1.2 leaves the held level alone.
  if (auto level = plain_number(get("level")); level && *level >= 0 && *level <= 1)
    held.level = *level;
  if (auto choice = integer_in(get("choice"), 1, kChoices)) held.choice = *choice;
  // An empty list clears the dots, while a missing one keeps them.
  if (get("dots").is_array()) held.dots = dots_from(get("dots"));
  // A count below 0 cannot be one: it counts as none, like a missing one.
  int64_t runs = pellix::as_integer(get("runs")).value_or(0);
  if (runs < 0) runs = 0;
  // Each take-over counts one more run, so a saved 4 becomes 5. The largest value stays put, since
  // adding to it would overflow.
  held.runs = runs < std::numeric_limits<int64_t>::max() ? runs + 1 : runs;
}

int percent(double level) {
  // The slack keeps a level typed as 0.285 at 29: its double is a hair below 0.285.
  return static_cast<int>(std::floor(level * 100 + 0.5 + 1e-9));
}

std::string percent_text(double level) { return pellix::util::format("%d %%", percent(level)); }

void add_dot(std::vector<Dot>& dots, Dot dot) {
  dots.push_back(dot);
  // The oldest dots go first, leaving the newest kMaxDots in the order they were added.
  if (dots.size() > kMaxDots) dots.erase(dots.begin(), dots.end() - kMaxDots);
}

std::string greeting(const std::string& name, bool shout) {
  return "Hello, " + name + (shout ? "!" : ".");
}

int64_t runs_shown(int64_t runs) {
  // The held count starts one below the number shown; the largest value is shown as it is, to
  // avoid overflow.
  return runs < std::numeric_limits<int64_t>::max() ? runs + 1 : runs;
}

}  // namespace pellix::toolbox
