/*
 * Reads loosely typed JSON values, giving null, nothing or a default where a field is missing or
 * has the wrong type. field does the lookup, the as_ functions convert one value or return
 * nothing, and number, whole and text put the caller's default in that place. Numbers written as
 * text count for as_number and as_whole but not for as_real or as_integer. parse checks the
 * nesting with nested_within before the text reaches the JSON parser.
 */
#include "pellix/value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace pellix {

const Value& field(const Value& v, std::string_view name) {
  // One null is shared by all misses, so a reference can be returned; a hit points into v and
  // lasts no longer than v does.
  static const Value none;
  if (!v.is_object()) return none;
  auto it = v.find(name);
  return it == v.end() ? none : *it;
}

static std::optional<double> number_from_text(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  // from_chars takes a minus sign but not a plus: a plus is taken once, never before a minus.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  // The whole text must be used up, so "12 km" is refused, and so is "inf", which from_chars
  // itself accepts.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<double> as_number(const Value& v) {
  if (v.is_number()) {
    double d = v.get<double>();
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  if (v.is_string()) return number_from_text(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> as_real(const Value& v) {
  if (!v.is_number()) return std::nullopt;
  return as_number(v);
}

double number(const Value& rec, std::string_view name, double dflt) {
  return as_number(field(rec, name)).value_or(dflt);
}

std::optional<int64_t> as_integer(const Value& v) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      auto u = v.get<uint64_t>();
      // Values above 2^63 - 1 are refused here, as the cast would turn them negative.
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
      return static_cast<int64_t>(u);
    }
    return v.get<int64_t>();
  }
  return std::nullopt;
}

std::optional<int64_t> as_whole(const Value& v) {
  // Integers go first because a double holds whole numbers exactly just up to 2^53. An unsigned
  // value too big for int64_t falls through and comes out as the maximum.
  if (auto i = as_integer(v)) return i;
  auto d = as_number(v);
  if (!d) return std::nullopt;
  double t = std::trunc(*d);
  constexpr double kLimit = 9223372036854775808.0;  // 2^63, exact as a double
  // Converting an out-of-range double to int64_t is undefined, so both ends are caught before the
  // cast.
  if (t >= kLimit) return std::numeric_limits<int64_t>::max();
  if (t <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(t);
}

int64_t whole(const Value& rec, std::string_view name, int64_t dflt) {
  return as_whole(field(rec, name)).value_or(dflt);
}

std::optional<std::string> as_text(const Value& v) {
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

std::string text(const Value& rec, std::string_view name, std::string_view dflt) {
  const Value& f = field(rec, name);
  if (f.is_string()) return f.get<std::string>();
  return std::string(dflt);
}

bool flag(const Value& rec, std::string_view name) { return is_true(field(rec, name)); }

bool is_record(const Value& v) { return v.is_object(); }

Value record(const Value& rec, std::string_view name) {
  const Value& f = field(rec, name);
  return f.is_object() ? f : Value::object();
}

std::vector<Value> records(const Value& list) {
  std::vector<Value> out;
  if (!list.is_array()) return out;
  for (const Value& e : list)
    if (e.is_object()) out.push_back(e);
  return out;
}

std::vector<Value> records(const Value& rec, std::string_view name) {
  return records(field(rec, name));
}

std::string dump(const Value& v, int indent) {
  // The replace handler puts U+FFFD in place of broken UTF-8, where the default one would throw.
  return v.dump(indent, ' ', false, Value::error_handler_t::replace);
}

// Counts brackets outside texts. For text the parser takes this is exactly its nesting;
// for anything else the parser refuses it anyway.
static bool nested_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_text = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_text) {
      // Skipping the escaped character keeps \" from ending the text.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_text = false;
    } else if (c == '"') {
      in_text = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::optional<Value> parse(std::string_view text, std::string* why) {
  if (!nested_within(text, kMaxDepth)) {
    if (why) *why = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return std::nullopt;
  }
  // The final false turns exceptions off, so bad input yields a discarded value instead.
  Value v = Value::parse(text.begin(), text.end(), nullptr, false);
  if (v.is_discarded()) {
    if (why) *why = "not JSON";
    return std::nullopt;
  }
  return v;
}

}  // namespace pellix
