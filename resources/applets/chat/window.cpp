// The frame: the core's upkeep around it, the too-small hint, the wide and narrow layouts,
// the split between the list and the thread, and the menu "line".
#include "window.h"

#include <cmath>

#include "pellix/util.h"

namespace pellix::chat {

namespace {
constexpr double kRedraws = 2;  // a second, so lines from the station show while idle
}

Window::Window(Core& core, Host& host) : core_(core), host_(host), ui_(host.ui), link_(host.link) {}

threads::Clock Window::clock(double now_ms) const {
  auto now = static_cast<int64_t>(now_ms);
  return [now](int64_t ms) { return util::clock(ms, false, now); };
}

const threads::Thread* Window::shown() const {
  const Upkeep& u = core_.upkeep();
  if (const threads::Thread* t = u.all.find(core_.state().open)) return t;
  return u.listed.empty() ? nullptr : &u.listed.front();
}

std::string Window::open_row() const {
  const threads::Thread* t = shown();
  return t ? row_key(t->key) : std::string();
}

bool Window::has_compact_rows() {
  if (!compact_rows_) {
    // An older toolkit refuses the option it does not know.
    try {
      ui_.chat_list({0, 0, 1, 1}, {}, {.key = "compact_probe", .compact = true});
      compact_rows_ = true;
    } catch (const std::exception&) {
      compact_rows_ = false;
    }
  }
  return *compact_rows_;
}

void Window::draw(float w, float h) {
  core_.frame_begin();
  ui_.redraw(kRedraws);
  if (too_small(ui_, w, h)) {
    core_.frame_end();
    return;
  }
  bool in_view = host_.runtime.in_view();
  if (in_view && !was_in_view_) divider_seen_.reset();  // back in view: the divider anew
  was_in_view_ = in_view;
  log_drawn_ = false;

  Rect area{kEdge, kEdge, w - 2 * kEdge, h - 2 * kEdge};
  const State& s = core_.state();
  View& v = core_.view();
  const Upkeep& u = core_.upkeep();
  has_compact_rows();
  if (w >= kWideW) {
    if (s.list_hidden)
      draw_pane(area, "show");
    else
      wide(area);
    if (!results_open_) core_.mark_seen(u.all.find(core_.state().open));
  } else if (v.page == "list") {
    draw_list(area, true);
  } else {
    draw_pane(area, "back");
    if (!results_open_) core_.mark_seen(u.all.find(core_.state().open));
  }
  if (!log_drawn_) divider_seen_.reset();  // shown again later: the divider anew
  run_menu();
  archive_question(w, h);
  core_.frame_end();
}

void Window::wide(Rect area) {
  State& s = core_.state();
  bool strip_ok = has_compact_rows();
  float strip_w = std::floor(ui_.control_height() * 5.5f);
  Shares sh = shares(area.w, strip_ok ? std::optional<float>(strip_w) : std::nullopt);
  bool compact = strip_ok && s.list_compact;
  float rest = compact ? sh.fit_strip(s.strip_ratio) : sh.fit(s.ratio);
  // While dragged the bar follows the pointer; what it makes is decided when it is let go,
  // so a drag that goes on cannot select text in the thread.
  SplitResult sp = ui_.splitter(area, rest, {.min = 0.05f, .max = sh.widest, .key = "split"});
  ListPlace place = compact ? ListPlace::strip : ListPlace::whole;
  if (sp.dragging || sp.released) place = place_at(sh, sp.share);
  dragging_ = sp.dragging ? std::optional<ListPlace>(place) : std::nullopt;
  if (sp.released) {
    if (place == ListPlace::none) {
      s.list_hidden = true;
    } else if (place == ListPlace::strip) {
      s.list_compact = true;
      s.strip_ratio = sp.share;
    } else {
      s.list_compact = false;
      s.ratio = sh.fit(sp.share);
    }
    core_.save();
  }
  if (place == ListPlace::whole)
    draw_list(sp.first, false);
  else if (place == ListPlace::strip)
    draw_strip(sp.first);
  draw_pane(sp.second, "hide");
}

void Window::run_menu() {
  const Menu& menu = core_.view().menu;
  int picked = ui_.menu("line", menu.items);
  if (picked < 0 || picked >= static_cast<int>(menu.actions.size())) return;
  auto action = menu.actions[picked];  // the action may fill the menu anew
  if (action) action();
}

std::string Window::fit_lines(std::string_view text, float width, int lines) {
  float most = lines * ui_.line_height();
  if (ui_.wrapped_height(text, width) <= most) return std::string(text);
  // The longest start that fits with an ellipsis, by halving. A stop or a space just before
  // the ellipsis goes, so a cut never reads "then.…".
  auto cut_at = [&](size_t n) {
    std::string cut = util::cut_utf8(text.substr(0, n), n);
    while (!cut.empty() && std::string_view(" .,;:").find(cut.back()) != std::string_view::npos)
      cut.pop_back();
    return cut + "\xe2\x80\xa6";
  };
  size_t lo = 0, hi = text.size();
  while (lo < hi) {
    size_t mid = (lo + hi + 1) / 2;
    if (ui_.wrapped_height(cut_at(mid), width) <= most)
      lo = mid;
    else
      hi = mid - 1;
  }
  return cut_at(lo);
}

}  // namespace pellix::chat
