/*
 * Converts the station's state between wire records and structs, field by field, with the same
 * keys in both directions. A heard station needs a callsign to be listed, and its signal reading
 * may be absent. Callsigns are not checked for form while reading: that is a separate test for
 * callers to make.
 */
#include "records.h"

#include <cctype>

namespace pellix::station {

Me me_from(const Value& rec) {
  Me me;
  me.callsign = text(rec, "callsign");
  me.session = whole(rec, "session");
  me.grid = text(rec, "grid");
  me.has_position = flag(rec, "has_position");
  me.lat = number(rec, "lat");
  me.lon = number(rec, "lon");
  return me;
}

Radio radio_from(const Value& rec) {
  Radio r;
  r.transmitting = flag(rec, "transmitting");
  r.mac_state = text(rec, "mac_state");
  r.tx_inhibited = flag(rec, "tx_inhibited");
  return r;
}

std::vector<Heard> heard_from(const Value& list) {
  std::vector<Heard> out;
  for (const Value& row : records(list)) {
    Heard h;
    h.callsign = text(row, "callsign");
    // A row without a callsign is left out; the rows after it are still read.
    if (h.callsign.empty()) continue;
    h.grid = text(row, "grid");
    // Left unset when there is no number, so a true reading of 0 differs from none; heard_record()
    // then omits the key.
    if (auto snr = as_number(field(row, "snr"))) h.snr = *snr;
    h.heard_ms = whole(row, "heard_ms");
    out.push_back(std::move(h));
  }
  return out;
}

Value me_record(const Me& me) {
  return Value{{"callsign", me.callsign},         {"session", me.session}, {"grid", me.grid},
               {"has_position", me.has_position}, {"lat", me.lat},         {"lon", me.lon}};
}

Value radio_record(const Radio& r) {
  return Value{{"transmitting", r.transmitting},
               {"mac_state", r.mac_state},
               {"tx_inhibited", r.tx_inhibited}};
}

Value heard_record(const Heard& h) {
  Value v{{"callsign", h.callsign}, {"grid", h.grid}, {"heard_ms", h.heard_ms}};
  if (h.snr) v["snr"] = *h.snr;
  return v;
}

// "AB1CD/P-7" splits at the first dash into the base "AB1CD/P" and the SSID "7", and passes.
// "AB1CD-123" fails on three SSID digits and "ABCD" for want of a digit.
bool valid_callsign(std::string_view call) {
  auto dash = call.find('-');
  std::string_view base = call.substr(0, dash);
  if (dash != std::string_view::npos) {
    std::string_view ssid = call.substr(dash + 1);
    if (ssid.empty() || ssid.size() > 2) return false;
    for (char c : ssid)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  // The length of 3 to 12 is that of the base alone, with any "/" counted.
  if (base.size() < 3 || base.size() > 12 || base.front() == '0' || base.front() == '/' ||
      base.back() == '/')
    return false;
  bool letter = false, digit = false;
  for (char c : base) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u))
      letter = true;
    else if (std::isdigit(u))
      digit = true;
    else if (c != '/')
      return false;
  }
  return letter && digit;
}

}  // namespace pellix::station
