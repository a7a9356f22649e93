// The radio section: the radio's name, its connection, keying and sides, and its Meters.
#include "parts_view.h"
#include "pellix/util.h"
#include "window.h"

namespace pellix::rig {

using pellix::flag;
using pellix::number;
using pellix::text;
using pellix::Tone;
using pellix::util::format;

namespace {

struct Words {
  std::string text;
  Tone tone = Tone::normal;
};

// The first match wins, so the order ranks the causes: no radio chosen hides a port still awaited,
// and a lost port hides silence on it. The station's own error text is shown as it came, and only
// when no flag above explains the state.
Words connection(const Value& st) {
  if (!st.is_object()) return {"asking the station...", Tone::muted};
  if (text(st, "backend") == "none" && text(st, "rig_ini").empty())
    return {"no radio chosen", Tone::warn};
  if (flag(st, "rig_waiting")) return {"waiting for its port to appear", Tone::warn};
  if (flag(st, "device_lost")) return {"not answering (its port is lost)", Tone::alert};
  if (flag(st, "cat_silent")) return {"not answering its commands; keying still works", Tone::warn};
  if (std::string e = text(st, "error"); !e.empty()) return {e, Tone::alert};
  return {"ready", Tone::ok};
}

std::string side_words(const std::string& side) {
  if (side == "b") return "B (sub)";
  if (side == "a") return "A (main)";
  return "-";
}

// Words other than on and off, an empty text among them, become a dash.
std::string split_words(const std::string& split) {
  return split == "on" || split == "off" ? split : "-";
}

}  // namespace

void Window::radio_section(Column& col) {
  heading(col, "The radio");
  std::string name = text(file_, "rig_name");
  if (name.empty()) name = text(status_, "rig_ini");
  // Before the station answered, nobody knows whether a radio is chosen.
  if (!has_status() && name.empty())
    fact(col, "Radio", "asking the station...", {.tone = Tone::muted});
  else
    fact(col, "Radio", name.empty() ? "none chosen" : name);
  Words state = connection(status_);
  fact(col, "State", state.text, {.tone = state.tone});
  if (has_status()) {
    fact(col, "Keyed", panel::keying_words(status_));
    // Without this guard, a keyed flag that is simply not set would be shown as receiving.
    if (offer_.keyed_known) {
      if (flag(status_, "keyed")) {
        fact(col, "Now", "TRANSMITTING", {.tone = Tone::alert, .strong = true});
        // How long it has been on the air, so a key left on shows at a glance.
        if (auto s = pellix::as_number(pellix::field(status_, "keyed_s")); s && *s >= 0)
          fact(col, "On the air for", format("%.0f s", *s), {.tone = Tone::alert});
      } else
        fact(col, "Now", "receiving", {.tone = Tone::ok});
    }
  }
  if (offer_.sides) {
    std::string split = text(status_, "split");
    fact(col, "Transmits on", side_words(text(status_, "tx_side")));
    fact(col, "Split", split_words(split));
    double rx = number(status_, "split_rx_dial_hz");
    if (split == "on" && rx > 0) fact(col, "Receives on", panel::short_hz(rx));
    col.hint("Change the side and split on the radio.");
  }
  // Being able to set the power does not open the meters by itself: offer_.power or offer_.swr is
  // needed.
  if (has_status() && (offer_.power || offer_.swr)) meters(col);
  if (offer_.meters_note) col.hint(*offer_.meters_note);
}

void Window::meters(Column& col) {
  heading(col, "Meters");
  double watts = number(status_, "tx_power_w");
  if (offer_.power) fact(col, "Power set to", watts > 0 ? format("%g W", watts) : "-");
  if (offer_.set_power) {
    Follower& f = power_field_;
    // The field is refilled only when the station's figure differs from the one it was last filled
    // from, so typing survives redraws. With 20 W reported the field reads 20; the operator types
    // 50, and that stays until the report changes, say to 45, which then replaces it.
    if (!f.from || *f.from != watts) {
      f.text = watts > 0 ? format("%g", watts) : "";
      f.from = watts;
    }
    auto row = col.row({3, 2});
    auto typed = ui_.input(row[0], f.text,
                           {.placeholder = "watts, e.g. 20", .max_bytes = 24, .key = "power"});
    if (ui_.button(row[1], "Set power") || typed.submitted) {
      auto entry = panel::parse_power(f.text);
      if (!entry.watts) {
        set_note(entry.message, Tone::warn);
      } else {
        // Forgetting the source makes the next draw refill the field from the status, so it shows
        // what the station reports rather than what was typed. A refused entry skips this, and its
        // text stays to be corrected.
        f.from.reset();
        send_power(*entry.watts);
      }
    }
    col.hint(
        "The radio holds the power to its own limits and shows what it took. Not while the "
        "radio self test has it lowered.");
  } else if (offer_.power_why) {
    col.hint(*offer_.power_why);
  }
  if (!offer_.swr) return;
  double swr = number(status_, "swr_ratio");
  bool high = flag(status_, "swr_high");
  pellix::TextOpts o;
  if (high) o = {.tone = Tone::alert, .strong = true};
  fact(col, "SWR", swr > 0 ? format("%.1f", swr) : "-", o);
  // A ratio of 0 or less counts as no reading. Above that, the figure is live only while keyed;
  // otherwise it is left from the last transmission.
  const char* caption = swr <= 0                 ? "read while transmitting"
                        : flag(status_, "keyed") ? "now"
                                                 : "last transmission";
  // Without a reading the bar is empty; a ratio of 2.0 fills half of it.
  ui_.progress(col.next(), panel::swr_fill(swr > 0 ? swr : 0), caption);
  if (high)
    col.hint("The SWR is high: check the antenna and the tuner before sending again.", Tone::alert);
}

}  // namespace pellix::rig
