// Small text helpers shared by the files of the threads module (not part of its interface).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "pellix/value.h"

namespace pellix::chat::threads::detail {

inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool is_control(char c) {
  auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

// The first of the fields that holds a text.
std::optional<std::string> first_text(const Value& row,
                                      std::initializer_list<std::string_view> names);

// Every white space byte removed.
std::string without_space(std::string_view s);
// White space off both ends.
std::string_view trimmed(std::string_view s);

// The first "%d" replaced by n, the first "%s" by s.
std::string fill(std::string_view fmt, std::string_view d, std::string_view s = {});

// A whole number of milliseconds in decimal, or the shortest exact form of any other number.
std::string decimal(double v);

// Number of UTF-8 characters (bytes that do not continue a character).
size_t char_count(std::string_view s);

}  // namespace pellix::chat::threads::detail
