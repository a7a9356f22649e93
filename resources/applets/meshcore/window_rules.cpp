// The tabs and the notices that stand in for the pages.
#include "formats.h"
#include "page_rules.h"

namespace pellix::meshcore {

using pellix::Tone;
using pellix::Value;

// Built on the first call and kept from then on, so the returned reference stays good.
const std::vector<std::string>& tab_names() {
  static const std::vector<std::string> names = {"Connection", "Radio",      "Identity", "Channels",
                                                 "Contacts",   "Statistics", "Actions"};
  return names;
}

// Goes by the count of connects, not by the link of the moment: after a drop the pages still have
// data to show, and away_notice tells that it is old. A missing count is no data.
bool has_data(const Value* status) {
  if (!status) return false;
  auto connects = maybe(*status, "connects");
  return connects && *connects > 0;
}

// The first cause that applies wins, from the station link inward to the radio; nullopt means the
// page itself can be drawn.
std::optional<Notice> page_notice(bool link_up, const Value* status,
                                  const std::string& status_error, int tab) {
  if (!link_up)
    return Notice{Tone::error, "Not connected to the Pellix station",
                  "Connect the client to the station first."};
  if (!status && !status_error.empty())
    return Notice{Tone::warn, "The station did not answer for MeshCore",
                  status_error +
                      "\n\nThis station may not have MeshCore support, or the link is not set up."};
  if (!status) return Notice{Tone::normal, "Asking the station...", ""};
  // The Connection page needs no more than a status. It has to stay reachable with the link off or
  // the radio silent, since that is where the link is changed.
  if (tab == kConnection) return std::nullopt;
  if (!pellix::flag(*status, "enabled"))
    return Notice{Tone::warn, "The MeshCore link is off",
                  "Turn it on in the Connection page (the first tab)."};
  if (!has_data(status)) {
    std::string error = pellix::text(*status, "error");
    return Notice{Tone::warn,
                  pellix::flag(*status, "connected") ? "Waiting for the MeshCore radio"
                                                     : "The MeshCore radio is not connected",
                  (error.empty() ? "the radio has not answered yet" : error) +
                      "\n\nThe Connection page (the first tab) shows the link and lets you "
                      "change it."};
  }
  return std::nullopt;
}

std::optional<Notice> away_notice(const Value* status, int tab) {
  // Without a status page_notice already has something to say, so this stays quiet.
  if (!status || tab == kConnection || pellix::flag(*status, "connected")) return std::nullopt;
  std::string error = pellix::text(*status, "error");
  return Notice{Tone::warn, "The radio is not connected right now",
                (error.empty() ? "no reason given" : error) + ". Showing what it last said."};
}

}  // namespace pellix::meshcore
