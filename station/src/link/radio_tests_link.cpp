/*
 * Keeps the station's last status of the self test and of the CAT profile, and answers the
 * applets' test operations from them without waiting. Status calls return a copy with the client's
 * wording added and, when the kept one is old or marked stale, send a request whose answer shows
 * at a later call. Actions are checked against the kept status and then sent; their outcome comes
 * back through the callback, an event or the next status. The starting and sending flags cover the
 * time between an action and the station's word on it.
 */
#include "radio_tests_link.h"

#include <filesystem>

#include "../sim/radio_tests.h"
#include "pellix/util.h"

namespace pellix::station {

namespace {

Value no(std::string reason) { return Value{{"ok", false}, {"reason", std::move(reason)}}; }
Value yes() { return Value{{"ok", true}}; }

// Awaiting readings counts as busy: the test is not over until they are judged or it is cancelled.
bool busy(const Value& st) { return flag(st, "running") || flag(st, "awaiting"); }

// Encodes byte by byte, so a space becomes %20 and "é" in UTF-8 becomes %C3%A9. An "&" becomes %26
// and cannot end a field of the mailto address early.
std::string percent_encoded(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
      out += static_cast<char>(c);
    else
      out += util::format("%%%02X", c);
  }
  return out;
}

// What the profile will do, in words; it depends on the key test.
std::string plan(const Value& st, bool key_test) {
  // With 40 functions, plan_seconds 20 and key_seconds 5, the key test gives "about 25 seconds";
  // without it the text says 20.
  int64_t n = whole(st, "functions");
  if (n <= 0) return "The profile walks the functions of the rig file once one is chosen.";
  int64_t secs = whole(st, "plan_seconds") + (key_test ? whole(st, "key_seconds") : 0);
  std::string s = flag(st, "measured")
                      ? util::format(
                            "Tries once each of the %lld functions the radio's Hamlib caps "
                            "advertise (reads, and sets of the value just read)",
                            static_cast<long long>(n))
                      : util::format("Sends the %lld commands the rig file declares, one at a time",
                                     static_cast<long long>(n));
  if (key_test)
    s += ", then keys the radio twice for 1 s with no audio";
  else
    s += "; nothing is transmitted";
  return s + util::format(" (about %lld second%s).", static_cast<long long>(secs),
                          secs == 1 ? "" : "s");
}

std::string route(bool mailto_chosen) {
  if (mailto_chosen)
    return std::string("Your email program opens a mail to ") + kProjectAddress +
           ": attach the report file to it by hand.";
  return std::string(
             "Send to the project... hands the report to the station, which sends it "
             "as a Pellix mail to the project's mailbox, ") +
         kProjectMailbox + ".";
}

}  // namespace

// An event may carry just one of the two statuses; the missing one arrives here as null and leaves
// what is kept untouched. A status that does come settles a start still pending.
void RadioTestsLink::take(Kept& k, const Value& status) {
  if (!is_record(status)) return;
  k.status = status;
  k.problem.clear();
  k.stale = false;
  k.starting = false;
}

void RadioTestsLink::event(const Value& data) {
  take(self_, field(data, "self_test"));
  take(cat_, field(data, "cat_profile"));
}

void RadioTestsLink::link_moved() {
  for (Kept* k : {&self_, &cat_}) {
    k->asking = false;  // the link answered what was out with errors
    k->starting = false;
    // The old status stays and is still shown until a fresh one replaces it.
    k->stale = true;
  }
}

void RadioTestsLink::station_moved() { self_.stale = cat_.stale = true; }

// One request at a time for each status. With the last asked at 10000 ms, a call at 14000 sends
// nothing and one at 15000 asks again, unless stale asks sooner.
void RadioTestsLink::refresh(Kept& k, const char* cmd, int64_t now_ms) {
  if (k.asking) return;
  if (!k.stale && now_ms - k.at_ms < kStaleMs) return;
  // Set before the sending, so a request that could not go out is tried again only after kStaleMs,
  // or when something marks the status stale.
  k.at_ms = now_ms;
  k.stale = false;
  // The callback may run after this object is gone, and both `this` and k would then dangle; the
  // weak pointer tells it so.
  std::weak_ptr<bool> alive = alive_;
  bool sent =
      submit_(cmd, Value::object(), [this, alive, &k](const Value& r, const std::string& e) {
        if (alive.expired()) return;
        k.asking = false;
        if (e.empty()) {
          k.status = r;
          k.problem.clear();
        } else if (k.status.is_null()) {
          // An error is kept only while there is no status at all; otherwise the last good status
          // goes on being shown.
          k.problem = e;
        }
      });
  k.asking = sent;
}

