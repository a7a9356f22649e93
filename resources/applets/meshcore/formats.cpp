/*
 * Turns numbers from the station's records into the text the pages show, and typed text back into
 * numbers. The formatters that take an optional give a fixed word or dash when it is empty, so
 * callers can pass what maybe() returns without checking it.
 */
#include "formats.h"

#include <algorithm>
#include <cmath>

#include "pellix/util.h"

namespace pellix::meshcore {

using pellix::util::format;

std::optional<double> maybe(const pellix::Value& rec, std::string_view name) {
  return pellix::as_number(pellix::field(rec, name));
}

std::string general(double v) { return format("%g", v); }

std::string num(std::optional<double> v) {
  if (!v) return "-";
  // Whole numbers avoid "%g", which would write 1234567 as 1.23457e+06. Infinity fails the limit
  // and NaN fails the comparison, so both go to general().
  if (std::floor(*v) == *v && std::fabs(*v) < 1e15) return format("%.0f", *v);
  return general(*v);
}

std::string duration(std::optional<double> secs) {
  if (!secs || *secs < 0) return "-";
  // Flooring first keeps 59.7 from printing as "60 s". For 97325 the parts are 1 day, 3 hours and
  // 2 minutes, and the last 5 seconds are left out.
  double s = std::floor(*secs);
  double days = std::floor(s / 86400), hours = std::floor(std::fmod(s, 86400) / 3600),
         minutes = std::floor(std::fmod(s, 3600) / 60), rest = std::fmod(s, 60);
  if (s >= 86400) return format("%.0f d %.0f h %.0f min", days, hours, minutes);
  if (s >= 3600) return format("%.0f h %.0f min", hours, minutes);
  if (s >= 60) return format("%.0f min %.0f s", minutes, rest);
  return format("%.0f s", rest);
}

std::string coding_rate(std::optional<double> cr) {
  return cr ? format("4/%.0f", *cr) : std::string("-");
}

std::string battery_words(std::optional<double> mv) {
  if (!mv || *mv <= 0) return "unknown";
  // The scale is linear from 3300 mV (0 %) to 4200 mV (100 %); battery_fraction uses the same ends
  // and has to change with it.
  double percent = std::clamp((*mv - 3300) / 9, 0.0, 100.0);
  return format("%.0f mV, about %.0f %% (a rough guess for a one-cell lithium-ion battery)", *mv,
                percent);
}

double battery_fraction(double mv) { return std::clamp((mv - 3300) / 900, 0.0, 1.0); }

std::optional<double> typed_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return pellix::as_number(pellix::Value(std::string(text)));
}

bool has_control(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Without the cast, bytes from 0x80 up could be negative and pass for controls.
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return true;
    // C1 controls: U+0080 to U+009F, written C2 80 to C2 9F.
    if (b == 0xC2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next < 0xA0) return true;
    }
  }
  return false;
}

std::string upper_first(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

}  // namespace pellix::meshcore
