// The Radio controls section: the radio's own switches, choices and actions from its rig
// file. Widget identities come from positions, never from the station's ids or values.
#include <algorithm>
#include <set>

#include "parts_view.h"
#include "window.h"

namespace pellix::rig {

using pellix::Tone;
void Window::controls_section(Column& col) {
  auto model = panel::controls_model(controls_.held, status_, granted_);
  if (!model) return;
  heading(col, "Radio controls");
  for (size_t i = 0; i < model->items.size(); ++i) {
    ui_.push_scope("ctl" + std::to_string(i));
    control_item(col, model->items[i], *model);
    ui_.pop_scope();
  }
  // Each distinct reason once, however many controls share it, under all of them: a reason
  // that comes with keying must not push Stop from under the operator's pointer.
  std::set<std::string> reasons_shown;
  for (const panel::ControlItem& item : model->items)
    if (item.why && reasons_shown.insert(*item.why).second) col.hint(*item.why);
}

void Window::control_item(Column& col, const panel::ControlItem& item,
                          const panel::ControlsModel& model) {
  if (item.kind == "action") {
    std::string words = item.press ? item.press->words : item.label;
    Rect r = col.next();
    r.w = std::min(r.w, std::max(button_width(ui_, words), r.w / 2));
    if (!item.transmits) {
      if (ui_.button(r, words, {.enabled = item.can && item.press, .key = "press"}) && item.press)
        set_control(item, item.press->value);
      return;
    }
    // Stop takes the press button's place and the hints under both take the same height, so
    // Stop appears under the pointer that pressed and stays there while the tune runs.
    std::string about = item.about.empty() ? "This keys the radio." : item.about;
    float w = col.width();
    float hint_h =
        std::max({ui_.wrapped_height(about, w), ui_.wrapped_height("The radio is transmitting.", w),
                  ui_.wrapped_height("Waiting for clear air.", w)});
    if (model.tuning) {
      if (ui_.button(r, "Stop", {.tone = Tone::alert, .key = "stop"})) stop_control(item);
      if (model.tune_state == "on_air")
        ui_.hint(col.next(hint_h), "The radio is transmitting.", Tone::alert);
      else
        ui_.hint(col.next(hint_h), "Waiting for clear air.", Tone::normal);
      return;
    }
    if (ui_.button(r, words, {.enabled = item.can && item.press, .key = "press"}) && item.press)
      press_control(item, item.press->value);
    ui_.hint(col.next(hint_h), about, Tone::warn);
    return;
  }

  fact(col, item.label, item.state);
  size_t n = item.options.size();
  if (n == 0) return;
  size_t per_row = std::max<size_t>(2, std::min<size_t>(n, 4));
  std::vector<float> weights(per_row, 1.0f);
  for (size_t i = 0; i < n; i += per_row) {
    auto cells = pellix::split_row(col.next(), weights, ui_.gap());
    for (size_t j = 0; j < per_row && i + j < n; ++j) {
      const panel::ControlOption& opt = item.options[i + j];
      std::string label = opt.current ? "[" + opt.words + "]" : opt.words;
      std::string key = "opt" + std::to_string(i + j);
      if (ui_.button(cells[j], label,
                     {.enabled = item.can && !opt.current, .selected = opt.current, .key = key}))
        set_control(item, opt.value);
    }
  }
}

}  // namespace pellix::rig