// A yes means that the command went out, not that the station agreed to it.
Value RadioTestsLink::act(Kept& k, const char* cmd, const Value& params) {
  std::weak_ptr<bool> alive = alive_;
  bool sent = submit_(cmd, params, [this, alive, &k](const Value&, const std::string& e) {
    if (alive.expired()) return;
    k.starting = false;
    k.sending = false;
    k.stale = true;  // what it made of it, at the next status call
    // This text lasts until the next status replaces the whole record.
    if (!e.empty() && is_record(k.status)) k.status["state_text"] = "The station said: " + e;
  });
  if (!sent) return no("The client is not connected to the station.");
  return yes();
}

// The two status operations come before the connection check, so they answer with the last known
// state while the link is down. Each other operation needs the link, even opening a report on this
// computer.
Value RadioTestsLink::call(StationTest op, const Value& args, const Caller& c) {
  if (op == StationTest::self_test) return self_test(c);
  if (op == StationTest::cat_profile) return cat_profile(args, c);
  if (!c.connected) return no("The client is not connected to the station.");
  const Value& st = self_.status;
  const Value& cat = cat_.status;
  if (op == StationTest::self_test_start) {
    if (!c.pressed) return no("Only a press in this window may start the test.");
    if (!is_record(st)) return no("The station has not said yet whether it can run the test.");
    // The status does not say "running" until the station reports it; starting refuses a second
    // press in that gap.
    if (busy(st) || self_.starting) return no("A test is running already.");
    if (!text(st, "needs").empty()) return no(text(st, "needs"));
    // With "manual" the operator reads the meter, so the rig file need not offer it.
    if (!flag(args, "manual") && !flag(st, "can_read_meter"))
      return no("This rig file does not let Pellix read the meter: read it yourself.");
    if (flag(args, "lower_power") && !flag(st, "can_lower_power"))
      return no("This rig file does not let Pellix set the power.");
    // A power that is too high stops the start only when the caller has not asked for it to be
    // lowered.
    if (!flag(args, "lower_power") && !text(st, "power_too_high").empty())
      return no(text(st, "power_too_high"));
    Value r =
        act(self_, "self_test_start",
            Value{{"manual", flag(args, "manual")}, {"lower_power", flag(args, "lower_power")}});
    // Set only if the command went out; otherwise no callback or status would come to clear it.
    self_.starting = flag(r, "ok");
    return r;
  }
  if (op == StationTest::self_test_judge) {
    if (!flag(st, "awaiting")) return no("No readings are awaited.");
    // The readings are checked against the tones of the kept status before they are sent, so a bad
    // set is refused here with its reason.
    std::vector<double> hz;
    for (const Value& t : records(st, "tones")) hz.push_back(number(t, "hz"));
    std::string why = readings_refusal(args, hz);
    if (!why.empty()) return no(why);
    return act(self_, "self_test_judge", Value{{"readings", args}});
  }
  if (op == StationTest::self_test_cancel) {
    // A test may be cancelled before its first status has come. Unlike a start, a cancel needs no
    // press.
    if (!busy(st) && !self_.starting) return no("No test is running.");
    return act(self_, "self_test_cancel", Value::object());
  }
  if (op == StationTest::set_phone_volume_full) {
    if (!c.pressed) return no("Only a press in this window may change the radio.");
    if (busy(st)) return no("Not while a test runs.");
    return act(self_, "set_phone_volume_full", Value::object());
  }
  if (op == StationTest::cat_profile_start) {
    if (!c.pressed) return no("Only a press in this window may start the profile.");
    if (!is_record(cat)) return no("The station has not said yet whether it can run the profile.");
    if (flag(cat, "running") || cat_.starting) return no("The profile is running already.");
    if (!flag(cat, "ready"))
      return no(
          "Choose your radio's rig file and its CAT port first (Settings > Radio > Rig "
          "control).");
    Value r =
        act(cat_, "cat_profile_start",
            Value{{"key_test", flag(args, "key_test")}, {"usb_serial", flag(args, "usb_serial")}});
    cat_.starting = flag(r, "ok");
    return r;
  }
  if (op == StationTest::cat_profile_cancel) {
    // As with the self test, a start still pending can be cancelled.
    if (!flag(cat, "running") && !cat_.starting) return no("The profile is not running.");
    return act(cat_, "cat_profile_cancel", Value::object());
  }
  if (op == StationTest::cat_profile_open) return open(args, c);
  // An applet built against another list of operations may send one we do not know.
  return no("There is no test operation " + std::to_string(static_cast<int>(op)) + ".");
}

