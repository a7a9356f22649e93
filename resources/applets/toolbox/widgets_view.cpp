// The Widgets page: the toolkit's controls under one another in a column.
#include <algorithm>

#include "views.h"

namespace pellix::toolbox {

using pellix::Column;
using pellix::Rect;
using pellix::Tone;

float widgets_page(pellix::Ui& ui, Rect area, Held& held) {
  Column col(ui, area);
  ui.section(col.next(), "Fields and buttons");

  auto greet = col.row({2, 1});
  ui.input(greet[0], held.name, {.placeholder = "your name"});
  if (ui.button(greet[1], "Greet")) ui.toast(greeting(held.name, held.shout), Tone::ok);

  ui.checkbox(col.next(), "Shout", held.shout);

  auto level = col.row({1, 1});
  if (ui.slider(level[0], "Level", held.level, 0, 1, {.format = "%.2f"}))
    held.level = std::clamp(held.level, 0.0, 1.0);
  ui.progress(level[1], held.level, percent_text(held.level));

  int choice = held.choice - 1;
  if (ui.choice(col.next(), choice_names(), choice) && choice >= 0 && choice < kChoices)
    held.choice = choice + 1;

  ui.section(col.next(), "Text");
  // The notes fill what is left, but keep a few lines when little is: the page scrolls then.
  float notes_h = std::max(col.rest().h, 3 * ui.line_height() + 2 * ui.gap());
  ui.text_area(col.next(notes_h), held.notes);
  return col.used();
}

}  // namespace pellix::toolbox
