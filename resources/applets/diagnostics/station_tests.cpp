// The radio's tests through the link: its status calls and its actions, protected.
#include "window.h"

namespace diagnostics {

Value test_status(pellix::Link& link, std::string_view op, const Value& args) {
  try {
    Value st = link.station_test(op, args);
    return pellix::is_record(st) ? st : Value::object();
  } catch (const std::exception&) {
    return Value::object();  // not connected, as far as the tab can tell
  }
}

bool test_action(Ctx& c, std::string_view op, const Value& args) {
  std::string reason;
  try {
    Value r = c.link.station_test(op, args);
    if (pellix::flag(r, "ok")) return true;
    reason = pellix::text(r, "reason");
  } catch (const std::exception& e) {
    reason = e.what();
  }
  c.ui.toast(reason.empty() ? "The station did not take it." : reason, "error");
  return false;
}

}  // namespace diagnostics
