/*
 * Runs the diagnostics window: it restores and saves the current tab and the log level, draws the
 * tab bar and hands the rest of the area to the view of the current tab. The views share win_
 * through the Ctx made in draw_tab, so answers and choices outlive a change of tab. win_.tab
 * counts from 1, while rows::kTabs and the tab widgets count from 0, hence the steps of one
 * between them.
 */
#include "applet.h"

#include "pellix/util.h"

namespace pellix::diagnostics {

namespace {

// A tab key of the arguments: `tab`, or the navigation target "diagnostics:{key}".
std::optional<int> tab_of(const Value& args) {
  // A `tab` that is text settles the matter: with an unknown key the result is empty and `target`
  // is not looked at.
  if (auto key = pellix::as_text(pellix::field(args, "tab"))) return rows::tab_index(*key);
  if (auto target = pellix::as_text(pellix::field(args, "target"))) {
    // The prefix is 12 characters long, so "diagnostics:log" leaves "log".
    if (pellix::util::starts_with(*target, "diagnostics:"))
      return rows::tab_index(std::string_view(*target).substr(12));
  }
  return std::nullopt;
}

}  // namespace

pellix::AppletInfo info() {
  pellix::AppletInfo i;
  i.name = "diagnostics";
  i.title = "Diagnostics";
  i.icon = "v1 #102030 #000 #406040 #40e070 B01 L248WuW L368WGWKGSmaKiauW";
  i.menu = "Tools";
  i.width = 640;
  i.height = 520;
  i.needs = 5;
  i.rules = {"rows"};
  return i;
}

// The link callback reaches win_ through `this`, so it is detached before the members are
// destroyed.
Diagnostics::~Diagnostics() { link_listener_.off(); }

void Diagnostics::load(const Value& saved) {
  watch_link();
  if (!pellix::is_record(saved)) return;
  if (auto key = pellix::as_text(pellix::field(saved, "tab")))
    if (auto t = rows::tab_index(*key)) win_.tab = *t;
  // The log feed indexes rows::kShow with show - 1, so a saved value outside 1 to 3 is dropped.
  if (auto show = pellix::as_integer(pellix::field(saved, "show"));
      show && *show >= 1 && *show <= 3)
    win_.show = static_cast<int>(*show);
}

// The link's comings and goings, for the window's life.
void Diagnostics::watch_link() {
  if (link_listener_) return;
  try {
    link_listener_ = host_.link.on("link", [this](const Value& ev) {
      if (!pellix::flag(ev, "connected")) return;
      win_.log.link_back();
      // Due at once; the time of the last answer stays, so the status still tells its age.
      for (Source* s : {&win_.health, &win_.counters, &win_.candidates, &win_.routes})
        s->due = true;
    });
  } catch (const std::exception&) {
    // The station's state is not known yet: tried again at the next draw.
  }
}

Value Diagnostics::save() {
  return Value{{"tab", rows::kTabs[static_cast<size_t>(win_.tab - 1)].key}, {"show", win_.show}};
}

void Diagnostics::opened(const Value& args) {
  if (auto t = tab_of(args)) win_.tab = *t;
}

void Diagnostics::tabs(Rect r, float w) {
  pellix::Ui& ui = host_.ui;
  int index = win_.tab - 1;
  std::vector<std::string> labels = rows::tab_labels();
  bool changed = w < 480 ? ui.dropdown(r, labels, index, {.key = "tabs"}).changed
                         : ui.tabs(r, labels, index, {.key = "tabs"});
  if (changed && index >= 0 && index < static_cast<int>(labels.size())) win_.tab = index + 1;
}

void Diagnostics::draw(float w, float h) {
  pellix::Ui& ui = host_.ui;
  // This uses the rate the previous draw left, then falls back to 1, so a view that needs faster
  // redraws must set it again in each draw.
  ui.redraw(win_.rate);
  win_.rate = 1;
  watch_link();
  if (pellix::too_small(ui, w, h, 240, 180)) return;
  float g = ui.gap();
  Rect bar{g, g, w - 2 * g, ui.control_height()};
  if (w < 480) bar.w = std::min(bar.w, 260.0f);
  tabs(bar, w);
  if (rows::kTabs[static_cast<size_t>(win_.tab - 1)].key != "log") win_.log.stop();
  float top = bar.bottom() + 2 * g;
  draw_tab({g, top, w - 2 * g, h - top - g});
}

void Diagnostics::draw_tab(Rect area) {
  Ctx c{host_.ui, host_.link, win_, life_};
  std::string_view key = rows::kTabs[static_cast<size_t>(win_.tab - 1)].key;
  if (key == "health")
    health_tab(c, area);
  else if (key == "selftest")
    self_test_tab(c, area);
  else if (key == "catprofile")
    cat_profile_tab(c, area);
  else if (key == "log")
    log_tab(c, area);
  else if (key == "counters")
    counters_tab(c, area);
  else
    relay_tab(c, area);
}

}  // namespace pellix::diagnostics