Value RadioTestsLink::self_test(const Caller& c) {
  if (c.connected) refresh(self_, "get_self_test", c.now_ms);
  // A copy, so the fields added for the caller never enter the kept status.
  Value st = is_record(self_.status) ? self_.status : Value::object();
  if (!is_record(self_.status)) {
    st["needs"] = self_.problem.empty()
                      ? "Asking the station about the test..."
                      : "The station cannot run the radio self test: " + self_.problem;
  }
  st["connected"] = c.connected;
  return st;
}

Value RadioTestsLink::cat_profile(const Value& args, const Caller& c) {
  if (c.connected) refresh(cat_, "get_cat_profile", c.now_ms);
  Value st = is_record(cat_.status) ? cat_.status : Value::object();
  if (!is_record(cat_.status)) {
    // With no status yet, the applet sees a profile that is not ready, and why.
    st["ready"] = false;
    st["state_text"] = cat_.problem.empty()
                           ? "Asking the station about the profile..."
                           : "The station cannot run the CAT profile: " + cat_.problem;
  }
  st["connected"] = c.connected;
  // Both texts depend on this call's arguments, so they are made anew at each call and not kept.
  st["plan_text"] = plan(st, flag(args, "key_test"));
  st["route_text"] = route(flag(args, "mailto_chosen"));
  // The report is here when its file can be found on this computer.
  std::error_code ec;
  std::string path = text(st, "report_path");
  // A relative path would be looked up in the client's own working directory, so only an absolute
  // one counts. The error_code form makes a failed lookup false instead of an exception.
  st["report_here"] = !path.empty() && path.front() == '/' &&
                      std::filesystem::is_regular_file(std::filesystem::path(path), ec);
  return st;
}

Value RadioTestsLink::open(const Value& args, const Caller& c) {
  // The plain string "report" and the record {"what":"report"} mean the same.
  std::string what = args.is_string() ? args.get<std::string>() : text(args, "what");
  const Value& cat = cat_.status;
  if (!flag(cat, "has_report")) return no("There is no report yet.");
  std::string path = text(cat, "report_path");
  auto done = [](const Done& d) { return d.ok ? yes() : no(d.reason); };
  if (what == "report") {
    std::error_code ec;
    if (path.empty() || path.front() != '/' || !std::filesystem::is_regular_file(path, ec))
      return no("The report is on the station's computer.");
    // The desktop runs what it opens by kind: only a text file, whatever the station says.
    if (std::filesystem::path(path).extension() != ".txt")
      return no("The report is not a text file, so it is not opened.");
    if (!c.actions) return no("This client cannot open files.");
    return done(c.actions->open_external(path));
  }
  if (what == "send") {
    // report_sent comes from the station's status; sending bridges the time until the station
    // answers, so a second press cannot queue the report twice.
    if (flag(cat, "report_sent") || cat_.sending)
      return no("This report is in the station's outbox already: it goes to the project once.");
    Value r = act(cat_, "cat_profile_send", Value::object());
    cat_.sending = flag(r, "ok");
    return r;
  }
  // Opens a draft only: the report is not attached, so the body names its path for the operator.
  if (what == "mail") {
    if (!c.actions) return no("This client cannot open an email program.");
    std::string subject = "CAT profile: " + text(cat, "radio_name");
    std::string body = "The report to attach: " + path + "\n";
    return done(c.actions->open_external(std::string("mailto:") + kProjectAddress +
                                         "?subject=" + percent_encoded(subject) +
                                         "&body=" + percent_encoded(body)));
  }
  return no("The report opens as \"report\", \"send\" or \"mail\".");
}

}  // namespace pellix::station
