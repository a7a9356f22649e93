// Numbers, durations, coding rates and battery words as every page writes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pellix/value.h"

namespace pellix::meshcore {

// A number of a record, none when absent or not a number.
std::optional<double> maybe(const pellix::Value& rec, std::string_view name);

// The shortest general form ("%g").
std::string general(double v);
// A count or reading: "-" when absent, whole numbers in full, others in "%g".
std::string num(std::optional<double> v);

// "12 s", "3 min 4 s", "2 h 5 min", "1 d 3 h 0 min"; "-" when absent or negative.
std::string duration(std::optional<double> secs);
// "4/5"; "-" when absent.
std::string coding_rate(std::optional<double> cr);
// "3900 mV, about 67 % (...)"; "unknown" when absent or not above 0.
std::string battery_words(std::optional<double> mv);
// How full the battery looks, 0 to 1.
double battery_fraction(double mv);

// A typed number: the whole text reads as one, else none.
std::optional<double> typed_number(std::string_view text);
bool has_control(std::string_view text);
// The first letter in upper case.
std::string upper_first(std::string_view text);

}  // namespace pellix::meshcore
