// Pieces every page lays out the same way: sections, rows of label and value, fields with
// their label beside them, buttons as wide as their label, a block of controls over a table.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "page_rules.h"
#include "pellix/ui.h"

namespace pellix::meshcore {

using pellix::Tone;
// A section title, with some air above it unless it starts the page.
void section(pellix::Column& c, std::string_view title);
// A label and its value; a long value wraps under its column.
void info_row(pellix::Column& c, std::string_view label, std::string_view value,
              Tone tone = Tone::normal);
void info_rows(pellix::Column& c, const std::vector<Row>& rows);
// A labelled row of controls: gives the area right of the label.
pellix::Rect field_row(pellix::Column& c, std::string_view label);
// A text field with its label beside it, at most max_w wide.
pellix::InputResult field(pellix::Column& c, std::string_view label, std::string& text,
                          const pellix::InputOpts& o, float max_w = 320);
// A notice where the next control would go, as high as it needs.
void notice_at(pellix::Column& c, Tone tone, std::string_view title, std::string_view body);

float button_width(pellix::Ui& ui, std::string_view label);
// Buttons side by side from the left of the next row, each as wide as its label.
std::vector<pellix::Rect> button_row(pellix::Column& c,
                                     const std::vector<std::string_view>& labels);

// The controls over a table: drawn in place when they and a table of four rows fit, else
// everything scrolls and the table keeps four rows. `block` gives the height it used.
void block_over_table(pellix::Ui& ui, pellix::Rect area, std::optional<float>& above,
                      const std::function<float(pellix::Rect)>& block,
                      const std::function<void(pellix::Rect)>& table, std::string_view key);

}  // namespace pellix::meshcore
