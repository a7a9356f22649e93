// The Rig control window on the test doubles: a station that answers every poll, a radio with
// CAT and one without, and frames drawn through the recording toolkit.
#pragma once

#include <gtest/gtest.h>

#include "applet.h"
#include "pellix/testing/fakes.h"

namespace pellix::rig::testing {

using pellix::Value;
using pellix::testing::Fakes;
using pellix::testing::Target;
using pellix::testing::Widget;

// The commands the real link accepts only during an operator's press.
inline const std::set<std::string, std::less<>> kPressCommands = {
    "set_rig_freq",       "set_rig_mode",    "set_rig_power",     "set_rig_stated_freq",
    "set_fpellix_config", "set_rig_control", "press_rig_control", "stop_rig_control"};

inline Value band_rows() {
  auto row = [](const char* band, int64_t lo, int64_t hi, const char* mode) {
    return Value{{"band", band}, {"lo_hz", lo}, {"hi_hz", hi}, {"mode", mode}};
  };
  return Value::array(
      {row("60 m", 5330500, 5406500, "usb"), row("40 m", 7000000, 7300000, "usb"),
       row("20 m", 14000000, 14350000, "usb"), row("4 m", 70000000, 70500000, "usb"),
       row("2 m", 144000000, 144500000, "usb"), row("2 m", 144500001, 148000000, "fm")});
}

// A radio the station drives: it reads and sets frequency, mode and power.
inline Value cat_status() {
  return Value{{"backend", "cat"},
               {"rig_ini", "test.ini"},
               {"can_read_freq", true},
               {"can_set_freq", true},
               {"can_read_mode", true},
               {"can_set_mode", true},
               {"can_read_power", true},
               {"can_set_power", true},
               {"can_read_swr", true},
               {"ptt_read", true},
               {"key_tier", "cat-validated"},
               {"dial_hz", 14074000},
               {"mode", "usb"},
               {"tx_power_w", 50},
               {"swr_ratio", 1.3},
               {"rig_writes", 3},
               {"rig_write_note", ""},
               {"has_controls", false}};
}

// A radio without CAT: keyed by VOX, its frequency stated by the operator.
inline Value vox_status() {
  return Value{{"backend", "none"},
               {"rig_ini", "vox.ini"},
               {"key_tier", "vox"},
               {"has_controls", false},
               {"rig_writes", 0}};
}

inline Value rig_file() {
  return Value{{"rig_name", "Test Radio"},
               {"cat_modes", "usb,data-usb,fm,data-fm"},
               {"rig_freq_ranges", Value::array({Value::array({1800000, 54000000}),
                                                 Value::array({144000000, 148000000})})},
               {"manual_settings", Value::array()}};
}

inline Value fm_config() {
  return Value{{"enabled", false}, {"from_rig", true}, {"auto_basis", "mode"}};
}

struct RigWindow : ::testing::Test {
  Fakes f;
  RigControl applet{f.host};
  float w = 760, h = 560;

  RigWindow() {
    f.link.needs_press(kPressCommands);
    f.link.answer("rig_status", cat_status());
    f.link.answer("get_rig_file", rig_file());
    f.link.answer("get_band_table", Value{{"rows", band_rows()}});
    f.link.answer("get_fpellix_config", fm_config());
    f.link.answer("get_rig_controls", Value{{"count", 0}, {"controls", Value::array()}});
    for (const auto& cmd : kPressCommands) f.link.answer(cmd, Value::object());
  }

  void start() { applet.load(nullptr); }
  void frame() { f.frame(applet, w, h); }
  // Draws until the answers the window asks for on its first frames have come.
  void settle() {
    start();
    for (int i = 0; i < 3; ++i) {
      frame();
      f.advance(0.1);
    }
    frame();
  }
  // Half a second passes between frames, as the window asks.
  void run(double secs) {
    for (double t = 0; t < secs; t += 0.5) {
      f.advance(0.5);
      frame();
    }
  }
  const Widget& button(const Target& t) { return f.ui.at("button", t); }
  bool shows(std::string_view text) { return f.ui.shows(text); }
  std::string dial() {
    auto found = f.ui.find("heading");
    return found.empty() ? "" : found.front()->text;
  }
  const Widget* find_section(std::string_view name) {
    for (const Widget* w : f.ui.find("section"))
      if (w->text == name) return w;
    return nullptr;
  }
  bool has_section(std::string_view name) { return find_section(name) != nullptr; }
  const Widget& section(std::string_view name) {
    const Widget* w = find_section(name);
    if (!w) throw std::out_of_range("no section " + std::string(name));
    return *w;
  }
  // The text in the top line's place of the radio's name.
  const Widget* top() {
    for (const Widget* l : f.ui.find("label"))
      if (l->strong && l->rect.y < 12) return l;
    return nullptr;
  }
};

}  // namespace pellix::rig::testing
