// What the presses do: "Check now", a row's button, "Update all" and the product's About
// button. Every outcome, and every refusal or error, becomes the note.
#include "applet.h"
#include "pellix/link.h"
#include "pellix/util.h"

namespace pellix::updates {

using pellix::Done;
using pellix::Tone;
using pellix::Value;

namespace {

// The file name stands in when the row carries no rig name, so a note has a subject.
std::string rig_name(const Value& row) {
  std::string name = pellix::text(row, "rig_name");
  return name.empty() ? pellix::text(row, "rig_file") : name;
}

// A reason set after "{title}: " continues the sentence: "The client is not connected"
// becomes "the client is not connected"; a word in capitals ("CAT") stays.
std::string or_not_done(const std::string& reason) {
  if (reason.empty()) return "it was not done";
  std::string r = reason;
  // The second character decides: "The" becomes "the", while "CAT" stays because its "A" is not a
  // small letter.
  if (r.size() > 1 && r[0] >= 'A' && r[0] <= 'Z' && r[1] >= 'a' && r[1] <= 'z')
    r[0] = static_cast<char>(r[0] - 'A' + 'a');
  return r;
}

}  // namespace

// Stamps the note with the current time; draw_top shows it for kNoteFor seconds from then. There
// is one note, so a later one replaces it at once.
void Updates::set_note(std::string text, Tone tone) { note_ = {std::move(text), tone, now()}; }

// Two checks run from one press: the link's own, which can refuse at once and ends the press
// there, and the station's version check, whose answer comes later through the reply.
void Updates::check_now() {
  Done d;
  try {
    d = host_.link.check_updates();
  } catch (const pellix::LinkError& e) {
    d = Done::no(e.what());
  }
  if (!d) {
    set_note("Could not check: " + or_not_done(d.reason), Tone::warn);
    return;
  }
  // For the next 20 seconds draw_top tells the summary that a check is running.
  checking_until_ = now() + kCheckFor;
  set_note(
      "Checking the lists. What is new shows here; nothing is installed until you press for it.",
      Tone::normal);
  ask("release_check_now", Value::object(), [this](const pellix::Reply& r) {
    if (!r.ok()) set_note("The version check did not start: " + r.error, Tone::warn);
    release_.again = true;  // what the check found
  });
  // Asks for a read now as well as after the reply above, so the window does not wait for the
  // reply to refresh.
  release_.again = true;
  // A read already on its way is left to finish instead of starting a second one beside it.
  if (!rigs_.out) read_rigs(true);
}

Done Updates::update_row(const Value& row, bool quiet) {
  std::string title = pellix::text(row, "title");
  Done d;
  try {
    d = host_.link.update(pellix::text(row, "kind"), pellix::text(row, "id"));
  } catch (const pellix::LinkError& e) {
    d = Done::no(e.what());
  }
  // The starting value again: it lies far enough back that the view counts as overdue and the
  // row's new state is read soon.
  view_read_ = -100;
  // A refusal is noted even when quiet, because update_all reads it back from note_. A success
  // that carries a reason shows that reason as a warning in place of "updating".
  if (!d)
    set_note(title + ": " + or_not_done(d.reason), Tone::warn);
  else if (!quiet && !d.reason.empty())
    set_note(d.reason, Tone::warn);
  else if (!quiet)
    set_note(title + ": updating.", Tone::ok);
  return d;
}

bool Updates::update_rig(const Value& row, words::RigAction action, bool quiet) {
  std::string name = rig_name(row);
  std::string file = pellix::text(row, "rig_file");
  // Going back is the one command for every kind of row; the rest are the rig file's own.
  bool back = action == words::RigAction::go_back;
  Value params = back ? Value{{"kind", "rig"}, {"id", file}}
                      : Value{{"rig_file", file}, {"action", words::rig_action_name(action)}};
  // Set here and again in the reply: a read made before the station has finished may still show
  // the old state.
  rigs_.again = true;
  // The name and the quiet flag are captured by value, since the row may be gone when the reply
  // comes.
  Asked a =
      ask(back ? "update_back" : "rig_update", params, [this, name, quiet](const pellix::Reply& r) {
        rigs_.again = true;  // what the station made of it
        if (!r.ok()) {
          set_note(name + ": " + or_not_done(r.error), Tone::warn);
          return;
        }
        if (quiet) return;
        std::string message = pellix::text(r.result, "message");
        set_note(message.empty() ? name + ": done." : message, Tone::ok);
      });
  // True means the command went out, not that it worked. A later failure still reaches the note
  // through the reply.
  return a == Asked::sent;
}

void Updates::update_all() {
  int counted = 0;
  std::string failure;  // a row that was not taken says why in the note at once
  for (const words::Plain& p : words::plain_updates(view_, rigs_.answer)) {
    // The limit looks at everything taken so far, not just rig files: after four applets, two rig
    // files still start. Other kinds of row are not held back, and rig files passed over here wait
    // for another press.
    if (p.rig && counted >= kRigsPerPress) continue;
    bool taken =
        p.rig ? update_rig(p.row, words::RigAction::install, true) : update_row(p.row, true).ok;
    // The failed call has just written its reason to note_, so it is copied before the next row
    // can replace it. With several failures the last one is kept.
    if (taken)
      ++counted;
    else
      failure = note_.text;
  }
  view_read_ = -100;
  // Nothing started: the reason says more than a count of none.
  if (counted == 0 && !failure.empty()) {
    set_note(failure, Tone::warn);
    return;
  }
  set_note(counted == 1 ? "Updating 1 item." : pellix::util::format("Updating %d items.", counted),
           Tone::ok);
}

// The view is marked for reading in the reply, not at the press, because the copy is put back only
// once the station has acted.
void Updates::restore_row(const Value& row) {
  std::string title = pellix::text(row, "title");
  Value params{{"kind", pellix::text(row, "kind")}, {"id", pellix::text(row, "id")}};
  ask("update_restore", params, [this, title](const pellix::Reply& r) {
    view_read_ = -100;
    if (!r.ok())
      set_note(title + ": " + or_not_done(r.error), Tone::warn);
    else
      set_note(title + ": back to your changed copy.", Tone::ok);
  });
}

void Updates::back_row(const Value& row) {
  std::string title = pellix::text(row, "title");
  // Taken at the press, so the note names the version the row offered then, even if the view has
  // been read again since.
  std::string previous = pellix::text(row, "previous");
  Value params{{"kind", pellix::text(row, "kind")}, {"id", pellix::text(row, "id")}};
  ask("update_back", params, [this, title, previous](const pellix::Reply& r) {
    view_read_ = -100;
    if (!r.ok())
      set_note(title + ": " + or_not_done(r.error), Tone::warn);
    else
      set_note(title + ": back to " + previous + ".", Tone::ok);
  });
}

// Runs at each frame and draws the question for as long as confirm_ holds a row. local_rows fills
// confirm_ later in the frame, so the question opens at the next one.
void Updates::confirm_replace(float w, float h) {
  if (confirm_.is_null()) return;
  pellix::Ui& ui = host_.ui;
  std::string title = pellix::text(confirm_, "title");
  std::string available = pellix::text(confirm_, "available");
  std::string body = (available.empty() ? std::string("A newer version") : available) +
                     " replaces the copy of " + title +
                     " that you changed. Your copy is kept, and Go back to my copy on its row "
                     "puts it back.";
  float g = ui.gap();
  // In a small window the dialog shrinks to leave a gap on both sides: with a gap of 8, a width of
  // 400 gives 384.
  float dw = std::min(460.0f, w - 2 * g), dh = std::min(170.0f, h - 2 * g);
  bool open = ui.modal("Replace your changes?", dw, dh, [&](pellix::Rect r) {
    float ch = ui.control_height();
    ui.text({r.x, r.y, r.w, std::max(0.0f, r.h - ch - g)}, body);
    auto cells = pellix::split_row({r.x, r.bottom() - ch, r.w, ch}, {3, 2}, g);
    if (ui.button(cells[0], "Update and keep my copy", {.key = "replace_yes"})) {
      // update_row takes its row by reference, so the row is copied before confirm_ is cleared;
      // passing confirm_ itself would hand over an empty value.
      Value row = confirm_;
      confirm_ = nullptr;
      update_row(row);
    } else if (ui.button(cells[1], "Cancel", {.key = "replace_no"})) {
      confirm_ = nullptr;
    }
  });
  // A dialog closed in another way counts as Cancel; otherwise the held row would open it again at
  // the next frame.
  if (!open) confirm_ = nullptr;
}

void Updates::open_about() {
  Done d;
  try {
    d = host_.link.navigate("about");
  } catch (const pellix::LinkError& e) {
    d = Done::no(e.what());
  }
  // Success leaves the current note alone.
  if (!d) set_note("About this build did not open: " + or_not_done(d.reason), Tone::warn);
}

}  // namespace pellix::updates
