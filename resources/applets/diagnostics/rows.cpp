/*
 * Turns the station's answers into the rows, marks and sentences the tabs show, and into the plain
 * text that is copied. Nothing here keeps state or talks to the link: times, offsets and sequence
 * numbers come in as arguments and go back in the results. Missing or odd fields are expected, so
 * texts pass through words and times are limited before they become integers. Log lines from the
 * history and from live events both go through line, which gives them the same form.
 */
#include "rows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pellix/util.h"

namespace pellix::diagnostics::rows {

namespace {

// A field's text form: texts as they are, absent as empty, anything else as JSON.
std::string words_of(const Value& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return dump(v);
}

std::string words(const Value& rec, std::string_view name) { return words_of(field(rec, name)); }

std::string whole_words(double n) { return util::format("%.0f", n); }

// Milliseconds as util takes them: after 1970 and below 10^14.
int64_t util_ms(double ms) {
  // Converting a NaN or an out-of-range double to an integer is undefined in C++, so both are
  // dealt with before the cast.
  if (!std::isfinite(ms)) return 0;
  return static_cast<int64_t>(std::clamp(ms, 0.0, 1e14 - 1));
}

// A log time in ms, kept far from the ends of int64 so sums of garbage cannot overflow.
int64_t log_ms(double ms) {
  // Negative times are allowed here, unlike in util_ms, because an offset between two clocks can
  // be below zero.
  if (!std::isfinite(ms)) return 0;
  return static_cast<int64_t>(std::clamp(ms, -1e15, 1e15));
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> tab_labels() {
  std::vector<std::string> out;
  for (const Tab& t : kTabs) out.emplace_back(t.label);
  return out;
}

// Positions count from 1 to match Window::tab. An unknown key gives an empty result, so callers
// can leave the current tab alone.
std::optional<int> tab_index(std::string_view key) {
  for (size_t i = 0; i < kTabs.size(); ++i)
    if (kTabs[i].key == key) return static_cast<int>(i) + 1;
  return std::nullopt;
}

HealthView health(const std::optional<Value>& answer, const std::optional<std::string>& err) {
  HealthView view;
  // The error matters only while there is no answer. Once one is held, a later failure does not
  // replace the findings.
  if (!answer) {
    view.state = err ? "failed" : "asking";
    view.why = err.value_or("");
    return view;
  }
  if (!is_record(*answer) || !flag(*answer, "watching")) {
    view.state = "not_watched";
    return view;
  }
  for (const Value& v : records(*answer, "verdicts")) {
    HealthRow row;
    row.id = words(v, "id");
    // A verdict without an id is left out and does not count towards "found".
    if (row.id.empty()) continue;
    bool warning = text(v, "severity") == "warning";
    row.kind = warning ? "Warning" : "Notice";
    row.tone = warning ? Tone::warn : Tone::muted;
    double of = number(v, "of");
    // A single check says nothing about how often, so the note needs more than one: held 3 and of
    // 5 give "seen in 3 of the last 5 checks".
    if (of > 1)
      row.seen = util::format("seen in %.0f of the last %.0f checks", number(v, "held"), of);
    row.hint = words(v, "hint");
    view.rows.push_back(std::move(row));
  }
  view.state = view.rows.empty() ? "clear" : "found";
  return view;
}

// While a test runs or waits for readings, the variant the station reports counts and the user's
// wish is ignored. Otherwise manual is used on request, or when the meter cannot be read.
bool self_test_manual(const Value& st, bool want_manual) {
  if (flag(st, "running") || flag(st, "awaiting")) return text(st, "variant") == "manual";
  return want_manual || !flag(st, "can_read_meter");
}

// The ending depends first on whether the rig file lets the power be set; only if it does is the
// user's choice in `lower` looked at.
std::string self_test_warning(bool manual, bool can_lower, bool lower) {
  std::string s = manual ? "Transmits at the radio's lowest power for about 30 seconds: "
                         : "Transmits at the radio's lowest power for about 10 seconds: ";
  s += "use a dummy load or an antenna on a clear frequency.";
  if (!can_lower)
    s += " Set the radio to its lowest power first: this rig file does not let Pellix set it.";
  else if (!lower)
    s += " Set the radio to its lowest power first: Pellix checks it and stops if it is higher. "
         "Pellix changes no setting on the radio.";
  else
    s += " Pellix turns the radio's power to its lowest setting for the test and puts it back "
         "after.";
  return s;
}

std::string self_test_explain(bool manual) {
  if (manual)
    return "The station identifies, then plays each tone for 1.5 seconds with a pause after it. "
           "Watch the radio's ALC meter (or its power meter) and note the reading for each tone; "
           "you type them in afterwards.";
  return "The station identifies, then plays each tone for one second and reads the radio's "
         "power meter (and its ALC meter) four times a tone. A tone that reads less than half of "
         "the 1000 Hz tone is too attenuated.";
}

double tone_bar(double live) {
  // NaN would pass through the clamp and the min unchanged, so it is caught first.
  if (std::isnan(live)) return 0;
  // The scale is doubled, so the bar is full from 0.5 on: 0.3 shows as 0.6, and 0.7 as 1.
  return std::min(std::clamp(live, 0.0, 1.0) * 2, 1.0);
}

// Once judged, each tone gets a verdict or "not read". Before that the mark counts the reads so
// far, and a tone with no live value has no mark.
std::optional<Mark> tone_mark(const Value& tone, bool judged) {
  if (judged) {
    if (!flag(tone, "judged")) return Mark{"not read", Tone::muted};
    return flag(tone, "pass") ? Mark{"pass", Tone::ok} : Mark{"too low", Tone::alert};
  }
  if (!as_number(field(tone, "live"))) return std::nullopt;
  // Negative counts become 0 and fractions are dropped, so the singular test below compares a
  // whole number.
  double n = std::floor(std::max(0.0, number(tone, "reads")));
  return Mark{whole_words(n) + (n == 1 ? " read" : " reads"), Tone::muted};
}

std::vector<EndLine> self_test_end_lines(const Value& st) {
  std::vector<EndLine> out;
  if (flag(st, "running")) return out;
  bool awaiting = flag(st, "awaiting");
  std::string ended = text(st, "ended");
  std::string end_text = words(st, "end_text");
  // The cases are tried in order: a result from a test that ended as done, then the reason a test
  // ended otherwise, then the line kept for a result already there. While readings are awaited
  // none of the three applies.
  if (flag(st, "have_result") && ended == "done" && !awaiting) {
    bool pass = text(st, "verdict") == "supported";
    out.push_back({words(st, "result_text"), pass ? Tone::ok : Tone::alert});
    std::string phone = words(st, "result_phone_note");
    if (!phone.empty()) out.push_back({phone, Tone::alert});
    std::string meter = text(st, "meter");
    if (meter == "po")
      out.push_back({"Judged on the power meter: it reads what goes out.", Tone::muted, "caption"});
    else if (meter == "alc")
      out.push_back({"Judged on the ALC meter: the power meter did not move on the 1000 Hz tone.",
                     Tone::muted, "caption"});
  } else if (!end_text.empty() && ended != "none" && !awaiting) {
    out.push_back({end_text, Tone::alert});
  } else if (flag(st, "have_result") && !awaiting) {
    std::string kept = words(st, "result_line");
    if (!kept.empty()) out.push_back({kept, Tone::muted, "caption"});
  }
  // Stands apart from the cases above, so the power warning appears however the test ended, even
  // while readings are awaited.
  if (flag(st, "restore_failed"))
    out.push_back(
        {"The radio may not have taken its power setting back: check its power before "
         "you transmit.",
         Tone::alert});
  return out;
}

// Takes digits with at most one point or comma. "4,5" gives 4.5 and "1,234" gives 1.234, as the
// comma is a decimal sign; "1.234,5", "-3" and "1e5" give nothing.
std::optional<double> reading_value(std::string_view typed) {
  std::string t = util::trim(typed);
  int digits = 0, separators = 0;
  for (char& ch : t) {
    if (ch >= '0' && ch <= '9') {
      ++digits;
    } else if (ch == '.' || ch == ',') {
      ++separators;
      // The comma is replaced in the local copy because strtod is given a point as the decimal
      // sign.
      ch = '.';
    } else {
      return std::nullopt;
    }
  }
  // A lone "." has no digit and is refused here; text over 24 characters is refused too.
  if (digits == 0 || separators > 1 || t.size() > 24) return std::nullopt;
  return std::strtod(t.c_str(), nullptr);
}

// The result has exactly `tones` entries: missing readings stay empty, surplus ones are dropped,
// and a negative count gives an empty list. It only trims and swaps commas, so whether a reading
// is a number is for readings_note to tell.
std::vector<std::string> readings(const std::vector<std::string>& typed, int tones) {
  std::vector<std::string> out(static_cast<size_t>(std::max(tones, 0)));
  for (size_t i = 0; i < out.size() && i < typed.size(); ++i) {
    out[i] = util::trim(typed[i]);
    std::replace(out[i].begin(), out[i].end(), ',', '.');
  }
  return out;
}

// Names the first reading that reading_value refuses and returns an empty text when there is none.
// Empty fields are passed over, since a reading not typed yet is no mistake.
std::string readings_note(const std::vector<std::string>& typed, const std::vector<double>& hz) {
  for (size_t i = 0; i < typed.size() && i < hz.size(); ++i) {
    if (util::trim(typed[i]).empty() || reading_value(typed[i])) continue;
    return util::format(
        "The reading for %.0f Hz, \"%s\", is not one number: type it like 4.5 or 4,5.", hz[i],
        util::cut_utf8(util::trim(typed[i]), 24).c_str());
  }
  return "";
}

// The name falls back to the rig file. After it comes the first that applies: silence at every
// speed, the baud rate if above 0, or the port.
std::string cat_radio_line(const Value& profile) {
  std::string name = words(profile, "radio_name");
  if (name.empty()) name = words(profile, "rig_file");
  if (flag(profile, "cat_silent")) return name + ": CAT answered at no line speed";
  double baud = number(profile, "cat_baud");
  if (baud > 0) return name + util::format(", CAT at %.0f baud", baud);
  // A radio reached over the network or with no serial port: its port as the station says it,
  // once (a rigctld's radio is named by where it is).
  std::string port = words(profile, "cat_port");
  return port.empty() || port == name ? name : name + ", " + port;
}

// Lays out a fixed list of sections, so the headings appear whatever the answer holds. The lambdas
// append to `rows` in call order, which is the order on screen and in the copied text.
std::vector<CounterRow> counters(const Value& d) {
  std::vector<CounterRow> rows;
  auto heading = [&](const char* h) { rows.push_back({true, h, ""}); };
  auto pair = [&](std::string label, std::string value) {
    rows.push_back({false, std::move(label), std::move(value)});
  };
  auto count = [&](const Value& rec, const char* label, const char* name) {
    pair(label, whole_words(number(rec, name)));
  };
  auto or_none = [](std::string s) { return s.empty() ? std::string("(none)") : s; };

  Value status = record(d, "status");
  heading("Status");
  pair("MAC state", or_none(words(status, "mac_state")));
  pair("Convergence phase", or_none(words(status, "convergence_phase")));
  pair("Operator present", flag(status, "operator_present") ? "yes" : "no");
  pair("TX outstanding", flag(status, "tx_outstanding") ? "yes (awaiting reply)" : "no");
  count(status, "Send queue depth", "send_queue_depth");
  pair("Last SNR", util::format("%.1f dB", number(status, "last_snr_db")));
  count(status, "Frames received (PHY)", "frames_rx");
  count(status, "Frames transmitted (PHY)", "frames_tx");

  Value nav = record(status, "nav");
  heading("Defer (busy time remaining)");
  for (int ch = 0; ch < 3; ++ch) {
    // Builds the field names ann0_busy_ms to ann2_busy_ms, one for each announce channel.
    std::string name = "ann" + std::to_string(ch) + "_busy_ms";
    pair("Announce ch " + std::to_string(ch), util::format("%.0f ms", number(nav, name)));
  }
  pair("Bulk channel", util::format("%.0f ms", number(nav, "bulk_busy_ms")));

  heading("Announce channels (unreadable detections, last minute)");
  std::vector<Value> lanes = records(d, "ann_lanes");
  for (const Value& lane : lanes) {
    std::string value = whole_words(number(lane, "lane_fails"));
    if (flag(lane, "lane_saturated")) value += "  (occupied: not waited for before sending)";
    pair(util::format("%.0f Hz", number(lane, "lane_hz")), value);
  }
  // Without this row the heading would stand over nothing when the answer holds no lanes.
  if (lanes.empty()) pair("Channels", "(not reported by this station)");

  Value stations = record(d, "stations");
  heading("Stations");
  count(stations, "Total heard", "total");
  count(stations, "With position", "with_position");
  count(stations, "Emergency", "emergency");

  Value mac = record(d, "state_machine");
  heading("MAC layer");
  count(mac, "Frames tx", "frames_tx");
  count(mac, "Frames rx", "frames_rx");
  count(mac, "ACKs sent", "acks_sent");
  count(mac, "ACKs received", "acks_received");

  Value relay = record(d, "relay");
  heading("Relay");
  count(relay, "Requests received", "requests_received");
  count(relay, "Volunteers sent", "volunteers_sent");
  count(relay, "Accepts received", "accepts_received");
  count(relay, "Frames relayed", "frames_relayed");
  count(relay, "Emergency relayed", "emergency_relayed");

  Value emergency = record(d, "emergency");
  heading("Emergency channel");
  count(emergency, "Frames decoded", "frames_decoded");
  count(emergency, "Decode failures", "decode_failures");
  return rows;
}

std::string ago_s(double then, double now) {
  // Written as a negation so that NaN counts as never, along with zero and negative times.
  if (!(then > 0)) return "never";
  return util::ago(util_ms(then * 1000), util_ms(now * 1000));
}

// last_heard is already in seconds and goes to ago_s as it is, whereas routes divides last_used_ms
// by 1000 first.
std::vector<SheetRow> candidates(const Value& answer, double now) {
  std::vector<SheetRow> out;
  for (const Value& c : records(answer, "candidates")) {
    std::string grid = words(c, "grid");
    out.push_back({words(c, "callsign"), grid.empty() ? "-" : grid,
                   util::format("%+.1f dB", number(c, "last_snr_db")),
                   ago_s(number(c, "last_heard"), now)});
  }
  return out;
}

std::vector<SheetRow> routes(const Value& answer, double now) {
  std::vector<SheetRow> out;
  for (const Value& r : records(answer, "routes"))
    out.push_back({words(r, "dest"), words(r, "via"), whole_words(number(r, "uses")),
                   ago_s(number(r, "last_used_ms") / 1000, now)});
  return out;
}

int level_rank(std::string_view level) {
  std::string l = util::lower(level);
  if (l == "debug") return 1;
  if (l == "warn" || l == "warning") return 3;
  if (l == "error") return 4;
  if (l == "fatal") return 5;
  // Info, an empty level and unknown words all rank 2, so a line with an odd level is hidden only
  // when the choice asks for more than rank 2.
  return 2;
}

Mark level_mark(int rank) {
  switch (rank) {
    case 1:
      return {"DEBUG", Tone::muted};
    case 3:
      return {"WARN", Tone::warn};
    case 4:
      return {"ERROR", Tone::alert};
    case 5:
      return {"FATAL", Tone::alert};
    default:
      return {"INFO", Tone::normal};
  }
}

std::vector<std::string> show_labels() {
  std::vector<std::string> out;
  for (const Show& s : kShow) out.emplace_back(s.label);
  return out;
}

LogLine line(int64_t seq, int64_t time_ms, std::string_view level, std::string_view cat,
             std::string_view message) {
  LogLine l;
  // The view finds lines by this key, so a sequence number must not be used twice among the lines
  // held.
  l.key = "l" + std::to_string(seq);
  l.time_ms = time_ms;
  if (!cat.empty()) l.who = std::string(cat);
  l.rank = level_rank(level);
  l.mark = level_mark(l.rank);
  l.text = std::string(message);
  l.dim = l.rank == 1;
  return l;
}

// The station stamps lines on its own clock, so the offset between that clock and ours is worked
// out once and added to each line. If ours reads 1000000 when the station's reads 40000, the
// offset is 960000 and a line stamped 35000 is shown at 995000.
History history(const Value& answer, int64_t now_ms, int64_t seq) {
  History h;
  auto station_now = as_number(field(answer, "now_ms"));
  // Without now_ms the station's latest_ms stands in, which places that moment at our present
  // time.
  double at = station_now ? *station_now : number(answer, "latest_ms");
  h.offset = log_ms(static_cast<double>(now_ms) - at);
  for (const Value& l : records(answer, "lines")) {
    int64_t t = log_ms(static_cast<double>(h.offset) + number(l, "t_ms"));
    h.lines.push_back(line(++seq, t, words(l, "level"), words(l, "cat"), words(l, "message")));
  }
  // Hands back the last number used, so live lines can go on from it.
  h.seq = seq;
  return h;
}

LogLine live(const Value& ev, std::optional<int64_t> offset, int64_t seq) {
  auto uptime = as_number(field(ev, "uptime_ms"));
  // Uses the offset of the history, so live lines fall on the same time scale. Before a history
  // was read, or without an uptime, the event's own time_ms is taken.
  double t = offset && uptime ? static_cast<double>(*offset) + *uptime : number(ev, "time_ms");
  return line(seq, log_ms(t), words(ev, "level"), words(ev, "cat"), words(ev, "message"));
}

std::vector<LogLine> filter(const std::vector<LogLine>& lines, int min_rank,
                            std::string_view find) {
  // Trimmed and lowered once before the loop; the lines are lowered in holds, so case does not
  // matter. A search text of only spaces becomes empty and lets every line of sufficient rank
  // pass.
  std::string needle = util::lower(util::trim(find));
  auto holds = [&](const std::string& s) {
    return util::lower(s).find(needle) != std::string::npos;
  };
  std::vector<LogLine> out;
  for (const LogLine& l : lines) {
    if (l.rank < min_rank) continue;
    if (!needle.empty() && !holds(l.text) && !(l.who && holds(*l.who))) continue;
    out.push_back(l);
  }
  return out;
}

std::vector<LogLine>& trim(std::vector<LogLine>& lines, size_t cap) {
  // The oldest lines stand at the front and go first: with 515 lines and a cap of 512, the first
  // three are erased.
  if (lines.size() > cap) lines.erase(lines.begin(), lines.end() - static_cast<ptrdiff_t>(cap));
  return lines;
}

std::string health_text(const HealthView& view) {
  std::vector<std::string> out = {"Audio and radio"};
  if (view.state == "asking")
    out.push_back("Asking the station...");
  else if (view.state == "failed")
    out.push_back("The station did not answer: " + view.why);
  else if (view.state == "not_watched")
    out.push_back("Not watched in this build (simulated air).");
  else if (view.state == "clear")
    out.push_back("No problems found with this station's audio or radio control.");
  for (const HealthRow& r : view.rows)
    out.push_back(r.kind + (r.seen.empty() ? "" : " (" + r.seen + ")") + ": " + r.hint);
  return join(out);
}

std::string counters_text(const std::vector<CounterRow>& rows) {
  std::vector<std::string> out;
  for (const CounterRow& r : rows) {
    if (r.heading) {
      // An empty entry becomes a blank line between sections, but not before the first.
      if (!out.empty()) out.emplace_back();
      out.push_back(util::upper(r.label));
    } else {
      out.push_back(r.label + ": " + r.value);
    }
  }
  return join(out);
}

std::string relay_text(const std::vector<SheetRow>& cands, const std::vector<SheetRow>& routes) {
  std::vector<std::string> out = {"RELAY CANDIDATES"};
  if (cands.empty()) out.push_back("None");
  for (const SheetRow& c : cands) out.push_back(c[0] + "  " + c[1] + "  " + c[2] + "  " + c[3]);
  out.emplace_back();
  out.push_back("LEARNED ROUTES");
  if (routes.empty()) out.push_back("None");
  for (const SheetRow& r : routes)
    out.push_back(r[0] + " via " + r[1] + "  x" + r[2] + "  last " + r[3]);
  return join(out);
}

std::string log_text(const std::vector<LogLine>& lines) {
  std::vector<std::string> out;
  for (const LogLine& l : lines) {
    // Passed through util_ms because a log time may be negative or very large, and is brought into
    // its range first.
    std::string s = util::clock(util_ms(static_cast<double>(l.time_ms)), true);
    s += "  " + l.mark.text + "  ";
    if (l.who) s += *l.who + "  ";
    out.push_back(s + l.text);
  }
  return join(out);
}

}  // namespace pellix::diagnostics::rows
