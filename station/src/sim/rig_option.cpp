/*
 * Turns the text of the --rig option into a kind, model, device and line speed, or into an error
 * message and no option at all. Empty text means the simulated radio.
 */
#include <charconv>

#include "pellix/station/client.h"

namespace pellix::station {

namespace {

// The whole text must be the number: "80x", "+80" and "" fail. `out` may be written even when the
// range test fails, so use it only after true.
bool read_int(std::string_view s, int lo, int hi, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= lo && out <= hi;
}

}  // namespace

std::optional<RigOption> parse_rig_option(const std::string& text, std::string& error) {
  RigOption o;
  if (text.empty() || text == "sim" || text == "simulated") return o;
  const std::string usage =
      "--rig wants hamlib:MODEL[:DEVICE[:BAUD]] or rigctld:HOST:PORT, not \"" + text + "\"";
  if (text.rfind("rigctld:", 0) == 0) {
    std::string where = text.substr(8);
    size_t colon = where.rfind(':');
    int port = 0;
    // The last colon parts host from port, so a host may hold colons itself, but it may not be
    // empty.
    if (colon == std::string::npos || colon == 0 ||
        !read_int(std::string_view(where).substr(colon + 1), 1, 65535, port)) {
      error = usage;
      return std::nullopt;
    }
    o.kind = RigOption::Kind::rigctld;
    o.model = 2;  // Hamlib's NET rigctl
    o.device = where;
    return o;
  }
  if (text.rfind("hamlib:", 0) != 0) {
    error = usage;
    return std::nullopt;
  }
  std::string rest = text.substr(7);
  size_t colon = rest.find(':');
  if (!read_int(std::string_view(rest).substr(0, colon), 1, 99999999, o.model)) {
    error = usage;
    return std::nullopt;
  }
  o.kind = RigOption::Kind::hamlib;
  if (colon == std::string::npos) return o;
  rest = rest.substr(colon + 1);
  // A device path holds no colon; what follows the last one is the line speed when it is a
  // number, so "hamlib:2:localhost:4532" still reaches a rigctld.
  size_t last = rest.rfind(':');
  int baud = 0;
  if (last != std::string::npos && o.model != 2) {
    if (!read_int(std::string_view(rest).substr(last + 1), 300, 4000000, baud)) {
      error = "--rig: the line speed is a number of baud, such as 19200, in \"" + text + "\"";
      return std::nullopt;
    }
    // From "/dev/ttyUSB0:19200" this leaves "/dev/ttyUSB0"; from ":19200" it leaves nothing, which
    // the next test refuses.
    rest.resize(last);
  }
  if (rest.empty()) {
    error = usage;
    return std::nullopt;
  }
  o.device = rest;
  o.baud = baud;
  return o;
}

}  // namespace pellix::station
