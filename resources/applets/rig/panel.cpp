/*
 * Works out what the rig window shows and which changes it may offer, from the station's records
 * and the operator's typed text. It draws nothing, sends nothing and takes the time as an
 * argument, so its answers depend on the arguments alone. The band list built by bands feeds the
 * lookups for the dial, the covered bands and the band buttons. Permissions are paired with the
 * reason for a refusal: controls does this for frequency, mode and power, while controls_model
 * builds each of the radio's own controls and then judges whether it can be pressed.
 */
#include "panel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <unordered_map>

#include "pellix/util.h"

namespace pellix::rig::panel {

namespace {

constexpr double kMaxDial = 3e11;  // 300 GHz

// Shared word for word by change_why and press_why; the controls section compares reasons as text
// to show each one once.
constexpr const char* kReadOnlyWhy =
    "You said never to this radio's setup, so Pellix sends it nothing but keying.";
constexpr const char* kLostWhy = "The radio is not answering; Pellix reconnects when it is back.";

// A field's text form: texts as they are, absent as empty, anything else as JSON.
std::string words_of(const Value& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return dump(v);
}

// Typed text made uniform: no white space at all, lower case, decimal commas as points.
std::string squeeze(std::string_view typed) {
  // "14,074 MHz" becomes "14.074mhz", so the parsers below need to know only one spelling.
  std::string out;
  for (char c : typed) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (c == ',') c = '.';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out += c;
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text as well, so callers that need a digit check the length themselves.
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// The whole text as a finite number, or none.
std::optional<double> read_number(std::string_view s) {
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  // The number must use up the whole text: "14x" is refused rather than read as 14.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

// "7.074.000": whole MHz, a point, the kHz group, a point, the Hz group.
std::optional<double> read_grouped(std::string_view s) {
  // Needs exactly two points, which parse_freq has counted. "7.074.000" gives 7 * 1e6 + 74 * 1e3 +
  // 0 = 7074000 Hz. The last two groups must have three digits each, so reading them cannot fail;
  // only the MHz group can be too long for a number.
  size_t p1 = s.find('.');
  size_t p2 = s.find('.', p1 + 1);
  std::string_view mhz = s.substr(0, p1);
  std::string_view khz = s.substr(p1 + 1, p2 - p1 - 1);
  std::string_view rest = s.substr(p2 + 1);
  if (mhz.empty() || !all_digits(mhz) || khz.size() != 3 || !all_digits(khz) || rest.size() != 3 ||
      !all_digits(rest))
    return std::nullopt;
  auto m = read_number(mhz);
  if (!m) return std::nullopt;
  return *m * 1e6 + *read_number(khz) * 1e3 + *read_number(rest);
}

// Limits the value before the cast, because converting a double outside the range of int64_t is
// undefined.
int64_t clamp_whole(double d, double limit) {
  if (!std::isfinite(d)) return 0;
  return static_cast<int64_t>(std::clamp(d, -limit, limit));
}

// The refusal shared by every change the panel sends: read-only, then lost, then not granted.
std::optional<std::string> change_why(bool read_only, bool lost, bool granted,
                                      const char* not_granted) {
  // The first reason that applies is the one given, so an operator is not sent to grant a
  // permission while the radio is read-only.
  if (read_only) return kReadOnlyWhy;
  if (lost) return kLostWhy;
  if (!granted) return not_granted;
  return std::nullopt;
}

}  // namespace

std::string format_hz(double hz) {
  if (!std::isfinite(hz) || !(hz > 0 && hz < kMaxDial)) return "-";
  // Rounded to whole hertz before it is split, so a carry reaches the higher groups: 14073999.6
  // becomes 14074000 and reads "14.074.000".
  auto n = static_cast<int64_t>(std::floor(hz + 0.5));
  return util::format("%d.%03d.%03d", static_cast<int>(n / 1000000),
                      static_cast<int>((n / 1000) % 1000), static_cast<int>(n % 1000));
}

// A text is no dial, even "14074000": the dial comes from the station as a number.
std::string format_hz(const Value& hz) {
  auto d = as_real(hz);
  return d ? format_hz(*d) : "-";
}

std::string short_hz(double hz) {
  if (!std::isfinite(hz) || !(hz > 0)) return "not known";
  std::string s = util::format("%.6f", hz / 1e6);
  while (!s.empty() && s.back() == '0') s.pop_back();
  size_t point = s.find('.');
  std::string whole = s.substr(0, point);
  std::string decimals = point == std::string::npos ? "" : s.substr(point + 1);
  // At least three decimals are kept: 7000000 Hz is stripped to "7." and filled up to "7.000 MHz",
  // while 5330500 Hz stays "5.3305 MHz".
  if (decimals.size() < 3) decimals.append(3 - decimals.size(), '0');
  return whole + "." + decimals + " MHz";
}

FreqEntry parse_freq(std::string_view typed) {
  std::string s = squeeze(typed);
  if (s.empty()) return {std::nullopt, "Type a frequency."};

  // The order matters: "14.074mhz" also ends in "hz", so the longer units must be tried before it.
  static const std::pair<std::string_view, double> units[] = {
      {"mhz", 1e6}, {"khz", 1e3}, {"hz", 1}, {"m", 1e6}, {"k", 1e3}};
  std::optional<double> unit;
  for (const auto& [tail, mult] : units) {
    if (ends_with(s, tail)) {
      s.resize(s.size() - tail.size());
      unit = mult;
      break;
    }
  }

  // With the unit gone only digits and points may remain. This also turns away signs and
  // exponents, which read_number would accept.
  bool numeric = std::all_of(s.begin(), s.end(), [](char c) { return is_digit(c) || c == '.'; });
  if (!numeric || std::none_of(s.begin(), s.end(), is_digit))
    return {std::nullopt, "A frequency is a number, such as 14.074 (MHz) or 146520 (kHz)."};
  auto points = std::count(s.begin(), s.end(), '.');

  double value = 0;
  // The grouped form already says which digits are hertz, so a unit typed after it does not scale
  // the value.
  if (points >= 2) {
    auto grouped = points == 2 ? read_grouped(s) : std::nullopt;
    if (!grouped) return {std::nullopt, "Write it as on the radio (7.074.000) or as MHz (7.074)."};
    value = *grouped;
  } else {
    auto n = read_number(s);
    if (!n) return {std::nullopt, "A frequency is a number, such as 14.074 (MHz)."};
    // Without a unit, the point or the size decides: "14.074" and "146" are MHz, "14074" is kHz
    // and "7074000" is Hz. The limits belong to the larger reading, so "1000" is 1000 kHz.
    if (unit)
      value = *n * *unit;
    else if (points == 1 || *n < 1000)
      value = *n * 1e6;
    else if (*n < 1000000)
      value = *n * 1e3;
    else
      value = *n;
  }

  // Multiplying a decimal by 1e6 can miss the whole hertz by a tiny fraction; rounding comes
  // before the range test, which in turn keeps the cast below within int64_t.
  double hz = std::floor(value + 0.5);
  if (!(hz >= 1000 && hz <= kMaxDial))
    return {std::nullopt, "That is outside what any radio tunes (1 kHz to 300 GHz)."};
  return {static_cast<int64_t>(hz), ""};
}

PowerEntry parse_power(std::string_view typed) {
  std::string s = squeeze(typed);
  // Takes off a single "w": "20 W" becomes "20", but "20 watts" still has letters and is refused
  // below.
  if (!s.empty() && s.back() == 'w') s.pop_back();
  if (s.empty()) return {std::nullopt, "Type the power in watts."};

  // Splitting at the first point leaves a second one in the fraction, where the digit test refuses
  // it. ".5" and "5." both pass; a lone point does not.
  size_t point = s.find('.');
  std::string_view whole = std::string_view(s).substr(0, point);
  std::string_view frac = point == std::string::npos ? "" : std::string_view(s).substr(point + 1);
  if (!all_digits(whole) || !all_digits(frac) || whole.size() + frac.size() == 0)
    return {std::nullopt, "A power is a number of watts, such as 20 or 0.5."};

  auto w = read_number(s);
  if (!w || *w < 0.1 || *w > 1000) return {std::nullopt, "Type a power from 0.1 to 1000 watts."};
  return {*w, ""};
}

std::string step_label(int64_t step) {
  if (step >= 1000000) return util::format("%g MHz", static_cast<double>(step) / 1e6);
  if (step >= 1000) return util::format("%g kHz", static_cast<double>(step) / 1e3);
  // The step is below 1000 here, so only the lower end needs a limit before the cast to int.
  return util::format("%d Hz", static_cast<int>(std::max<int64_t>(step, INT_MIN)));
}

int64_t step(double hz, int64_t step, int dir) {
  // Far beyond any dial, and small enough that base + step never overflows.
  constexpr double kLimit = 1e15;
  int64_t h = clamp_whole(std::floor(std::isfinite(hz) ? hz : 0), kLimit);
  // With no dial or no usable step the frequency comes back unchanged, which also keeps zero out
  // of the remainder below.
  if (h <= 0 || step <= 0) return h;
  step = std::min<int64_t>(step, static_cast<int64_t>(kLimit));
  int64_t base = h - h % step;
  // Steps land on multiples of the step. From 14074300 with a step of 1000, up gives 14075000 and
  // down gives 14074000; a second press down gives 14073000.
  int64_t next = dir > 0 ? base + step : (base < h ? base : base - step);
  // The result is at least one step, so stepping down does not reach zero, which would mean an
  // unknown frequency.
  return std::max(next, step);
}

std::vector<Band> bands(const Value& rows) {
  std::vector<Band> out;
  std::unordered_map<std::string, size_t> index;
  for (const Value& row : records(rows)) {
    std::string name = text(row, "band");
    if (name.empty()) continue;
    BandPart part{number(row, "lo_hz"), number(row, "hi_hz"), text(row, "mode")};
    // The index holds places in out rather than pointers, because out may move its elements as it
    // grows. Bands keep the order in which their names first appear.
    auto [it, fresh] = index.try_emplace(name, out.size());
    if (fresh) {
      out.push_back({name, part.lo, part.hi, {}});
    } else {
      Band& b = out[it->second];
      // The band stretches to the outermost edges of its parts, so parts of 144 to 145 and 146 to
      // 148 MHz make one band of 144 to 148. A frequency in the gap is on the band but in no part.
      b.lo = std::min(b.lo, part.lo);
      b.hi = std::max(b.hi, part.hi);
    }
    out[it->second].parts.push_back(std::move(part));
  }
  return out;
}

std::vector<Band> covered(const std::vector<Band>& all, const Value& ranges) {
  std::vector<std::pair<double, double>> spans;
  if (ranges.is_array()) {
    for (const Value& r : ranges) {
      if (!r.is_array() || r.size() < 2) continue;
      auto lo = as_number(r[0]), hi = as_number(r[1]);
      if (lo && hi) spans.emplace_back(*lo, *hi);
    }
  }
  // No usable range is taken as not knowing what the radio covers, so the whole list stays.
  if (spans.empty()) return all;
  std::vector<Band> out;
  for (const Band& b : all) {
    // Partial overlap is enough and edges count: a band of 144 to 148 MHz meets a range of 146 to
    // 174, because 146 <= 148 and 174 >= 144.
    bool meets = std::any_of(spans.begin(), spans.end(),
                             [&](const auto& s) { return s.first <= b.hi && s.second >= b.lo; });
    if (meets) out.push_back(b);
  }
  return out;
}

// Edges belong to the band, and where bands overlap or touch the first in the list wins. The mode
// stays empty when the frequency lies in no part or its part names none.
std::optional<BandAt> band_of(const std::vector<Band>& all, double hz) {
  if (!std::isfinite(hz) || !(hz > 0)) return std::nullopt;
  for (const Band& b : all) {
    if (!(b.lo <= hz && hz <= b.hi)) continue;
    BandAt at{b.name, std::nullopt};
    for (const BandPart& p : b.parts) {
      if (p.lo <= hz && hz <= p.hi) {
        if (!p.mode.empty()) at.mode = p.mode;
        // The first part that holds the frequency settles it, even one without a mode; later parts
        // are not consulted.
        break;
      }
    }
    return at;
  }
  return std::nullopt;
}

std::optional<double> plan_hz(std::string_view band) {
  for (const PlanEntry& e : kPlan)
    if (e.band == band) return e.hz;
  return std::nullopt;
}

// The last frequency used comes before the plan's, and both must lie within the band's present
// edges. With neither, band_pressed fills the entry field instead of tuning.
std::optional<double> band_target(const Band& band, const std::map<std::string, double>& last) {
  auto within = [&](double f) { return std::isfinite(f) && band.lo <= f && f <= band.hi; };
  if (auto it = last.find(band.name); it != last.end() && within(it->second)) return it->second;
  if (auto plan = plan_hz(band.name); plan && within(*plan)) return plan;
  return std::nullopt;
}

std::string mode_label(std::string_view mode) {
  static const std::pair<std::string_view, const char*> labels[] = {{"usb", "USB"},
                                                                    {"lsb", "LSB"},
                                                                    {"data-usb", "USB data"},
                                                                    {"data-lsb", "LSB data"},
                                                                    {"fm", "FM"},
                                                                    {"data-fm", "FM data"},
                                                                    {"am", "AM"},
                                                                    {"cw", "CW"},
                                                                    {"cwr", "CW reverse"}};
  for (const auto& [name, label] : labels)
    if (name == mode) return label;
  if (mode.empty() || mode == "unknown") return "not known";
  // A mode missing from the table is shown under the station's own name for it.
  return std::string(mode);
}

// The result follows the fixed order, not that of the csv: "fm,xyz,usb" gives usb, then fm. Names
// must match exactly, repeats collapse and others are dropped. The order is visible, since the
// mode dropdown falls back to the first entry.
std::vector<std::string> modes(std::string_view csv) {
  static const std::string_view order[] = {"data-usb", "usb", "data-fm", "fm", "lsb",
                                           "data-lsb", "am",  "cw",      "cwr"};
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t comma = csv.find(',', start);
    // On the last piece comma is npos, and substr cuts the oversized length off at the end of the
    // text.
    pieces.push_back(csv.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::vector<std::string> out;
  for (std::string_view m : order)
    if (std::find(pieces.begin(), pieces.end(), m) != pieces.end()) out.emplace_back(m);
  return out;
}

std::string keying_words(const Value& rig) {
  std::string tier = text(rig, "key_tier");
  if (tier == "cat-validated" || tier == "cat-writeonly") return "by a command to the radio";
  if (tier == "line") return "by a keying line (RTS or DTR)";
  // Reached by each remaining tier, an absent one included.
  return "by the radio's VOX (the sound itself keys it)";
}

Controls controls(const Value& rig, const Value& file, bool granted) {
  Controls c;
  bool lost = flag(rig, "device_lost");
  bool read_only = flag(rig, "cat_read_only");
  bool can_set_freq = flag(rig, "can_set_freq");
  bool can_set_mode = flag(rig, "can_set_mode");
  bool can_set_power = flag(rig, "can_set_power");
  bool may_change = granted && !lost && !read_only;

  c.reads_freq = flag(rig, "can_read_freq");
  c.reads_mode = flag(rig, "can_read_mode");
  c.set_freq = can_set_freq && may_change;
  // A statement writes nothing to the radio, so it needs the permission but is not held back by a
  // lost or read-only radio.
  c.state_freq = !c.reads_freq && granted;

  auto tune_why =
      change_why(read_only, lost, granted,
                 "Allow this applet to change the radio (Applets window) to tune from here.");
  // A radio that cannot be tuned gets advice about its dial; the refusals in tune_why are given
  // only when tuning would otherwise be possible. Once tuning is allowed, freq_why is empty.
  if (!can_set_freq && c.reads_freq)
    c.freq_why = "Turn the dial on the radio: its rig file reads the frequency but cannot set it.";
  else if (!can_set_freq)
    c.freq_why = "Turn the dial on the radio, then tell Pellix where it is below.";
  else
    c.freq_why = tune_why;

  c.modes = modes(text(file, "cat_modes"));
  // The list must not be empty, because the mode section falls back to its first entry.
  c.set_mode = can_set_mode && !c.modes.empty() && may_change;
  if (!c.set_mode) {
    // A mode refusal never speaks of the dial: a radio that cannot set its frequency may
    // still set its mode.
    if (!can_set_mode || c.modes.empty())
      c.mode_why = "Set the mode on the radio.";
    else
      c.mode_why = tune_why;
  }

  c.set_power = can_set_power && may_change;
  // A radio whose power cannot be set at all gets no reason; one is given only when the ability is
  // there but blocked.
  if (can_set_power && !c.set_power)
    c.power_why = change_why(
        read_only, lost, granted,
        "Allow this applet to change the radio (Applets window) to set the power from here.");

  c.sides = !text(rig, "tx_side").empty() || !text(rig, "split").empty();
  c.power = flag(rig, "can_read_power");
  c.swr = flag(rig, "can_read_swr");
  if (flag(rig, "can_read_alc") || flag(rig, "can_read_po"))
    c.meters_note =
        "The radio's ALC and output meters are read during Tune and the radio self test "
        "(Settings > Radio).";
  c.keyed_known = flag(rig, "ptt_read") || text(rig, "key_tier") != "vox";
  c.no_file = text(rig, "rig_ini").empty();
  return c;
}

namespace {

// The keying and tuning state, read once by controls_model and applied to each control in the
// list.
struct TuneNow {
  bool keyed = false;
  std::string state = "off";
  bool tuning = false;
  std::string block;
};

ControlItem make_item(const Value& ctl) {
  ControlItem it;
  std::string kind = text(ctl, "kind");
  // A kind other than "action" or "choice" is treated as a switch.
  it.kind = kind == "action" || kind == "choice" ? kind : "switch";
  it.id = words_of(field(ctl, "id"));
  it.label = words_of(field(ctl, "label"));
  if (it.label.empty()) it.label = it.id.empty() ? "?" : it.id;
  it.about = words_of(field(ctl, "about"));
  it.transmits = flag(ctl, "transmits");
  // set_control compares against this exact text to decide whether its note must say what was
  // sent; change both together.
  it.state = "not read";

  bool known = flag(ctl, "known");
  const Value& value = field(ctl, "value");
  const Value& values = field(ctl, "values");
  if (values.is_array()) {
    for (const Value& v : values) {
      if (it.options.size() >= kMaxOptions) break;
      if (!v.is_object()) continue;
      ControlOption opt;
      opt.value = field(v, "value");
      opt.words = words_of(field(v, "words"));
      if (opt.words.empty()) opt.words = words_of(opt.value);
      // A null value is never current, or an option without a value would match a control that
      // reports none.
      opt.current = known && !opt.value.is_null() && opt.value == value;
      it.options.push_back(std::move(opt));
    }
  }
  if (known) {
    auto cur = std::find_if(it.options.begin(), it.options.end(),
                            [](const ControlOption& o) { return o.current; });
    // A known value that matches no option is still shown, so 7 reads "value 7".
    it.state = cur != it.options.end() ? cur->words : "value " + words_of(value);
  }
  if (it.kind == "action") {
    // An action presses with its first option alone and drops the rest. One without options gets
    // no press, and its button is drawn disabled under the control's label.
    if (!it.options.empty()) it.press = ControlPress{it.options[0].value, it.options[0].words};
    it.options.clear();
    it.state.clear();
  }
  return it;
}

std::optional<std::string> press_why(const ControlItem& it, const TuneNow& tune, bool granted,
                                     bool read_only, bool lost) {
  // The permission comes first here, unlike in change_why.
  if (!granted) return "Allow this applet to change the radio (Applets window) to use it.";
  if (read_only) return kReadOnlyWhy;
  if (lost) return kLostWhy;
  if (it.transmits) {
    if (tune.tuning) return std::nullopt;  // the window shows Stop instead
    if (tune.keyed) return "Not while the radio transmits.";
    // Reached by a tune or test that has not keyed the radio yet, and by one that is not of the
    // "tuner" kind.
    if (tune.state != "off") return "A tune or a test is running.";
    if (!tune.block.empty()) return "Not now: " + tune.block + ".";
    return std::nullopt;
  }
  if (tune.keyed) return "Not while the radio transmits.";
  return std::nullopt;
}

}  // namespace

std::optional<ControlsModel> controls_model(const Value& res, const Value& rig, bool granted) {
  if (!is_record(res) || !(number(res, "count") > 0)) return std::nullopt;
  const Value& list = field(res, "controls");
  if (!list.is_array()) return std::nullopt;

  bool lost = flag(rig, "device_lost");
  bool read_only = flag(rig, "cat_read_only");
  TuneNow tune;
  // Either record may be the newer one, so keying reported by one of them is enough.
  tune.keyed = flag(rig, "keyed") || flag(res, "tx_active");
  if (auto s = as_text(field(res, "tune_state"))) tune.state = *s;
  // Only a tuner tune offers Stop. Another kind under way leaves tuning false while its state
  // still blocks the controls that transmit.
  tune.tuning = text(res, "tune_kind") == "tuner" && tune.state != "off";
  tune.block = text(res, "tune_block");

  ControlsModel model;
  model.tuning = tune.tuning;
  // A tune still waiting by its last answer while the radio reports keyed is on the air:
  // the operator is told the radio transmits as soon as any reading says so.
  model.tune_state = !tune.tuning ? "off" : tune.keyed ? "on_air" : tune.state;
  for (const Value& ctl : list) {
    if (model.items.size() >= kMaxControls) break;
    if (!ctl.is_object()) continue;
    ControlItem it = make_item(ctl);
    it.why = press_why(it, tune, granted, read_only, lost);
    it.can = !it.why;
    model.items.push_back(std::move(it));
  }
  // None rather than an empty model, so that the section draws no heading over nothing.
  if (model.items.empty()) return std::nullopt;
  return model;
}

std::optional<std::string> stale_question(const Value& rig, double now) {
  // A radio that reports its own frequency needs no statement, so nothing is asked about one.
  if (!is_record(rig) || flag(rig, "can_read_freq")) return std::nullopt;
  if (!(number(rig, "stated_hz") > 0)) return std::nullopt;
  double at = number(rig, "stated_unix");
  double lifted = number(rig, "tx_inhibit_lifted_unix");
  const char* before = "You said so before the station last started.";
  const char* lifted_why = "You lifted transmit inhibit after saying so.";
  auto said_ago = [&] { return "You said so " + ago(now - at) + "."; };

  std::string state = text(rig, "stated_state");
  // Even a fresh statement is questioned if transmit inhibit was lifted after it was made.
  if (state == "fresh") {
    if (at > 0 && lifted > at) return lifted_why;
    return std::nullopt;
  }
  if (state == "before_start") return before;
  if (state == "old") {
    // Without the time of the statement its age would count from 1970.
    if (!(at > 0)) return "You said so a while ago.";
    return said_ago();
  }
  // For a state other than the three above, the answer is worked out from the run, the age and the
  // inhibit time, in that order.
  if (!flag(rig, "stated_this_run")) return before;
  if (at > 0 && now - at >= kStaleS) return said_ago();
  if (at > 0 && lifted > at) return lifted_why;
  return std::nullopt;
}

std::string ago(double seconds) {
  // NaN must go before the clamp, which cannot order it; a time in the future gives a negative age
  // and reads "just now".
  if (std::isnan(seconds)) seconds = 0;
  auto s = static_cast<int64_t>(std::floor(std::clamp(seconds, 0.0, 1e12)));
  if (s < 90) return "just now";
  // Rounded to the nearest minute. Starting at 90 seconds, where (90 + 30) / 60 is 2, means the
  // singular is not needed; 3599 seconds reads "60 minutes ago".
  if (s < 3600) return util::format("%d minutes ago", static_cast<int>((s + 30) / 60));
  if (s < 2 * 86400) {
    // Half an hour rounds up: 5399 seconds is still "an hour ago" and 5400 is "2 hours ago". Days
    // take over from 48 hours.
    int h = static_cast<int>((s + 1800) / 3600);
    if (h == 1) return "an hour ago";
    return util::format("%d hours ago", h);
  }
  return util::format("%d days ago", static_cast<int>((s + 43200) / 86400));
}

std::string auto_words(std::string_view basis) {
  if (basis == "mode") return "Auto goes by the radio's mode.";
  if (basis == "frequency") return "Auto goes by the band of the frequency the radio reports.";
  if (basis == "stated") return "Auto goes by the band of the frequency you said.";
  if (basis == "stated_before_start")
    return "Auto is waiting: you said the frequency before the station last started. Confirm it "
           "above.";
  if (basis == "stated_old")
    return "Auto is waiting: you said the frequency a while ago. Confirm it above.";
  return "Auto has nothing to go by yet: the radio reports no mode, and its frequency is not "
         "known.";
}

std::optional<ModeHint> mode_hint(const std::optional<std::string>& band_mode,
                                  std::string_view radio_mode,
                                  const std::vector<std::string>& offered) {
  if (!band_mode || radio_mode.empty() || radio_mode == "unknown") return std::nullopt;
  bool in_fm = radio_mode == "fm" || radio_mode == "data-fm";
  auto first_offered = [&](const char* a, const char* b) -> std::optional<std::string> {
    // The data mode is tried before the plain one. If the radio's file offers neither, the hint
    // keeps its text but has no mode for a button.
    for (const char* m : {a, b})
      if (std::find(offered.begin(), offered.end(), m) != offered.end()) return m;
    return std::nullopt;
  };
  std::string label = mode_label(radio_mode);
  // The two tests are not symmetrical: in an FM part each known mode outside FM brings a hint, but
  // in a USB part only FM does, so CW or LSB there passes without one.
  if (*band_mode == "fm" && !in_fm)
    return ModeHint{"This part of the band is usually FM; the radio is in " + label + ".",
                    first_offered("data-fm", "fm")};
  if (*band_mode == "usb" && in_fm)
    return ModeHint{"This part of the band is usually USB; the radio is in " + label + ".",
                    first_offered("data-usb", "usb")};
  return std::nullopt;
}

double swr_fill(double swr) {
  if (std::isnan(swr) || swr < 1) return 0;
  // The bar runs from 1 to 3: an SWR of 2 fills (2 - 1) / 2 = 0.5, and 3 or more fills it
  // completely.
  return std::min((swr - 1) / 2, 1.0);
}

}  // namespace pellix::rig::panel
