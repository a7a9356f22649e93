// The settings file on the Actions page: the radio's settings and channels written to a
// file of this window's own, and a file read back, previewed, and sent to the radio one
// change at a time.
#include <algorithm>

#include "formats.h"
#include "parts_view.h"
#include "pellix/util.h"
#include "settings_file.h"
#include "views.h"

namespace pellix::meshcore {

using pellix::Column;
using pellix::Rect;
using pellix::Tone;
using pellix::Value;
using pellix::util::format;

namespace {

constexpr double kListEvery = 3;  // seconds between looks at the folder

// The station gives the keys of private channels only when asked for them.
void with_keys(Core& core, SettingsPage& page, std::function<void(const Value& keys)> then) {
  // Stays set until the reply comes, good or bad; the export and preview buttons are disabled
  // meanwhile.
  page.asking = true;
  page.problem.clear();
  // The handler holds the page by reference, so the page has to outlive the request; `then` is
  // copied into it and runs only on a good reply.
  core.ask("get_meshcore_channel_keys", Value::object(), [&page, then](const pellix::Reply& r) {
    page.asking = false;
    if (!r.ok()) {
      page.problem = "Could not read the channel keys from the station: " + r.error;
      return;
    }
    then(r.result);
  });
}

void write_file(Core& core, SettingsPage& page, const std::string& name, const Value& keys) {
  const Value* st = core.status();
  // Looked up again when the keys arrive, as the status may have gone since the button was
  // pressed. The file gets the settings as they are at this moment.
  if (!st) return;
  std::string text = write_settings(settings_from_board(*st, keys));
  pellix::FileResult w = core.files().write_private(name, text);
  if (!w.ok) {
    page.problem = "Could not write " + name + ": " + w.error;
    core.ui().toast(page.problem, Tone::error);
    return;
  }
  // Makes the listing look older than kListEvery, so the next settings_section reads the folder
  // again and finds the new file. Otherwise it could be missing for up to 3 seconds, and
  // import_part would replace the pick set here by the first file.
  page.listed = -1000;
  page.pick = name;
  core.ui().toast("The settings are in " + name + ".", Tone::ok);
}

void export_part(Core& core, SettingsPage& page, Column& c) {
  pellix::Ui& ui = core.ui();
  c.text(
      "Keep the radio settings, transmit power, node name, position, options and channels in a "
      "file of this window's own, to bring them back later or to another board.");
  c.hint(
      "The file holds the channel keys: anyone who has it can read those channels. Pellix "
      "writes it readable by you alone; keep it to yourself.",
      Tone::warn);
  field(c, "File name", page.export_name, {.max_bytes = 64, .key = "settings file name"});
  const char* label = "Export settings";
  bool can = !page.export_name.empty() && !page.asking;
  if (!ui.button(button_row(c, {label})[0], label, {.enabled = can})) return;
  // A copy, so typing on in the field while the confirmation or the key request is open does not
  // change where this export goes.
  std::string name = page.export_name;
  auto go = [&core, &page, name] {
    with_keys(core, page,
              [&core, &page, name](const Value& keys) { write_file(core, page, name, keys); });
  };
  // Looks in the last listing, not in the folder itself. A name found there waits for the user's
  // confirmation; a new one is exported at once.
  if (std::find(page.files.begin(), page.files.end(), name) == page.files.end()) return go();
  core.ask_confirm(
      "Replace the file?",
      format("\"%s\" is already among this window's files. It will hold the radio's settings "
             "now instead.",
             name.c_str()),
      "Replace", go);
}

// Reads and parses the file before asking for the keys, so a file that cannot be used costs no
// request to the station. The preview itself is made in the reply, because comparing channels
// needs the board's keys.
void preview_file(Core& core, SettingsPage& page) {
  std::string name = page.pick;
  page.problem.clear();
  pellix::FileResult r = core.files().read(name);
  if (!r.ok) {
    page.problem = "Could not read " + name + ": " + r.error;
    return;
  }
  SettingsRead read = read_settings(r.text, board_limits(*core.status()));
  if (!read.error.empty()) {
    page.problem = name + ": " + read.error;
    return;
  }
  // `name` and `read` are locals and may be gone when the reply comes, so the handler keeps copies
  // of both.
  with_keys(core, page, [&core, &page, name, read](const Value& keys) {
    const Value* st = core.status();
    if (!st) return;
    page.shown = SettingsPage::Shown{
        name, preview_import(settings_from_board(*st, keys), read.settings), read.refused};
    // Forgets the height measured for an earlier preview, so settings_preview starts from its
    // first guess again.
    page.shown_h = 0;
  });
}

// A finished or stopped run stays in page.run for its report, so having a run is not enough: it
// must also have steps left and no failure.
bool running(const SettingsPage& page) {
  return page.run && !page.run->stopped && page.run->next < page.run->steps.size();
}

void import_part(Core& core, SettingsPage& page, Column& c) {
  pellix::Ui& ui = core.ui();
  c.space(ui.gap());
  c.text(
      "To import, pick one of this window's files. A preview shows each change before anything "
      "is sent to the radio.");
  if (page.files.empty()) {
    c.hint("There are no files here yet: export the settings first.");
  } else {
    // The picked file may have gone from the folder, or none may be picked yet. The first file
    // then stands in, which keeps the index below inside the list.
    if (std::find(page.files.begin(), page.files.end(), page.pick) == page.files.end())
      page.pick = page.files.front();
    int index = static_cast<int>(std::find(page.files.begin(), page.files.end(), page.pick) -
                                 page.files.begin());
    Rect r = field_row(c, "File to import");
    r.w = std::min(r.w, 320.0f);
    if (ui.dropdown(r, page.files, index, {.key = "settings file"}).changed && index >= 0)
      page.pick = page.files[index];
    const char* label = "Preview the import";
    // Disabled during a run as well, so no second import can be previewed and applied while steps
    // of the first are still waiting.
    if (ui.button(button_row(c, {label})[0], label, {.enabled = !page.asking && !running(page)}))
      preview_file(core, page);
  }
  if (!page.problem.empty()) c.hint(page.problem, Tone::warn);
}

// --- applying ---

std::string applied_words(size_t n) {
  return n == 1 ? "the change was applied." : format("all %zu changes were applied.", n);
}

// An answer counts only for the run held now and for the step that run is waiting on. The serial
// turns away late answers of a replaced run, and `i` a second answer to a step already passed.
bool current(const SettingsPage& page, int serial, size_t i) {
  return page.run && page.run->serial == serial && !page.run->stopped && page.run->next == i;
}

// Sends step `next`; its answer from the radio sends the one after.
void run_step(Core& core, SettingsPage& page, int serial) {
  // Needs page.run to be set. With two steps, `next` 0 sends the first, its success sets 1 and
  // sends the second, and at 2 there is nothing left to send and the closing toast appears.
  ImportRun& run = *page.run;
  if (run.next >= run.steps.size()) {
    core.ui().toast("Settings from " + run.file + ": " + applied_words(run.steps.size()), Tone::ok);
    return;
  }
  size_t i = run.next;
  const Step& s = run.steps[i];
  // The handlers keep the serial and the index by value and reach the run through the page again:
  // by the time an answer comes, page.run may hold another run, and `run` and `s` must not be
  // used.
  core.act(
      s.cmd, s.params, s.label,
      [&core, &page, serial, i] {
        if (!current(page, serial, i)) return;
        page.run->results[i] = "done";
        page.run->next = i + 1;
        run_step(core, page, serial);
      },
      false,
      [&page, serial, i](const std::string& why) {
        if (!current(page, serial, i)) return;
        page.run->results[i] = why;
        // `next` stays on the failed step and nothing calls run_step again, so the later results
        // stay empty and the report shows them as not sent.
        page.run->stopped = true;
      });
}

void start_run(Core& core, SettingsPage& page, const SettingsPage::Shown& shown) {
  ImportRun run;
  run.file = shown.file;
  run.steps = shown.preview.steps;
  // One empty result per step: results and steps are indexed together from here on.
  run.results.assign(run.steps.size(), "");
  run.serial = ++page.runs;
  // Replaces the run before it along with its report. The local `run` has been moved from, so the
  // serial is read from the page below.
  page.run = std::move(run);
  run_step(core, page, page.run->serial);
}

std::string joined(const std::vector<std::string>& parts) {
  if (parts.empty()) return "nothing";
  std::string out = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) out += "; " + parts[i];
  return out;
}

void run_report(Core& core, SettingsPage& page, Column& c) {
  if (!page.run) return;
  const ImportRun& run = *page.run;
  c.space(core.ui().gap());
  c.text("Import from " + run.file + ":", {.strong = true});
  std::vector<std::string> applied, not_applied;
  for (size_t i = 0; i < run.steps.size(); ++i) {
    // Three states share one string: empty is no answer yet, "done" is success, and other text is
    // the reason for a failure.
    const std::string& r = run.results[i];
    const std::string& what = run.steps[i].what;
    if (r == "done") {
      info_row(c, what, "done: the radio accepted it", Tone::ok);
      applied.push_back(what);
    } else if (!r.empty()) {
      info_row(c, what, r, Tone::error);
      not_applied.push_back(what);
    } else {
      bool waiting = i == run.next && !run.stopped;
      info_row(c, what, waiting ? "sent, waiting for the radio..." : "not sent", Tone::muted);
      not_applied.push_back(what);
    }
  }
  // While a run is still under way neither branch applies, and the rows above are the whole
  // report.
  if (run.stopped) {
    c.hint("Stopped at the first change that did not go through. Applied: " + joined(applied) +
               ". Not applied: " + joined(not_applied) + ".",
           Tone::error);
  } else if (run.next >= run.steps.size()) {
    c.hint(upper_first(applied_words(run.steps.size())), Tone::ok);
  }
}

void preview_body(Column& c, const SettingsPage::Shown& shown) {
  const Preview& p = shown.preview;
  c.text("From " + shown.file + ". Nothing is sent to the radio until you press Apply all.");
  if (!p.cut_off.empty()) notice_at(c, Tone::warn, "This radio will leave its mesh", p.cut_off);
  section(c, "What changes");
  if (p.changes.empty()) c.hint("Nothing: the radio already has what the file holds.");
  for (const Change& ch : p.changes) info_row(c, ch.what, ch.now + "  →  " + ch.next);
  if (p.same > 0)
    c.hint(format("%d of the file's settings and channels are already the same on the radio.",
                  p.same));
  for (const std::string& note : p.notes) c.hint(note);
  if (shown.refused.empty()) return;
  section(c, "Left out: what the radio cannot take");
  for (const std::string& r : shown.refused) c.hint(r, Tone::warn);
}

}  // namespace

