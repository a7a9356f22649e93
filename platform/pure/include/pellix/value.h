// Dynamic values at the edges: station records, persisted state, handed-over values.
// Read them only through these readers: absent, null and the wrong kind are all "absent".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellix {

using Value = nlohmann::json;

// The field of a record, or a null value when v is not a record or has no such field.
const Value& field(const Value& v, std::string_view name);

// A finite number from a number, or from a text that reads wholly as one (" 12.5" is
// taken, "12abc" and "nan" are not).
std::optional<double> as_number(const Value& v);
double number(const Value& rec, std::string_view name, double dflt = 0);
// A finite number of number type only: for the fields where a text is not a number even
// when it reads as one (a dial frequency, a time the station stamped).
std::optional<double> as_real(const Value& v);

// A whole number of integer type only: 2 is taken, 2.0 and "2" are not.
std::optional<int64_t> as_integer(const Value& v);
// A whole number read as a number (any kind as_number takes), truncated towards zero,
// clamped to the int64 range.
std::optional<int64_t> as_whole(const Value& v);
int64_t whole(const Value& rec, std::string_view name, int64_t dflt = 0);

std::optional<std::string> as_text(const Value& v);
std::string text(const Value& rec, std::string_view name, std::string_view dflt = "");

// Exactly true.
bool flag(const Value& rec, std::string_view name);
inline bool is_true(const Value& v) { return v.is_boolean() && v.get<bool>(); }

bool is_record(const Value& v);
// The record, or an empty record.
Value record(const Value& rec, std::string_view name);
// The entries of a list that are records; anything else gives an empty list.
std::vector<Value> records(const Value& list);
std::vector<Value> records(const Value& rec, std::string_view name);

// JSON text that never throws: invalid UTF-8 is replaced.
std::string dump(const Value& v, int indent = -1);
// Lists and records nested deeper than this are refused by `parse`, so no tree that deep
// is ever built: copying, comparing, writing out and freeing a tree recurse.
constexpr int kMaxDepth = 64;
// Parses JSON text; none on any error, and then `why` (when given) says what was wrong.
std::optional<Value> parse(std::string_view text, std::string* why = nullptr);

}  // namespace pellix
