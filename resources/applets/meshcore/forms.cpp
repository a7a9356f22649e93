/*
 * Holds the rules between the text the operator types and the values sent to the radio. Fields
 * stay text while they are edited; the checks read them as numbers and give back either "" or the
 * words to show. A text that is not a number fails the same way as one out of range, so values may
 * be taken out of their optionals once the check has passed. The status fills each form once,
 * while a preset overwrites the radio fields whenever it is chosen.
 */
#include "forms.h"

#include <cmath>

#include "formats.h"
#include "pellix/util.h"

namespace pellix::meshcore {

using pellix::Value;

const std::vector<Preset>& presets() {
  static const std::vector<Preset> table = {
      {"USA", 910.525, 62.5, 7, 5},
      {"USA - Southern California", 927.875, 62.5, 7, 5},
      {"Canada", 910.525, 62.5, 7, 5},
      {"EU/UK (Narrow)", 869.618, 62.5, 8, 8},
      {"Australia", 915.800, 250, 10, 5},
      {"Australia (Narrow)", 916.575, 62.5, 7, 7},
      {"Australia (Mid)", 915.075, 125, 9, 5},
      {"Brazil", 923.125, 62.5, 8, 8},
      {"EU 433 MHz (Long Range)", 433.650, 250, 11, 5},
      {"Czech Republic (Narrow)", 869.432, 62.5, 7, 5},
  };
  return table;
}

const std::vector<std::string>& preset_items() {
  static const std::vector<std::string> items = [] {
    // Built from the table itself, so the dropdown and choose_preset() keep the same order when
    // presets are added or moved.
    std::vector<std::string> out{"Custom (type the values)"};
    for (const Preset& p : presets()) out.emplace_back(p.name);
    return out;
  }();
  return items;
}

namespace {

// Truncated first, because "%.0f" alone would round 7.9 up to 8.
std::string whole_text(double v) { return pellix::util::format("%.0f", std::trunc(v)); }

}  // namespace

void fill_from_status(Forms& f, const Value& st) {
  // Each form has its own flag, so a status without a name leaves just the name to a later one.
  // The frequency decides for the whole radio form: without it nothing is taken, and with it the
  // other absent values become empty fields. Once the flag is set, later statuses leave the
  // operator's typing alone.
  if (!f.radio_loaded) {
    if (auto freq = maybe(st, "freq_mhz")) {
      auto bw = maybe(st, "bw_khz"), sf = maybe(st, "sf"), cr = maybe(st, "cr"),
           power = maybe(st, "tx_power_dbm");
      f.freq = general(*freq);
      f.bw = bw ? general(*bw) : "";
      f.sf = sf ? whole_text(*sf) : "";
      f.cr = cr ? whole_text(*cr) : "";
      f.power = power ? general(*power) : "";
      f.radio_loaded = true;
    }
  }
  if (!f.name_loaded) {
    if (auto name = pellix::as_text(pellix::field(st, "name"))) {
      f.name = *name;
      f.name_loaded = true;
    }
  }
  if (!f.position_loaded) {
    // The latitude decides for both fields: once it is there the form counts as loaded, with an
    // empty longitude if that is absent.
    if (auto lat = maybe(st, "lat")) {
      auto lon = maybe(st, "lon");
      f.lat = general(*lat);
      f.lon = lon ? general(*lon) : "";
      f.position_loaded = true;
    }
  }
}

void choose_preset(Forms& f, int choice) {
  f.preset = choice;
  // Entry 1 is "Custom" and keeps the typed values. Entry 2 is the first preset, so choice 5 takes
  // presets()[3] and sets 869.618 MHz, 62.5 kHz, 8 and 8. The power is not part of a preset and
  // stays as it is.
  if (choice < 2 || choice > static_cast<int>(presets().size()) + 1) return;
  const Preset& p = presets()[choice - 2];
  f.freq = general(p.freq_mhz);
  f.bw = general(p.bw_khz);
  f.sf = std::to_string(p.sf);
  f.cr = std::to_string(p.cr);
}

std::string freq_problem(std::optional<double> mhz) {
  return mhz && *mhz >= 150 && *mhz <= 2500 ? "" : "The radio chip takes 150 to 2500 MHz.";
}

std::string bw_problem(std::optional<double> khz) {
  return khz && *khz >= 7 && *khz <= 500 ? "" : "The radio chip takes 7 to 500 kHz of bandwidth.";
}

std::string sf_problem(std::optional<double> sf) {
  return sf && *sf >= 5 && *sf <= 12 ? "" : "Spreading factor is a whole number from 5 to 12.";
}

std::string cr_problem(std::optional<double> cr) {
  return cr && *cr >= 5 && *cr <= 8 ? "" : "Coding rate is a whole number from 5 to 8.";
}

RadioCheck check_radio(const Forms& f) {
  RadioCheck c;
  auto freq = typed_number(f.freq), bw = typed_number(f.bw), sf = typed_number(f.sf),
       cr = typed_number(f.cr);
  // The first problem in this order is the one reported. The settings then keep their zeros, so a
  // caller must see an empty problem before using them.
  for (const std::string& problem :
       {freq_problem(freq), bw_problem(bw), sf_problem(sf), cr_problem(cr)}) {
    if (problem.empty()) continue;
    c.problem = problem;
    return c;
  }
  // All four checks passed, which also proves that each number is present.
  c.settings = {*freq, *bw, static_cast<int64_t>(std::floor(*sf)),
                static_cast<int64_t>(std::floor(*cr))};
  return c;
}

std::string apply_radio_body(const RadioSettings& s) {
  return pellix::util::format(
             "The radio will change to %g MHz, %g kHz bandwidth, spreading factor %.0f, coding "
             "rate 4/%.0f.",
             s.freq_mhz, s.bw_khz, static_cast<double>(s.sf), static_cast<double>(s.cr)) +
         "\n\nRadios with other settings will no longer hear this one, and the contacts you have "
         "now may not hear you until they use the same settings.";
}

std::string power_problem(std::string_view power, std::optional<double> max) {
  return power_problem(typed_number(power), max);
}

std::string power_problem(std::optional<double> p, std::optional<double> max) {
  // When the radio gives no maximum, just the lower end is checked here.
  if (p && *p >= -9 && (!max || *p <= *max)) return "";
  return "Power is a whole number from -9 to " + (max ? general(*max) : "the radio's maximum") +
         " dBm.";
}

bool name_ok(std::string_view name) {
  // The size counts bytes, not letters: sixteen two-byte letters make 32 and are refused.
  return !name.empty() && name.size() <= 31 && !has_control(name);
}

std::string position_problem(std::string_view lat, std::string_view lon) {
  return position_problem(typed_number(lat), typed_number(lon));
}

std::string position_problem(std::optional<double> la, std::optional<double> lo) {
  if (la && lo && *la >= -90 && *la <= 90 && *lo >= -180 && *lo <= 180) return "";
  return "Latitude is -90 to 90 and longitude -180 to 180 degrees.";
}

bool is_hashtag(std::string_view name) { return !name.empty() && name[0] == '#'; }

bool key_acceptable(std::string_view name, std::string_view key) {
  // The key comes from the name here, so whatever is left in the key field does not matter.
  if (is_hashtag(name)) return true;
  // 32 hex digits spell a key of 16 bytes; spaces or separators make it unacceptable.
  if (key.size() != 32) return false;
  for (char c : key)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool channel_name_ok(std::string_view name) {
  // The lower limit of 2 also refuses a lone "#", which has no name after it.
  return name.size() >= 2 && name.size() <= 31 && !has_control(name);
}

bool channel_addable(std::string_view name, std::string_view key, bool slot_free) {
  return channel_name_ok(name) && slot_free && key_acceptable(name, key);
}

}  // namespace pellix::meshcore
