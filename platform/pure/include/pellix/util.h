// Small pure helpers shared by every applet: times and sizes in words, checksums,
// sorting, trimming, base64.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/value.h"

namespace pellix::util {

// How long ago `ms` was, seen at `now_ms`: "just now", "5 minutes ago", "an hour ago",
// "3 hours ago", "2 days ago". A time in the future reads "just now".
std::string ago(int64_t ms, int64_t now_ms);

// The time of day of `ms` on this computer's clock: "14:05", or "14:05:09" with seconds.
// A time of another day than `now_ms` also gets its date: "2026-12-21 14:05".
// Without now_ms only the time of day is given.
std::string clock(int64_t ms, bool seconds = false, std::optional<int64_t> now_ms = std::nullopt);

// The proleptic Gregorian date of a day counted from 1970-01-01 (negative before it).
struct CivilDate {
  int64_t year;
  int month;    // 1..12
  int day;      // 1..31
  int weekday;  // 0 Monday
};
CivilDate civil_date(int64_t days);

// A size in words: "1 byte", "512 bytes", "1.5 kB", "12 MB" (units of 1000).
std::string bytes(double n);

uint32_t crc32(std::string_view text);
// Lower-case hex of the SHA-256 digest.
std::string sha256(std::string_view text);

// The records of `list` sorted by the number in `field`, highest first; records whose field
// does not read as a number go last; the sort is stable.
std::vector<Value> sort_by(const std::vector<Value>& list, std::string_view field);

// White space off both ends.
std::string trim(std::string_view s);

// Decodes base64 (standard alphabet, padding optional, white space ignored); none when the
// text holds any other character or a bad length.
std::optional<std::string> unbase64(std::string_view s);
std::string base64(std::string_view bytes);

// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Lower and upper case of ASCII letters; other bytes unchanged.
std::string lower(std::string_view s);
std::string upper(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
bool starts_with(std::string_view s, std::string_view prefix);

// Cuts a UTF-8 text to at most max_bytes without splitting a character.
std::string cut_utf8(std::string_view s, size_t max_bytes);
// The length of the valid UTF-8 character at s[i], or 0 when none starts there.
size_t utf8_length(std::string_view s, size_t i);
// Whether the bytes are valid UTF-8.
bool valid_utf8(std::string_view s);

}  // namespace pellix::util
