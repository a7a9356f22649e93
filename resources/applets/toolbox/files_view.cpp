// The Files page: the applet's own file store, and the count that survives a reload.
#include "pellix/util.h"
#include "views.h"

namespace pellix::toolbox {

using pellix::Column;
using pellix::Rect;
using pellix::Tone;

namespace {
constexpr const char* kNote = "note.txt";
}  // namespace

float files_page(pellix::Ui& ui, Rect area, Held& held, pellix::Files& files) {
  Column col(ui, area);
  col.hint(
      "fs keeps files in the applet's own folder, apart from its code: an edit or an update of "
      "Pellix never touches them.");

  auto row = col.row({3, 1, 1});
  ui.input(row[0], held.saved_text, {.placeholder = "something to keep"});
  if (ui.button(row[1], "Save")) {
    // Save and Load share held.saved_text with the input, so Save writes the text as it stands in
    // the field.
    pellix::FileResult r = files.write(kNote, held.saved_text);
    held.file_status = r.ok ? "Saved." : "Not saved: " + r.error;
  }
  if (ui.button(row[2], "Load")) {
    pellix::FileResult r = files.read(kNote);
    // A failed read changes only the status: the operator's text in the field stays.
    if (r.ok) {
      held.saved_text = r.text;
      held.file_status = "Loaded.";
    } else {
      held.file_status = "Nothing loaded: " + r.error;
    }
  }
  // The status is held because a press lasts one frame; it stays until the next Save or Load
  // replaces it.
  if (!held.file_status.empty())
    ui.label(col.next(ui.line_height()), held.file_status, {.tone = Tone::muted});

  col.space(ui.gap());
  auto runs = pellix::split_row(col.next(ui.line_height()), {1, 2}, ui.gap());
  ui.label(runs[0], "Runs since opened", {.strong = true});
  // runs_shown() adds one to the held count: 0 shows as 1, and after a reload 1 shows as 2.
  ui.label(runs[1], std::to_string(runs_shown(held.runs)));
  col.hint(
      "This number survives an edit of the applet's main module: save() hands it over to the "
      "new code and load() takes it back.");
  // draw_page() hands this height to fit_or_scroll().
  return col.used();
}

}  // namespace pellix::toolbox
