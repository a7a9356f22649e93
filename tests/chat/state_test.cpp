// The persisted state: checked key by key on load; anything of the wrong kind or out of
// range takes its default.
#include <gtest/gtest.h>

#include "state.h"

using pellix::Value;
using pellix::chat::read_state;
using pellix::chat::state_defaults;
using pellix::chat::state_value;

namespace {

// The checked value of one key when the saved record holds `saved` there.
Value checked(const char* key, Value saved) {
  // Start from a whole default record, so the key under test is the one thing that differs from a
  // well-formed save.
  Value rec = state_defaults();
  rec[key] = std::move(saved);
  return state_value(read_state(rec))[key];
}

}  // namespace

TEST(State, EachKeyFallsBackByItself) {
  struct Case {
    const char* key;
    Value saved;
    Value want;
  };
  // Scalars fall back whole: 2 is kept for sort, while 1.5 and the string "2" both give 1. Lists
  // and maps lose just their bad entries, so {"", 5, "qrp"} leaves {"qrp"}. A bare "cq" becomes a
  // list of one, and a muted k1abc comes back in capitals.
  const Case cases[] = {
      {"sort", 3, 1},
      {"sort", 1.5, 1},
      {"sort", 2, 2},
      {"sort", "2", 1},
      {"rooms", Value::array({"", 5, "qrp"}), Value::array({"qrp"})},
      {"rooms", "cq", Value::array({"cq"})},
      {"started", Value::array({"W1AW", nullptr}), Value::array({"W1AW"})},
      {"strip_ratio", 0.2, 0.2},
      {"strip_ratio", "wide", false},
      {"ratio", std::nan(""), 0.34},
      {"ratio", 0.9, 0.9},  // the window holds it to its range when drawn
      {"ratio", true, 0.34},
      {"mute", Value{{"K1ABC", true}, {"W1AW", 1}, {"N2XYZ", false}}, Value{{"K1ABC", true}}},
      {"mute", Value{{"k1abc", true}}, Value{{"K1ABC", true}}},
      {"archived", Value{{"air:@W1AW", 5}, {"air:@K1ABC", "5"}}, Value{{"air:@W1AW", 5.0}}},
      {"ended_seen", Value::array({1, 2}), Value::object()},
      {"open", 7, "air:0CQCQCQ"},
      {"list_hidden", 1, false},
      {"ended_primed", true, true},
  };
  // EXPECT lets the loop run on after a failure, so the key and the saved value are printed to
  // tell the rows apart.
  for (const Case& c : cases)
    EXPECT_EQ(checked(c.key, c.saved), c.want) << c.key << " saved as " << c.saved.dump();
}

TEST(State, TheFilterIsCheckedFieldByField) {
  Value f =
      checked("filter", {{"station", 5}, {"text", "qrz"}, {"range", 0}, {"favs_only", "yes"}});
  // One bad field does not cost the others: range 0 becomes 1 while the text "qrz" stays.
  EXPECT_EQ(f, (Value{{"station", ""}, {"text", "qrz"}, {"range", 1}, {"favs_only", false}}));
  EXPECT_EQ(checked("filter", {{"range", 5}, {"favs_only", true}})["range"], 5);
  EXPECT_EQ(checked("filter", {{"range", 2.5}})["range"], 1);
  EXPECT_EQ(checked("filter", "on")["range"], 1);
}

TEST(State, FavoritesKeepOnlyRecordsWithAText) {
  Value fav = checked("fav", {{"a", {{"text", "hi"}, {"link", "air"}, {"time_ms", 5}}},
                              {"b", {{"text", 3}}},
                              {"c", "hi"}});
  // Entry b goes because its text is a number, and c because it is a bare string instead of a
  // record.
  ASSERT_EQ(fav.size(), 1u);
  EXPECT_EQ(fav["a"]["text"], "hi");
  EXPECT_EQ(fav["a"]["link"], "air");
}

TEST(State, AForeignFileGivesTheDefaults) {
  for (Value saved : {Value("not a record"), Value::array({1, 2}), Value(), Value::object()})
    EXPECT_EQ(state_value(read_state(saved)), state_defaults()) << saved.dump();
  // Spelled out here because the comparison above would still hold if a default changed on both
  // sides.
  Value defaults = state_defaults();
  EXPECT_EQ(defaults["rooms"], Value::array({"cq"}));
  EXPECT_EQ(defaults["open"], "air:0CQCQCQ");
  EXPECT_EQ(defaults["strip_ratio"], false);
  EXPECT_EQ(defaults["filter"]["range"], 1);
}