void settings_section(Core& core, SettingsPage& page, Column& c) {
  // Lists the folder every few seconds rather than on each frame, and before the parts are drawn,
  // since both look names up in page.files.
  if (core.now() - page.listed >= kListEvery) {
    page.files = core.files().list();
    page.listed = core.now();
  }
  section(c, "Settings file");
  export_part(core, page, c);
  import_part(core, page, c);
  run_report(core, page, c);
}

void settings_preview(Core& core, SettingsPage& page, float w, float h) {
  if (!page.shown) return;
  pellix::Ui& ui = core.ui();
  float g = ui.gap(), ch = ui.control_height();
  float mw = std::clamp(w - 4 * g, 200.0f, 600.0f);
  // The real height is known only after the list has been drawn once, so the first frame uses ten
  // rows as a guess.
  float content = page.shown_h > 0 ? page.shown_h : 10 * ch;
  // Adds room for the title, buttons and gaps to the content. With ch 30, g 10, content 400 and h
  // 700 this is 400 + 60 + 50 = 510, between the limits 180 and 660. The inner max keeps the upper
  // limit from falling below the lower one in a low window, which std::clamp requires.
  float mh = std::clamp(content + 2 * ch + 5 * g, 6 * ch, std::max(6 * ch, h - 4 * g));
  bool apply = false, cancel = false;
  const SettingsPage::Shown& shown = *page.shown;
  bool open = ui.modal("Import settings?", mw, mh, [&](Rect body) {
    Rect list{0, 0, body.w, std::max(0.0f, body.h - ch - g)};
    ui.scroll(
        list, std::max(list.h, page.shown_h),
        [&](Rect r) {
          Column c(ui, r);
          preview_body(c, shown);
          // Measured while drawing and used on the next frame for both the scroll range and the
          // window's height.
          page.shown_h = c.used() + g;
        },
        "import preview");
    float apply_w = button_width(ui, "Apply all"), cancel_w = button_width(ui, "Cancel");
    Rect cancel_r{body.w - cancel_w, body.h - ch, cancel_w, ch};
    Rect apply_r{cancel_r.x - g - apply_w, cancel_r.y, apply_w, ch};
    apply = ui.button(apply_r, "Apply all", {.enabled = !shown.preview.steps.empty()});
    cancel = ui.button(cancel_r, "Cancel");
  });
  // A modal closed in another way than by its buttons counts as cancelled. The presses are acted
  // on out here because the drawing code above still reads `shown`.
  if (open && !apply && !cancel) return;
  // Moved out before the reset, which ends the life of what `shown` refers to; start_run then
  // works from this copy.
  SettingsPage::Shown taken = std::move(*page.shown);
  page.shown.reset();
  if (apply) start_run(core, page, taken);
}

}  // namespace pellix::meshcore
