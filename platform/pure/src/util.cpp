/*
 * Gathers small helpers for showing times and sizes, hashing, base64, ASCII case and UTF-8. format
 * sits under the time and size texts, and utf8_length under valid_utf8. Case conversion works on
 * ASCII letters alone, so other bytes pass unchanged and the locale plays no part in it. Functions
 * that can refuse their input say so in the result: unbase64 returns nothing, utf8_length returns
 * 0.
 */
#include "pellix/util.h"

#include <nettle/sha2.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace pellix::util {

std::string ago(int64_t ms, int64_t now_ms) {
  // A time in the future clamps to 0 and reads "just now".
  int64_t s = std::clamp<int64_t>((now_ms - ms) / 1000, 0, 1000000000000);
  if (s < 90) return "just now";
  int64_t m = (s + 30) / 60;
  if (m < 60) return format("%lld minutes ago", static_cast<long long>(m));
  // Minutes are rounded before the test above, so 3570 s is already 60 minutes and lands here as
  // (3570 + 1800) / 3600 = 1, "an hour ago". From 172800 s on, days are counted.
  if (s < 2 * 86400) {
    int64_t h = (s + 1800) / 3600;
    if (h == 1) return "an hour ago";
    return format("%lld hours ago", static_cast<long long>(h));
  }
  return format("%lld days ago", static_cast<long long>((s + 43200) / 86400));
}

static std::tm local_tm(int64_t ms) {
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string clock(int64_t ms, bool seconds, std::optional<int64_t> now_ms) {
  if (ms < 0) ms = 0;
  std::tm tm = local_tm(ms);
  std::string day;
  if (now_ms) {
    std::tm now = local_tm(*now_ms);
    // The date is added when the two times fall on different local days; the day of the year alone
    // would also match across years.
    if (now.tm_year != tm.tm_year || now.tm_yday != tm.tm_yday)
      day = format("%04d-%02d-%02d ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  }
  if (seconds) return day + format("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return day + format("%02d:%02d", tm.tm_hour, tm.tm_min);
}

// Howard Hinnant's days-to-civil algorithm.
CivilDate civil_date(int64_t days) {
  // Moves day 0 to 1 March of year 0, so a leap day falls at the end of the counted year. For days
  // = 0: era 4, doe 135080, yoe 369, doy 306 and mp 10, which gives 1 January, and y = 369 + 1600
  // + 1 = 1970.
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int64_t y = yoe + era * 400 + (m <= 2);
  // 0 is Monday, as day 0 gives 3. The + 7 keeps days before 1970 from yielding a negative
  // remainder.
  int wd = static_cast<int>(((days + 3) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  return {y, m, d, wd};
}

std::string bytes(double n) {
  if (!std::isfinite(n) || n < 0) n = 0;
  if (n < 2) return std::floor(n) == 1 ? "1 byte" : "0 bytes";
  if (n < 1000) return format("%.0f bytes", std::floor(n));
  const char* units[] = {"kB", "MB", "GB", "TB"};
  double v = n / 1000;
  int u = 0;
  while (v >= 1000 && u < 3) {
    v /= 1000;
    ++u;
  }
  // Floors rather than rounds, so 1999 shows as 1.9 kB and 999999 as 999 kB, never 1000 kB.
  if (v < 10) return format("%.1f %s", std::floor(v * 10) / 10, units[u]);
  return format("%.0f %s", std::floor(v), units[u]);
}

uint32_t crc32(std::string_view text) {
  uLong c = ::crc32(0L, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    // zlib takes the length as a uInt, which a size_t may overflow, so long text goes in pieces of
    // at most 1 GiB.
    uInt chunk = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
    c = ::crc32(c, p, chunk);
    p += chunk;
    left -= chunk;
  }
  return static_cast<uint32_t>(c);
}

std::string sha256(std::string_view text) {
  // nettle rather than OpenSSL's EVP, whose first use loads its providers: some 2.5 MB
  // resident for hashing a few names.
  unsigned char digest[SHA256_DIGEST_SIZE];
  unsigned int len = SHA256_DIGEST_SIZE;
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  sha256_digest(&ctx, sizeof digest, digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::vector<Value> sort_by(const std::vector<Value>& list, std::string_view field_name) {
  std::vector<Value> out = list;
  std::stable_sort(out.begin(), out.end(), [&](const Value& a, const Value& b) {
    auto x = as_number(field(a, field_name));
    auto y = as_number(field(b, field_name));
    // Larger numbers come first; elements without a number go last, and stable_sort keeps their
    // order, as it does for ties.
    if (x && y) return *x > *y;
    return x.has_value() && !y.has_value();
  });
  return out;
}

std::string trim(std::string_view s) {
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

static int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::optional<std::string> unbase64(std::string_view s) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0, count = 0, pad = 0;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (c == '=') {
      ++pad;
      ++count;
      continue;
    }
    if (pad > 0) return std::nullopt;  // data after padding
    int v = b64_value(c);
    if (v < 0) return std::nullopt;
    // acc is never cleared: older bits shift out at the top, and the mask below picks the 8 wanted
    // ones.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    ++count;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  if (pad > 2) return std::nullopt;
  // Padding may be left out, but if present it must complete a group of four: "TWE=" and "TWE"
  // both give "Ma", while "TW=" is refused.
  if (pad > 0 && count % 4 != 0) return std::nullopt;
  if ((count - pad) % 4 == 1) return std::nullopt;  // 6 bits cannot end a byte
  return out;
}

std::string base64(std::string_view in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += abc[(v >> 6) & 63];
    out += abc[v & 63];
  }
  if (i + 1 == in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    // For "Ma" v is 0x4D6100, whose top three groups of six bits are 19, 22 and 4: "TWE", then the
    // pad.
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += abc[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The first vsnprintf uses up its va_list, so measuring works on a copy and args stays fresh for
  // the real write.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // One byte more for the terminating zero that vsnprintf writes; it is cut off again below.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not a valid one.
size_t utf8_length(std::string_view s, size_t i) {
  // Reads s[i] at once, so i must be below s.size().
  auto b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return 0;
  if (n == 2 && b < 0xC2) return 0;  // overlong
  if (n == 3) {
    auto b1 = static_cast<unsigned char>(s[i + 1]);
    // E0 followed by less than A0 would encode a value under U+0800, which fits in two bytes.
    if (b == 0xE0 && b1 < 0xA0) return 0;
    if (b == 0xED && b1 >= 0xA0) return 0;  // surrogates
  }
  if (n == 4) {
    auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b == 0xF0 && b1 < 0x90) return 0;
    if (b > 0xF4 || (b == 0xF4 && b1 >= 0x90)) return 0;
  }
  return n;
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string cut_utf8(std::string_view s, size_t max_bytes) {
  if (s.size() <= max_bytes) return std::string(s);
  // s[end] exists because s is longer than max_bytes. For "aé", 3 bytes long, and a limit of 2,
  // s[2] is a continuation byte, so end drops to 1 and "a" remains.
  size_t end = max_bytes;
  // step back over continuation bytes so no character is split
  while (end > 0 && (static_cast<unsigned char>(s[end]) >> 6) == 2) --end;
  return std::string(s.substr(0, end));
}

}  // namespace pellix::util
