/*
 * Turns the station's release record into toned lines for display, touching no state. The
 * program's own version always comes first; without a record, a waiting or error line ends the
 * list. With one, the station's version, a single verdict on updates, any message from the station
 * and a closing note follow in that order.
 */
#include "app/about.h"

namespace pellix::client {

namespace {

std::string or_unknown(const std::string& s) { return s.empty() ? "?" : s; }

}  // namespace

std::vector<AboutLine> about_lines(const std::string& program_version, const Value& release,
                                   const std::string& error) {
  std::vector<AboutLine> out;
  out.push_back({"This program: Pellix " + or_unknown(program_version), "normal"});
  if (!is_record(release)) {
    if (error.empty())
      out.push_back({"The station: asking it for its version...", "muted"});
    else
      out.push_back({"The station did not say its version: " + error, "error"});
    return out;
  }
  out.push_back({"The station: Pellix " + or_unknown(text(release, "build_version")), "normal"});
  // The first match wins, so an available update hides up_to_date even if both flags are set.
  if (flag(release, "update_available")) {
    out.push_back({"Pellix " + or_unknown(text(release, "newest_version")) + " is out.", "warn"});
    out.push_back(
        {"A new Pellix is installed here, at the station, where the station asks for a "
         "technician's password. It replaces the program, so it never happens by itself: ask "
         "the station's technician to install it.",
         "normal"});
  } else if (flag(release, "up_to_date")) {
    out.push_back({"The station's Pellix is the newest.", "ok"});
  } else if (number(release, "last_check_utc") <= 0) {
    out.push_back({"The station has not checked for a newer Pellix yet.", "muted"});
  } else {
    // Reached only with a check time above zero and neither flag set: a check was made but gave no
    // verdict, so its error is added if there is one.
    std::string why = text(release, "last_check_error");
    out.push_back({why.empty() ? "The station could not tell whether a newer Pellix is out."
                               : "The station could not tell whether a newer Pellix is out: " + why,
                   "muted"});
  }
  std::string said = text(release, "update_message");
  if (!said.empty()) out.push_back({said, "muted"});
  out.push_back(
      {"Check now asks the station to look for a newer Pellix; it installs nothing.", "muted"});
  return out;
}

}  // namespace pellix::client
