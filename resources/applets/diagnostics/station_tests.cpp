// The radio's tests through the link: its status calls and its actions, protected.
#include "window.h"

namespace pellix::diagnostics {

using pellix::Tone;

Value test_status(pellix::Link& link, pellix::StationTest op, const Value& args) {
  try {
    Value st = link.station_test(op, args);
    return pellix::is_record(st) ? st : Value::object();
  } catch (const std::exception&) {
    return Value::object();  // not connected, as far as the tab can tell
  }
}

bool test_action(Ctx& c, pellix::StationTest op, const Value& args, std::string* shown) {
  std::string reason;
  try {
    Value r = c.link.station_test(op, args);
    if (pellix::flag(r, "ok")) {
      if (shown) shown->clear();
      return true;
    }
    reason = pellix::text(r, "reason");
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (reason.empty()) reason = "The station did not take it.";
  c.ui.toast(reason, Tone::error);
  if (shown) *shown = reason;
  return false;
}

}  // namespace pellix::diagnostics
