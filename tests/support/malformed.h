// Random malformed station answers for robustness tests: records whose fields hold values of
// every kind (wrong types, numeric and non-numeric texts, huge and non-finite numbers, nested
// lists with stray entries), drawn from a fixed seed so a failure can be replayed.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pellix/value.h"

namespace pellix::test {

class Malformed {
 public:
  // `names` are the field names the code under test reads; `words` are texts it compares
  // with (states, modes, kinds), so that records sometimes look almost right.
  Malformed(uint32_t seed, std::vector<std::string> names, std::vector<std::string> words = {})
      : rng_(seed), names_(std::move(names)), words_(std::move(words)) {}

  // A value of any kind.
  Value any(int depth = 0) {
    switch (pick(depth < 2 ? 12 : 9)) {
      case 0:
        return nullptr;
      case 1:
        return pick(2) == 0;
      case 2:
        return number();
      case 3:
        return number();
      case 4:
        return numeric_text();
      case 5:
        return junk_text();
      case 6:
      case 7:
      case 8:
        return word();
      case 9:
        return list(depth + 1);
      case 10:
        return record(depth + 1);
      default:
        return record(depth + 1);
    }
  }

  // A record holding some of the names, each with a value of any kind.
  Value record(int depth = 0) {
    Value r = Value::object();
    // Nested records hold fewer fields, so a record stays small.
    for (const std::string& n : names_)
      if (depth == 0 ? pick(3) != 0 : pick(4) == 0) r[n] = any(depth);
    return r;
  }

  // A list mixing records and stray values.
  Value list(int depth = 0) {
    Value l = Value::array();
    int n = pick(6);
    for (int i = 0; i < n; ++i) l.push_back(pick(3) == 0 ? any(depth + 1) : record(depth + 1));
    return l;
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  Value number() {
    static const double odd[] = {0,
                                 -0.0,
                                 -1,
                                 1,
                                 0.5,
                                 2.9,
                                 -1e300,
                                 1e300,
                                 1e11,
                                 3e11,
                                 1e15,
                                 9.3e18,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::denorm_min()};
    switch (pick(4)) {
      case 0:
        return odd[pick(std::size(odd))];
      case 1:
        return std::numeric_limits<int64_t>::min();
      case 2:
        return std::numeric_limits<uint64_t>::max();
      default:
        return std::uniform_int_distribution<int64_t>(-5, 2000000000)(rng_);
    }
  }

  Value numeric_text() {
    static const char* texts[] = {"12", " 3.5 ", "-7", "1e400", "14074000", "0", "+2", "1e-400"};
    return texts[pick(std::size(texts))];
  }

  Value junk_text() {
    static const char* texts[] = {"",       "NaN", "Infinity", "abc",   "\xff\xfe",
                                  "%s%n%d", " ",   "12abc",    "a,b,,c"};
    return texts[pick(std::size(texts))];
  }

  Value word() {
    if (words_.empty() || pick(4) == 0) return junk_text();
    return words_[pick(static_cast<int>(words_.size()))];
  }

  std::mt19937 rng_;
  std::vector<std::string> names_;
  std::vector<std::string> words_;
};

// Whether a text shows a number that went wrong ("nan", "inf" as printf writes them).
inline bool shows_garbage(const std::string& s) {
  auto token_at = [&](size_t i, size_t len) {
    bool before = i == 0 || !std::isalpha(static_cast<unsigned char>(s[i - 1]));
    bool after = i + len >= s.size() || !std::isalpha(static_cast<unsigned char>(s[i + len]));
    return before && after;
  };
  for (const char* bad : {"nan", "inf"})
    for (size_t i = s.find(bad); i != std::string::npos; i = s.find(bad, i + 1))
      if (token_at(i, 3)) return true;
  return false;
}

}  // namespace pellix::test
