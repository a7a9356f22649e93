// The values the Toolbox holds, and the rules around them: what save() hands over and how
// load() checks it, the level as a percent, the list of dots. Pure: no widget, no link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pellix/value.h"

namespace pellix::toolbox {

inline constexpr int kTabs = 6;
inline constexpr int kChoices = 3;
inline constexpr size_t kMaxDots = 200;

const std::vector<std::string>& tab_names();
const std::vector<std::string>& choice_names();

struct Dot {
  double x = 0;
  double y = 0;
};

struct Held {
  int tab = 1;  // from 1
  std::string name = "world";
  bool shout = false;
  double level = 0.5;  // 0 to 1
  int choice = 1;      // from 1
  std::string notes = "Type here.\nThe text area keeps lines.";
  std::vector<Dot> dots;  // oldest first
  double angle = 0;       // radians
  std::string saved_text;
  std::string file_status;
  int64_t runs = 0;  // handovers since the window opened
  std::string open_key = "air";
  std::string menu_line;             // "" none
  std::string narrow_page = "list";  // "list" or "log"
};

// What save() hands over: tab, name, shout, level, choice, notes, runs and dots.
pellix::Value handover(const Held& held);
// Takes every handed value that passes its check and leaves the rest; a null does nothing.
void take_handover(Held& held, const pellix::Value& saved);

// The level as a whole percent, rounded half up, and as the progress bar's text.
int percent(double level);
std::string percent_text(double level);

// A new dot; past kMaxDots the oldest goes.
void add_dot(std::vector<Dot>& dots, Dot dot);

// The greeting the "Greet" button toasts.
std::string greeting(const std::string& name, bool shout);

// "Runs since opened": 1 in a freshly opened window.
int64_t runs_shown(int64_t runs);

}  // namespace pellix::toolbox
