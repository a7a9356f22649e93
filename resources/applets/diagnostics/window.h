// What the Diagnostics window holds for its life, and the tabs that draw it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log_feed.h"
#include "pellix/link.h"
#include "pellix/ui.h"
#include "rows.h"
#include "station.h"

namespace pellix::diagnostics {

using pellix::Rect;
using pellix::Value;

// The self test's choices, for the window's life; all start unticked.
struct SelfTestChoices {
  bool read_meter = false;
  bool lower_power = false;
  std::vector<std::string> typed;  // the readings of the current wait, by tone
  std::string refusal;             // the last refusal of the readings
  bool was_awaiting = false;
  float content_h = 0;
};

struct CatChoices {
  bool key_test = false;
  bool usb_serial = false;
  bool mailto_chosen = false;
  float content_h = 0;
};

struct Window {
  int tab = 1;   // a position in rows::kTabs
  int show = 2;  // a position in rows::kShow
  std::string find;

  Source health{"get_audio_health", 5};
  Source counters{"get_diagnostics", 3};
  Source candidates{"get_relay_candidates", 3};
  Source routes{"get_relay_routes", 3};
  LogFeed log;

  double rate = 1;  // redraws a second asked for the next draw

  // Views made again only when their answer changes.
  int64_t health_made = -1;
  std::optional<std::string> health_error_made;
  rows::HealthView health_view;
  int64_t counters_made = -1;
  std::vector<rows::CounterRow> counter_rows;

  // Content heights of the last draw (drawn straight when they fit, else scrolled).
  float health_h = 0;
  float counters_h = 0;

  std::string log_menu_line;  // the line the log's menu was opened on ("" empty space)
  std::string log_selection;  // the line log's selected text

  SelfTestChoices self;
  CatChoices cat;
};

// What a tab draws with.
struct Ctx {
  pellix::Ui& ui;
  pellix::Link& link;
  Window& win;
  const pellix::Life& life;
};

void health_tab(Ctx& c, Rect area);
void self_test_tab(Ctx& c, Rect area);
void cat_profile_tab(Ctx& c, Rect area);
void log_tab(Ctx& c, Rect area);
void counters_tab(Ctx& c, Rect area);
void relay_tab(Ctx& c, Rect area);

// --- Shared pieces ---

struct Tool {
  std::string label;
  std::function<void()> press;
};

// The first row of a polled tab: the status at the left, the buttons at the right (or on a
// row of their own under it when they leave less than 120 beside them). Gives its height.
float toolbar(pellix::Ui& ui, Rect area, std::string_view status, const std::vector<Tool>& tools);
// "Copy" and "Share" (when the client can share) of a text made at the press.
void add_copy_share(std::vector<Tool>& tools, pellix::Ui& ui, std::function<std::string()> make);
float button_width(pellix::Ui& ui, std::string_view label);

// A heading; one wider than its place wraps as strong text. Gives the height used.
float heading(pellix::Ui& ui, Rect r, std::string_view text);
float heading(pellix::Column& col, std::string_view text);
// A checkbox whose label wraps beside the box when it does not fit on one line.
float checkbox_width(pellix::Ui& ui, std::string_view label);
float checkbox_height(pellix::Ui& ui, float w, std::string_view label);
bool checkbox(pellix::Ui& ui, Rect r, std::string_view label, bool& value);

// A station_test call, protected: the status record, or an empty one when it raised.
Value test_status(pellix::Link& link, pellix::StationTest op, const Value& args);
// A test action; a refusal shows as an error toast with its reason. Gives whether it was
// accepted, and puts the reason shown (empty when accepted) in `shown` when given.
bool test_action(Ctx& c, pellix::StationTest op, const Value& args, std::string* shown = nullptr);

}  // namespace pellix::diagnostics
