#include "threads_text.h"

#include <cmath>

#include "pellix/util.h"

namespace pellix::chat::threads::detail {

std::optional<std::string> first_text(const Value& row,
                                      std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (auto t = as_text(field(row, name))) return t;
  return std::nullopt;
}

std::string without_space(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (!is_space(c)) out += c;
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string fill(std::string_view fmt, std::string_view d, std::string_view s) {
  std::string out(fmt);
  if (auto at = out.find("%d"); at != std::string::npos) out.replace(at, 2, d);
  if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, s);
  return out;
}

std::string decimal(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9e15)
    return util::format("%lld", static_cast<long long>(v));
  return util::format("%.17g", v);
}

size_t char_count(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace pellix::chat::threads::detail
