// The window's parts: the top line with the summary and the two buttons, the note or the
// automatic-update line, the link notice, and the sections of rows.
#include <algorithm>

#include "applet.h"
#include "pellix/util.h"

namespace pellix::updates {

using pellix::Column;
using pellix::Rect;
using pellix::Tone;
using pellix::Value;

namespace {

constexpr float kButtonPad = 28;  // room beside a button's label
constexpr size_t kKeyMax = 120;

// Three parts "a", "b" and "c" give "a, b, c"; no parts give an empty string.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// A quiet row gets no row of its own and is told of in the "up to date" line instead. local_rows
// and the two lists that call it must share this test, or a row would show twice or not at all.
bool quiet(const Value& row) {
  std::string state = pellix::text(row, "state");
  // A kept copy has a way back, which needs its row.
  bool kept = !pellix::text(row, "backup").empty() || !pellix::text(row, "previous").empty();
  return (state == "current" || state == "not_listed") && !kept;
}

std::string title_of(const Value& row) {
  std::string t = pellix::text(row, "title");
  return t.empty() ? pellix::text(row, "id") : t;
}

// Meant for a source without a good answer yet: an empty error then means that the first read is
// still to come back.
std::string waiting_or_error(const Source& src) {
  return src.error.empty() ? "Asking the station..." : "The station did not answer: " + src.error;
}

}  // namespace

// Returns the height used, which draw() needs to place the sections below. That height changes
// with the layout, the note and the link notice.
float Updates::draw_top(Rect area, bool narrow) {
  pellix::Ui& ui = host_.ui;
  Column col(ui, area);
  auto sum = words::summary(view_, rigs_.answer, release_.answer, now() < checking_until_);
  // Counts the same list that update_all walks. With nine rig files waiting and nothing else the
  // button says 9, though one press starts at most six.
  size_t plain = words::plain_updates(view_, rigs_.answer).size();
  std::string all = plain ? pellix::util::format("Update all (%zu)", plain) : "Update all";
  bool up = connected();
  pellix::TextOpts sum_opts{.tone = sum.tone, .strong = true};

  Rect check_r, all_r;
  if (narrow) {
    ui.label(col.next(), sum.text, sum_opts);
    auto cells = pellix::split_row(col.next(), {1, 1}, ui.gap());
    check_r = cells[0], all_r = cells[1];
  } else {
    Rect r = col.next();
    // Laid out from the right edge, so the summary gets what is left. With a row from 0 to 700, a
    // gap of 8 and buttons 130 and 100 wide, they start at 570 and 462 and the summary is 454
    // wide.
    float all_w = ui.text_width(all) + kButtonPad;
    float check_w = ui.text_width("Check now") + kButtonPad;
    all_r = {r.right() - all_w, r.y, all_w, r.h};
    check_r = {all_r.x - ui.gap() - check_w, r.y, check_w, r.h};
    ui.label({r.x, r.y, std::max(0.0f, check_r.x - ui.gap() - r.x), r.h}, sum.text, sum_opts);
  }
  // The buttons come before the note is looked at, so a note set by a press already shows in this
  // frame. The summary and the count were worked out earlier and follow at the next.
  if (ui.button(check_r, "Check now", {.enabled = up, .key = "check_now"})) check_now();
  if (ui.button(all_r, all, {.enabled = up && plain > 0, .key = "update_all"})) update_all();

  // The note stands where the line about updating by itself stands, as high as the taller
  // of the two: the rows under the button that was pressed stay under the pointer.
  std::string line = words::auto_line(view_, rigs_.answer, now());
  // note_.at starts at -1e9, so a fresh window shows the automatic-update line and not an empty
  // note.
  bool noted = now() - note_.at < kNoteFor;
  float hint_h = ui.wrapped_height(line, col.width());
  if (noted) hint_h = std::max(hint_h, ui.wrapped_height(note_.text, col.width()));
  Rect hint_r = col.next(hint_h);
  if (noted)
    ui.hint(hint_r, note_.text, note_.tone);
  else
    ui.hint(hint_r, line, Tone::muted);

  if (!up) {
    Rect r = col.rest();
    float nh = ui.notice(r, Tone::warn, "Not connected to the Pellix station",
                         "The station does the downloading. What this client has is shown; "
                         "checking and updating wait for the station.");
    // The notice was drawn into the rest of the column without taking room from it. Its height is
    // taken here, so that used() counts it.
    col.next(nh);
  }
  return col.used();
}

// Draws the sections in the order given and returns their height. The caller passes that to
// fit_or_scroll, which goes by the height of the frame before.
float Updates::draw_sections(Rect area, bool narrow, const std::vector<Section>& which) {
  pellix::Ui& ui = host_.ui;
  Column col(ui, area);
  for (Section s : which) {
    switch (s) {
      case Section::product:
        ui.section(col.next(), "Pellix on this station");
        product(col, narrow);
        break;
      case Section::applets:
        ui.section(col.next(), "Applets");
        applets(col, narrow);
        break;
      case Section::map_packs:
        ui.section(col.next(), "World Map packs");
        map_packs(col, narrow);
        break;
      case Section::rig_files:
        ui.section(col.next(), "Rig files");
        rig_files(col, narrow);
        break;
      case Section::recent:
        ui.section(col.next(), "Recent");
        recent(col);
        break;
    }
    col.space(ui.gap());
  }
  return col.used();
}

void Updates::product(Column& col, bool narrow) {
  // Stands in for the section until the first good answer. After that the last answer stays on
  // show, even when a later read fails.
  if (!release_.have()) {
    col.hint(waiting_or_error(release_));
    return;
  }
  auto r = words::release(release_.answer, now());
  std::string version = pellix::text(release_.answer, "build_version");
  std::string label = r.newer ? "Install from About this build" : "About this build";
  // There is one button, so index 0 means it was pressed and -1 that it was not.
  if (draw_row(col, narrow, "Pellix " + (version.empty() ? "?" : version), r.words, r.tone, r.lines,
               {{label, "about"}}) == 0)
    open_about();
}

// The rows of one local list that are not quiet, as rows with their buttons.
void Updates::local_rows(Column& col, bool narrow, const std::vector<Value>& rows) {
  for (const Value& row : rows) {
    if (quiet(row)) continue;
    auto lr = words::local_row(row);
    std::vector<RowButton> buttons;
    // The kind is part of the key, so an applet and a map pack with the same id do not share a
    // button key.
    std::string key = pellix::text(row, "kind") + ":" + pellix::text(row, "id");
    // Updating waits for the station, as the buttons at the top do.
    bool up = connected();
    if (lr.button) buttons.push_back({*lr.button, pellix::util::cut_utf8(key, kKeyMax), up});
    // Each button is optional, so its index depends on those before it: without an update button,
    // restore is 0 and back is 1. An absent one stays -1, which cannot match below because a
    // negative press has already moved on to the next row.
    int restore = -1, back = -1;
    if (lr.restore) {
      restore = static_cast<int>(buttons.size());
      buttons.push_back({*lr.restore, pellix::util::cut_utf8(key + ":restore", kKeyMax), up});
    }
    if (lr.back) {
      back = static_cast<int>(buttons.size());
      buttons.push_back({*lr.back, pellix::util::cut_utf8(key + ":back", kKeyMax), up});
    }
    int pressed = draw_row(col, narrow, title_of(row), lr.words, lr.tone, lr.lines, buttons);
    if (pressed < 0) continue;
    // What is neither restore nor back is the update button. For an edited row nothing is sent
    // yet; confirm_replace asks first and calls update_row on a yes.
    if (pressed == restore)
      restore_row(row);
    else if (pressed == back)
      back_row(row);
    else if (pellix::text(row, "state") == "edited")
      confirm_ = row;  // asked first: the update would replace the operator's changes
    else
      update_row(row);
  }
}

void Updates::applets(Column& col, bool narrow) {
  // Shown even when there are no applets, so the state of the list can still be seen; map_packs
  // shows its line only when a pack is installed.
  col.hint(words::list_line("applets", words::list_state(view_, "applets"), now()));
  auto rows = pellix::records(view_, "applets");
  if (rows.empty()) {
    col.hint("No applets from a list on this client.");
    return;
  }
  local_rows(col, narrow, rows);
  // Gathers the rows that local_rows passed over, so every applet shows either as a row or by name
  // here.
  std::vector<std::string> titles;
  for (const Value& row : rows)
    if (quiet(row)) titles.push_back(title_of(row));
  if (!titles.empty()) col.hint("Up to date: " + joined(titles) + ".", Tone::muted);
}

void Updates::map_packs(Column& col, bool narrow) {
  auto rows = pellix::records(view_, "map_packs");
  if (rows.empty()) {
    col.hint("No map packs installed. The World Map's Maps panel adds them.");
    return;
  }
  col.hint(words::list_line("map packs", words::list_state(view_, "map_packs"), now()));
  local_rows(col, narrow, rows);
  std::vector<std::string> titles;
  for (const Value& row : rows)
    if (quiet(row)) titles.push_back(title_of(row));
  // One quiet pack is named, while three give "3 packs up to date."; with none there is no line.
  if (titles.size() == 1) col.hint("Up to date: " + titles[0] + ".", Tone::muted);
  if (titles.size() > 1)
    col.hint(pellix::util::format("%zu packs up to date.", titles.size()), Tone::muted);
}

void Updates::rig_files(Column& col, bool narrow) {
  if (!rigs_.have()) {
    col.hint(waiting_or_error(rigs_));
    return;
  }
  col.hint(words::rig_list_line(rigs_.answer, now()));
  for (const Value& row : pellix::records(rigs_.answer, "rigs")) {
    auto rr = words::rig_row(row, now());
    std::string file = pellix::text(row, "rig_file");
    std::string name = pellix::text(row, "rig_name");
    // The key follows the file, so it holds while rows above it come and go.
    std::string prefix = pellix::util::format("rig%08x:", pellix::util::crc32(file));
    std::vector<RowButton> buttons;
    // One button for each entry, in the same order and with none left out, because the pressed
    // index is used below to look up the action in rr.buttons.
    for (const auto& b : rr.buttons)
      buttons.push_back(
          {b.label, prefix + std::string(words::rig_action_name(b.action)), connected()});
    int pressed =
        draw_row(col, narrow, name.empty() ? file : name, rr.words, rr.tone, rr.lines, buttons);
    if (pressed >= 0) update_rig(row, rr.buttons[static_cast<size_t>(pressed)].action);
  }
}

void Updates::recent(Column& col) {
  auto lines =
      words::history(pellix::field(view_, "history"), pellix::field(rigs_.answer, "rig_history"));
  if (lines.empty()) {
    col.hint("Nothing has been updated yet.");
    return;
  }
  // Of 20 lines the first 14 show; of 3, all 3. The type is spelled out because size() and
  // kRecentShown have different types, which std::min would not accept by itself.
  size_t shown = std::min<size_t>(lines.size(), kRecentShown);
  for (size_t i = 0; i < shown; ++i) {
    const auto& l = lines[i];
    col.hint(words::ago_words(l.time, now()) + "  " + l.text, l.tone);
  }
}

}  // namespace pellix::updates
