// Small drawing helpers the sections share.
#pragma once

#include <string_view>

#include "pellix/ui.h"

namespace pellix::rig {

// A section's heading, with a little air above it unless it opens the column.
void heading(pellix::Column& col, std::string_view title);
// A fact as a line: its name at the left, muted, and its value beside it.
void fact(pellix::Column& col, std::string_view name, std::string_view value,
          const pellix::TextOpts& o = {});
// A boxed message placed at the next position with the height it needs.
void notice(pellix::Column& col, pellix::Tone tone, std::string_view title, std::string_view body);
// The width a button needs for its label.
float button_width(pellix::Ui& ui, std::string_view label);

}  // namespace pellix::rig
