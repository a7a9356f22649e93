/*
 * Turns heard stations into rows of text cells, and this station's callsign and radio state into
 * short texts. heard_rows() sorts light records instead of the stations themselves, then follows
 * each record's index back to its station. Cells and heard_columns() match by position alone, so a
 * change to one needs the same change in the other.
 */
#include "heard.h"

#include <cmath>

#include "pellix/geo.h"
#include "pellix/util.h"
#include "pellix/value.h"

namespace pellix::toolbox {

using pellix::Align;
using pellix::Value;

namespace {
// Beyond this a heard time is no time at all (about the year 5138).
constexpr int64_t kLatestMs = 100000000000000;
}  // namespace

const std::vector<pellix::SheetColumn>& heard_columns() {
  static const std::vector<pellix::SheetColumn> columns{
      {.title = "Call"},
      {.title = "Grid"},
      {.title = "km", .narrow = true, .align = Align::right},
      {.title = "SNR", .narrow = true, .align = Align::right},
      {.title = "Heard"},
  };
  return columns;
}

std::vector<std::vector<std::string>> heard_rows(const std::vector<pellix::Heard>& stations,
                                                 std::string_view my_grid, int64_t now_ms) {
  std::vector<Value> list;
  for (size_t i = 0; i < stations.size(); ++i) {
    Value rec{{"index", i}};
    // An unknown SNR is left out, not set to 0, which would rank it as a real report.
    if (stations[i].snr) rec["snr"] = *stations[i].snr;
    list.push_back(std::move(rec));
  }
  std::vector<std::vector<std::string>> rows;
  for (const Value& rec : pellix::util::sort_by(list, "snr")) {
    const pellix::Heard& s = stations[rec["index"].get<size_t>()];
    std::string km;
    // Stays blank unless both grids are valid and a distance comes back.
    if (pellix::geo::valid_grid(my_grid) && pellix::geo::valid_grid(s.grid)) {
      if (auto d = pellix::geo::distance_km(my_grid, s.grid)) km = pellix::util::format("%.0f", *d);
    }
    // A NaN or infinite SNR gives a blank cell, like a missing one.
    std::string snr = s.snr && std::isfinite(*s.snr) ? pellix::util::format("%.0f", *s.snr) : "";
    std::string heard =
        s.heard_ms > 0 && s.heard_ms < kLatestMs ? pellix::util::ago(s.heard_ms, now_ms) : "?";
    rows.push_back({s.callsign, s.grid, km, snr, heard});
  }
  return rows;
}

std::string callsign_text(std::string_view callsign) {
  return callsign.empty() ? "(no callsign yet)" : std::string(callsign);
}

std::string radio_text(const pellix::Radio& radio) {
  // Transmitting wins over whatever state the MAC reports.
  return radio.transmitting ? "transmitting" : radio.mac_state;
}

}  // namespace pellix::toolbox
