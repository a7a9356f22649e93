// The rows of label and value of the Radio and Statistics pages.
#include "formats.h"
#include "page_rules.h"
#include "pellix/util.h"

namespace pellix::meshcore {

using pellix::Value;
using pellix::util::format;

namespace {

// A missing reading gives a bare "-", without the unit, so it cannot pass for a measured value.
std::string with_unit(std::optional<double> v, const char* unit) { return v ? num(v) + unit : "-"; }

// Gives text such as "120  (flood 80, direct 40)". The three counts are looked up one by one and
// the total is not added up here, so they agree only as far as the status does.
std::string split_counts(const Value& st, const char* total, const char* flood,
                         const char* direct) {
  return num(maybe(st, total)) + "  (flood " + num(maybe(st, flood)) + ", direct " +
         num(maybe(st, direct)) + ")";
}

}  // namespace

std::vector<Row> radio_now_rows(const Value& st) {
  auto freq = maybe(st, "freq_mhz"), bw = maybe(st, "bw_khz"), power = maybe(st, "tx_power_dbm");
  std::string max = num(maybe(st, "max_tx_power_dbm"));
  // %g keeps six significant digits and drops trailing zeros: 869.525 stays as it is, 250.0
  // becomes "250 kHz". Power is rounded to whole dBm for display, so 21.6 shows as 22.
  return {
      {"Frequency", freq ? format("%g MHz", *freq) : "-"},
      {"Bandwidth", bw ? format("%g kHz", *bw) : "-"},
      {"Spreading factor", num(maybe(st, "sf"))},
      {"Coding rate", coding_rate(maybe(st, "cr"))},
      {"Transmit power",
       power ? format("%.0f dBm (most this radio allows: %s)", *power, max.c_str()) : "-"},
  };
}

std::vector<Row> packet_rows(const Value& st) {
  return {
      {"Received", split_counts(st, "packets_recv", "recv_flood", "recv_direct")},
      {"Sent", split_counts(st, "packets_sent", "sent_flood", "sent_direct")},
      {"Receive errors", num(maybe(st, "recv_errors"))},
  };
}

// The airtimes are counts of seconds put into words by duration; the three signal readings keep
// their number and get a unit.
std::vector<Row> airtime_rows(const Value& st) {
  return {
      {"Airtime sending", duration(maybe(st, "tx_air_s"))},
      {"Airtime receiving", duration(maybe(st, "rx_air_s"))},
      {"Noise floor", with_unit(maybe(st, "noise_floor_dbm"), " dBm")},
      {"Last signal strength", with_unit(maybe(st, "last_rssi_dbm"), " dBm")},
      {"Last signal-to-noise", with_unit(maybe(st, "last_snr_db"), " dB")},
  };
}

std::string stats_age_words(const Value& st) {
  auto age = maybe(st, "stats_age_s");
  // A negative age is treated like a missing one, as no reading yet; an age of 0 is a valid, fresh
  // reading.
  if (!age || *age < 0) return "The radio's statistics have not been read yet.";
  return "These numbers were read from the radio " + duration(age) + " ago.";
}

std::vector<Row> own_link_rows(const Value& st) {
  std::vector<Row> out;
  // The first entry spells out std::pair so that the list's element type can be deduced; the
  // others are converted to it. Rows appear in this order, and a counter missing from the status
  // still gets its row.
  for (auto [label, name] : {std::pair{"Times connected", "connects"},
                             {"Channel texts received", "rx_channel_text"},
                             {"Channel data received", "rx_channel_data"},
                             {"Direct texts received", "rx_direct_text"},
                             {"Adverts received", "rx_adverts"},
                             {"Bad frames", "bad_frames"},
                             {"Junk bytes skipped", "junk_bytes"}})
    out.push_back({label, num(maybe(st, name))});
  return out;
}

}  // namespace pellix::meshcore
