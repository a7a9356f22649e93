// What the window shows beside the thread list that the core's operations change too:
// opening a thread, sending and the line menu reset or fill it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "threads.h"

namespace pellix::chat {

// The line the operator clicked in the log, and how often the station heard it.
struct Clicked {
  std::string thread;  // its thread key
  std::string line;    // its log row key
  std::optional<std::string> heard;
};

// The toolkit's menu named "line": its labels and, in the same order, what each does.
struct Menu {
  std::vector<std::string> items;
  std::vector<std::function<void()>> actions;

  void clear() {
    items.clear();
    actions.clear();
  }
  void add(std::string label, std::function<void()> action) {
    items.push_back(std::move(label));
    actions.push_back(std::move(action));
  }
};

// A line found in the history: its thread shows it, scrolled to and marked, even when the
// line is older than the lines Chat holds.
struct Reveal {
  std::string thread;
  threads::Line line;
};

struct View {
  bool adding_new = false;             // "+ New" is open
  std::optional<std::string> to_call;  // the station the To control names; none: everyone
  std::optional<Clicked> clicked;
  std::string page = "list";  // on a narrow window: "list" or "thread"
  bool to_stale = true;       // the To choices are to be made again
  std::string typed;          // the line being typed
  bool focus_typed = false;   // the field takes the keyboard on the next frame (a reply begun)
  bool select_all = false;    // the log selects all its text on the next frame
  std::optional<Reveal> reveal;
  Menu menu;
};

}  // namespace pellix::chat
