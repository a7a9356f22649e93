// The CAT profile: every function the rig file declares is sent to the radio in turn, and
// the bytes sent, the answer expected and the bytes received go into a report the operator
// can send to the project. Its one transmission, the key test, happens only when asked.
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "pellix/util.h"
#include "radio_models.h"
#include "radio_tests.h"
#include "rig_backend.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

// The profile waits this long once before its first step; plan_seconds adds it to the time per
// function.
constexpr int64_t kOpenMs = 300;
constexpr int64_t kStepMs = 400;
constexpr int64_t kKeyMs = 1000;
constexpr int64_t kKeyRestMs = 600;
// Only the mailed copy is cut to this size (61440 bytes); the kept report stays whole.
constexpr size_t kMailBodyMax = 60 * 1024;
// Written into radio_held_by while a run has the radio, and compared there by release so that it
// ends only its own hold.
const char* kHolder = "CAT profile";

// One instance is shared by the command handlers and every timer callback of a run, so it holds
// the progress of the current run as well as the last report.
struct CatProfile {
  explicit CatProfile(uint32_t seed) : rng(seed ^ 0xca7u) {}
  int ms(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  std::mt19937 rng;
  bool running = false;
  // Grows on each start and each cancel. A callback carries the number it was made with and does
  // nothing once the two differ, so leftovers of an old run cannot advance a new one.
  int64_t run = 0;
  // Steps begun so far, and the total: one for each function, plus two when the radio is to be
  // keyed.
  int step = 0, steps = 0;
  bool key_test = false, usb_serial = false;
  // A copy taken when the run starts, so a change of rig file during the run does not alter the
  // report.
  RigModel model;
  std::vector<CatFunction> results;
  std::vector<std::string> key_lines;  // what the key test saw, for the report
  std::string state_text;
  Value report;  // the last report (null: none), with its text
};

// Whole seconds, rounded down and then raised by one: 10 functions take 300 + 10 * 400 = 4300 ms,
// which gives 4 + 1 = 5. With no functions it is still 1.
int plan_seconds(const RigModel& m) {
  return static_cast<int>((kOpenMs + kStepMs * static_cast<int64_t>(m.functions.size())) / 1000 +
                          1);
}

// Mixes the state of the run with details of a radio. Once a report exists those details come from
// the report, even if another rig has been chosen since; before that they come from the current
// rig file.
Value status(SimStation::Impl& s, CatProfile& p) {
  RigModel m = s.radio_model();
  bool has = is_record(p.report);
  const Value& r = p.report;
  // "ready" tests the same rig and port that start insists on. "key_seconds" is a whole-number
  // division: 2 * 1600 / 1000 gives 3.
  Value st{{"running", p.running},
           {"ready", !s.rig.empty() && !m.port.empty()},
           {"has_report", has},
           {"state_text", p.state_text},
           {"step", p.step},
           {"steps", p.steps},
           {"functions", s.rig.empty() ? 0 : static_cast<int64_t>(m.functions.size())},
           {"measured", m.measured},
           {"plan_seconds", m.measured ? 1 : plan_seconds(m)},
           {"key_seconds", 2 * (kKeyMs + kKeyRestMs) / 1000}};
  if (has) {
    for (const char* k : {"radio_name", "rig_file", "cat_silent", "cat_baud", "cat_port",
                          "counts_text", "problems", "txflag_text", "report_path"})
      st[k] = r[k];
    st["report_sent"] = flag(r, "sent");
  } else if (!s.rig.empty()) {
    st["radio_name"] = m.radio_name;
    st["rig_file"] = m.rig_file;
    // A measured radio is not called silent before it has been tried; a baud of 0 says so only for
    // one walked from its rig file.
    st["cat_silent"] = !m.measured && m.baud == 0;
    st["cat_baud"] = m.baud;
    st["cat_port"] = m.port;
  }
  return st;
}

// Ends the hold on the radio and unkeys it if it is still sending. finish and cancel both come
// through here, and a hold under another name is left alone.
void release(SimStation::Impl& s) {
  if (s.radio_held_by != kHolder) return;
  s.radio_held_by.clear();
  if (s.transmitting) s.key_radio(false, 0);
}

std::string or_nothing(const std::string& bytes, const char* none) {
  return bytes.empty() ? none : bytes;
}

// A measured function has an outcome, an error and a time to show, while a walked one has bytes to
// compare, so the two get different sentences.
std::string problem(const CatFunction& f) {
  if (f.measured) return f.name + ": fails (" + f.error + ") in " + util::format("%.1f ms", f.ms);
  return f.name + ": sent " + f.sent + ", expected " + or_nothing(f.expected, "no answer") +
         ", received " + or_nothing(f.received, "nothing in 500 ms");
}

// Functions the radio does not offer stay out of the total: 20 that work, 2 that fail and 5 not
// offered read as "22 functions tried: 20 work, 2 fail; 5 not offered by this radio."
std::string measured_counts(const std::vector<CatFunction>& results) {
  int works = 0, fails = 0, absent = 0;
  for (const CatFunction& f : results) {
    works += f.outcome == "works";
    fails += f.outcome == "fails";
    absent += f.outcome == "not offered";
  }
  return util::format("%d functions tried: %d work, %d fail; %d not offered by this radio.",
                      works + fails, works, fails, absent);
}

// The first result decides the wording for the whole list, so one list must not mix measured and
// walked functions.
std::string counts(const std::vector<CatFunction>& results) {
  if (!results.empty() && results.front().measured) return measured_counts(results);
  int n = static_cast<int>(results.size()), ok = 0;
  for (const CatFunction& f : results) ok += f.ok ? 1 : 0;
  if (ok == n) return util::format("%d functions: every one answered as the rig file says.", n);
  if (ok == 0) return util::format("%d functions: none answered as the rig file says.", n);
  return util::format("%d functions: %d answered as the rig file says, %d did not.", n, ok, n - ok);
}

// Reads counts_text and txflag_text from r, so finish has to fill those in before it calls this.
std::string report_text(SimStation::Impl& s, const CatProfile& p, const Value& r) {
  const RigModel& m = p.model;
  std::string t = "Pellix CAT profile\n";
  t += "Radio: " + m.radio_name + " (rig file " + m.rig_file + ")\n";
  // A radio reached over the network or with no serial port has no line speed to give.
  t += "CAT port: " + m.port +
       (m.baud > 0   ? util::format(" at %d baud", m.baud)
        : m.measured ? std::string()
                     : std::string(": no answer at any line speed")) +
       "\n";
  // The serial number is written only when the operator asked for it at the start; otherwise the
  // line says it was left out.
  t += "USB serial number: " + (p.usb_serial ? m.usb_serial : std::string("left out")) + "\n";
  t += "Station: " + s.call + "\n";
  t += "When: " + utc_text(s.now(), "%Y-%m-%d %H:%M:%S") + " UTC\n\n";
  for (const CatFunction& f : p.results) {
    if (f.measured) {
      t += f.name + "  " + f.outcome;
      if (!f.error.empty()) t += " (" + f.error + ")";
      // A negative time means there is none to print.
      if (f.ms >= 0) t += util::format("  %.1f ms", f.ms);
      t += "\n";
      continue;
    }
    t += f.name + (f.ok ? "  (ok)" : "  (DIFFERS)") + "\n";
    t += "  sent      " + f.sent + "\n";
    t += "  expected  " + or_nothing(f.expected, "(no answer)") + "\n";
    t += "  received  " + or_nothing(f.received, "(nothing in 500 ms)") + "\n";
  }
  for (const std::string& l : p.key_lines) t += l + "\n";
  t += "\n" + text(r, "counts_text") + "\n";
  if (!text(r, "txflag_text").empty()) t += text(r, "txflag_text") + "\n";
  return t;
}

// Where the report goes: a file in the station's data folder, or only its memory.
std::string write_report(SimStation::Impl& s, const std::string& body, std::string& why) {
  // An empty path with `why` also empty means there is no data folder, which finish does not treat
  // as a failure. A failed write returns an empty path too, but sets `why`.
  if (s.opt.data_dir.empty()) return "";
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(s.opt.data_dir, ec);
  // The name is exact to the second, so a second report within the same second replaces the first.
  std::filesystem::path file = dir / ("cat-profile-" + utc_text(s.now(), "%Y%m%d-%H%M%S") + ".txt");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << body;
  // Closing flushes the buffer, so the test below also catches errors, such as a full disk, that
  // show only when the bytes leave it.
  out.close();
  if (!out) {
    why = "the report could not be written to " + file.string();
    return "";
  }
  return file.string();
}

// A radio measured through Hamlib is silent when nothing it was asked answered; one walked
// from its rig file when it answered at no line speed.
bool silent(const CatProfile& p) {
  if (!p.model.measured) return p.model.baud == 0;
  for (const CatFunction& f : p.results)
    if (f.outcome == "works") return false;
  // An empty list of results ends here too and counts as silent.
  return true;
}

// Turns the results into the report in a fixed order: the radio is let go, the fields are built,
// the text is made from them, the file is written, and only then are its path and text added and
// the whole stored.
void finish(SimStation::Impl& s, CatProfile& p) {
  release(s);
  p.running = false;
  Value problems = Value::array();
  for (const CatFunction& f : p.results)
    if (!f.ok) problems.push_back(problem(f));
  std::string txflag;
  if (p.key_test && p.model.measured) {
    txflag =
        "Transmit flag: the radio was keyed twice for 1 s by command (rig_set_ptt) and "
        "released each time.";
  } else if (p.key_test && p.model.key_on.sent.empty()) {
    // start plans no key steps for such a radio, so this sentence is the only trace of the
    // request.
    txflag = "Transmit flag: this rig file declares no command that keys the radio.";
  } else if (p.key_test) {
    bool answered = !p.model.key_on.received.empty();
    // Both delays are drawn from the profile's generator, 20 to 60 ms and 15 to 45 ms.
    txflag = answered ? util::format(
                            "Transmit flag: the radio said it was sending %d ms after the "
                            "key command and stopped %d ms after the release, both times.",
                            p.ms(20, 60), p.ms(15, 45))
                      : "Transmit flag: the radio never said it was sending.";
  }
  Value r{{"radio_name", p.model.radio_name},
          {"rig_file", p.model.rig_file},
          {"cat_silent", silent(p)},
          {"cat_baud", p.model.baud},
          {"cat_port", p.model.port},
          {"counts_text", counts(p.results)},
          {"problems", problems},
          {"txflag_text", txflag}};
  std::string body = report_text(s, p, r);
  std::string why;
  std::string path = write_report(s, body, why);
  // This field is for display: it holds either a file path or this phrase, so it cannot be opened
  // blindly as a path.
  r["report_path"] = path.empty() ? std::string("kept in the station's memory") : path;
  r["text"] = body;
  p.report = r;
  // Stored with its full text, so that after a restart the report can still be shown and mailed
  // without the file. A new report has no "sent" mark and may be mailed.
  s.kv_put("cat_profile", r);
  p.state_text = why.empty() ? "Done: the report is written." : "Done, but " + why + ".";
  s.log(problems.empty() ? "info" : "warn", "cat", text(r, "counts_text"));
  s.raise_radio_tests();
}

// Takes one step and books the next by timer until all are done. With 3 functions and the key test
// steps is 5: i = 0 to 2 are functions, 3 and 4 key the radio, and 5 calls finish.
void next(SimStation::Impl& s, std::shared_ptr<CatProfile> p, int64_t run) {
  if (run != p->run || !p->running) return;
  int n = static_cast<int>(p->model.functions.size());
  int i = p->step;
  if (i >= p->steps) {
    finish(s, *p);
    return;
  }
  p->step = i + 1;
  if (i < n) {
    // Only a radio walked from its rig file gets here: after a measurement step already equals the
    // number of functions.
    const CatFunction& f = p->model.functions[static_cast<size_t>(i)];
    p->results.push_back(f);
    p->state_text = "Checking " + f.name + util::format(" (%d of %d)", i + 1, p->steps);
    s.raise_radio_tests();
    s.after(kStepMs, [&s, p, run] { next(s, p, run); });
    return;
  }
  // The key test: one second keyed with no audio, then a rest.
  if (s.tx_inhibited) {
    p->key_lines.push_back(util::format("key test %d: skipped, transmit is turned off", i - n + 1));
    s.after(0, [&s, p, run] { next(s, p, run); });
    return;
  }
  p->state_text = util::format("Keying the radio for 1 s with no audio (%d of 2)", i - n + 1);
  p->key_lines.push_back(util::format("key test %d: sent %s, then %s", i - n + 1,
                                      p->model.key_on.sent.c_str(), p->model.key_off.sent.c_str()));
  s.key_radio(true, kKeyMs + kKeyRestMs);
  s.raise_radio_tests();
  s.after(kKeyMs, [&s, p, run] {
    // cancel has already unkeyed the radio through release, and a newer run may hold it by now, so
    // an old callback must not touch it.
    if (run != p->run) return;
    s.key_radio(false, 0);
    s.after(kKeyRestMs, [&s, p, run] { next(s, p, run); });
  });
}

// Every refusal comes before the first change of state, so a refused start leaves a running
// profile and the last report as they were.
Value start(SimStation::Impl& s, std::shared_ptr<CatProfile> p, Call& c) {
  if (p->running) throw CommandError("The profile is running already.");
  if (s.rig.empty() || s.radio_model().port.empty())
    throw CommandError(
        "Choose your radio's rig file and its CAT port first (Settings > Radio > Rig control).");
  if (std::string why = s.radio_model().unavailable; !why.empty()) throw CommandError(why);
  if (s.radio_held_by == "self test")
    throw CommandError(
        "The radio self test is running: the profile can start once it has "
        "finished.");
  bool key_test = flag(c.params, "key_test");
  if (key_test && s.tx_inhibited)
    throw CommandError(
        "Transmit is turned off at this station: untick the key test or turn "
        "transmit on.");
  int64_t run = ++p->run;
  p->running = true;
  p->key_test = key_test;
  p->usb_serial = flag(c.params, "usb_serial");
  p->model = s.radio_model();
  p->results.clear();
  p->key_lines.clear();
  p->step = 0;
  bool can_key = !p->model.key_on.sent.empty();
  // 12 functions with the key test make 14 steps; without it, or without a key command, 12.
  p->steps = static_cast<int>(p->model.functions.size()) + (key_test && can_key ? 2 : 0);
  p->state_text = "Opening " + p->model.port +
                  (p->model.baud > 0 ? util::format(" at %d baud", p->model.baud) : "");
  s.radio_held_by = kHolder;
  s.log("info", "cat", "profile started for " + p->model.radio_name);
  int keys = p->steps - static_cast<int>(p->model.functions.size());
  // A real radio is measured: each function its caps advertise, tried once on its worker.
  if (p->model.measured && s.rig_backend &&
      s.rig_backend->measure([&s, p, run, keys](std::vector<CatFunction> results) {
        if (run != p->run || !p->running) return;
        p->results = results;
        // With the measured list as the model's functions and step set to its length, next skips
        // the walk and goes straight to the key test or to finish.
        p->model.functions = std::move(results);
        p->step = static_cast<int>(p->results.size());
        p->steps = p->step + keys;
        next(s, p, run);
      })) {
    // How many functions will come back is not known yet, so the whole measurement counts as one
    // step until the callback sets the real total.
    p->steps = 1 + keys;
    p->state_text = "Trying each function the radio's Hamlib caps advertise";
    s.raise_radio_tests();
    return Value::object();
  }
  s.raise_radio_tests();
  s.after(kOpenMs, [&s, p, run] { next(s, p, run); });
  return Value::object();
}

Value cancel(SimStation::Impl& s, CatProfile& p) {
  if (!p.running) throw CommandError("The profile is not running.");
  // Makes every pending timer and measurement callback of this run stale; release then unkeys the
  // radio in their place.
  ++p.run;
  p.running = false;
  release(s);
  p.state_text = is_record(p.report) ? "Cancelled: the report from before is kept." : "Cancelled.";
  s.log("info", "cat", "profile cancelled");
  s.raise_radio_tests();
  return Value::object();
}

// The report as a Pellix mail to the project's mailbox, through the station's outbox.
Value send(SimStation::Impl& s, CatProfile& p, Call& c) {
  if (!is_record(p.report)) throw CommandError("There is no report to send.");
  // One report goes to the project once: a second press must not mail it again.
  if (flag(p.report, "sent")) throw CommandError("This report is in the outbox already.");
  std::string body = util::cut_utf8(text(p.report, "text"), kMailBodyMax);
  Value params{{"to", kProjectMailbox},
               {"subject", "CAT profile: " + text(p.report, "radio_name")},
               {"body", body}};
  // The mail goes out under the session, id and owner of the request that asked for it.
  Call mail{c.session, c.id, params, c.owner};
  // Looked up at each press, so the mail module may be installed after this one.
  auto h = s.handlers.find("send_mail");
  if (h == s.handlers.end()) throw CommandError("This station keeps no mail.");
  Value r = h->second(mail);
  // Marked only after the mail handler has returned: if it throws, the report can be sent again.
  // Storing the mark makes it hold across restarts.
  p.report["sent"] = true;
  s.kv_put("cat_profile", p.report);
  s.log("info", "cat", std::string("the report went to the outbox for ") + kProjectMailbox);
  s.raise_radio_tests();
  return r;
}

}  // namespace

void install_cat_profile(SimStation::Impl& s) {
  // The handlers below share ownership of this state but hold the station by reference, so the
  // station must outlive them.
  auto p = std::make_shared<CatProfile>(s.opt.seed);
  Value kept = s.kv("cat_profile");
  // A stored record without its counts line is not taken as a report.
  if (is_record(kept) && !text(kept, "counts_text").empty()) p->report = kept;
  s.radio_tests["cat_profile"] = [&s, p] { return status(s, *p); };
  s.handlers["get_cat_profile"] = [&s, p](Call&) { return status(s, *p); };
  s.handlers["cat_profile_start"] = [&s, p](Call& c) { return start(s, p, c); };
  s.handlers["cat_profile_cancel"] = [&s, p](Call&) { return cancel(s, *p); };
  s.handlers["cat_profile_send"] = [&s, p](Call& c) { return send(s, *p, c); };
}

}  // namespace pellix::station
