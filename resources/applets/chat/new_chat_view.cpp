// The "+ New" form in the list's place: one part per link, always on the air, internet and
// MeshCore, each with its own field, so what is typed goes on the link named above it.
#include <algorithm>
#include <utility>

#include "pellix/util.h"
#include "window.h"

namespace pellix::chat {

namespace {

// The form draws one section for each link that threads::new_chat_links returns. Each part lays
// itself out in a Column and returns the height it used; new_chat_parts adds these up, and
// fit_or_scroll uses the sum to choose between plain drawing and scrolling. A part hands its text
// to Core and clears the field only when Core accepts it, so refused text stays to be corrected.
constexpr size_t kCallMax = 9;
constexpr size_t kRoomMax = 33;
constexpr size_t kChannelMax = 31;

}  // namespace

void Window::new_chat_form(Rect r) {
  // Drawn straight when it fitted last time, else in a scroll area of the height it used.
  fit_or_scroll(
      ui_, r, form_h_, [this](Rect area) { return new_chat_parts(area); }, "new_chat");
}

// Returns the full height used, even past the bottom of `r`; a height cut to `r` would hide that
// the form needs scrolling.
float Window::new_chat_parts(Rect r) {
  float y = r.y;
  float gap = ui_.gap(), lh = ui_.line_height();
  bool first = true;
  for (const threads::NewLink& l : threads::new_chat_links(core_.facts())) {
    if (!first) y += 3 * gap;
    first = false;
    // Keeps the widgets of the links apart: "Message" is a button in both the on-air and the
    // MeshCore part. Each pass must reach the pop_scope below.
    ui_.push_scope("new:" + l.link);
    Tone tone = l.ok ? Tone::normal : Tone::muted;
    ui_.icon({r.x, y, lh, lh}, l.icon, tone);
    ui_.label({r.x + lh + gap, y, r.w - lh - gap, lh}, l.name, {.tone = tone, .strong = true});
    y += lh + gap / 2;
    y += ui_.hint({r.x, y, r.w, ui_.wrapped_height(l.what, r.w)}, l.what) + gap;
    // The height may come out as 0 when the form has run past the area; the part still draws and
    // reports what it used.
    Rect rest{r.x, y, r.w, std::max(0.0f, r.bottom() - y)};
    if (!l.ok) {
      // No field for a link that is down: only why, and what fixes it.
      y += ui_.notice({r.x, y, r.w, 0}, Tone::warn, "", l.reason);
      if (l.fix) {
        float bw = ui_.text_width(l.fix->label) + kButtonPad;
        y += gap;
        if (ui_.button({r.x, y, bw, ui_.control_height()}, l.fix->label)) core_.fix(l.fix->action);
        y += ui_.control_height();
      }
    } else if (l.link == "air") {
      y += air_part(rest);
    } else if (l.link == "inet") {
      y += inet_part(rest);
    } else {
      y += mc_part(rest);
    }
    ui_.pop_scope();
  }
  return y - r.y;
}

namespace {

// A field and a button beside it; whether the button was pressed or the field submitted.
bool field_row(Ui& ui, Rect r, std::string& text, const InputOpts& o, std::string_view label,
               bool enabled = true) {
  float bw = ui.text_width(label) + kButtonPad;
  float ch = ui.control_height();
  InputResult in = ui.input({r.x, r.y, r.w - bw - ui.gap(), ch}, text, o);
  bool pressed = ui.button({r.right() - bw, r.y, bw, ch}, label, {.enabled = enabled});
  // Enter must not get round a disabled button, so a submitted field counts only while the button
  // is enabled.
  return pressed || (in.submitted && enabled);
}

}  // namespace

float Window::air_part(Rect r) {
  Column col(ui_, r);
  // std::exchange uses the focus request up, so only the first field drawn gets it and later draws
  // do not take the cursor back. A link that is down draws no field and leaves the request for the
  // next one. start_chat is called only when the row was pressed or submitted.
  if (field_row(ui_, col.next(), new_call_,
                {.placeholder = "Callsign",
                 .max_bytes = kCallMax,
                 .chars = Chars::callsign,
                 .focus = std::exchange(focus_new_, false)},
                "Message") &&
      core_.start_chat(new_call_))
    new_call_.clear();
  col.hint("Everyone on the air is always at the top of the list: Radio" +
           std::string(threads::kSep) + "Everyone.");
  return col.used();
}

float Window::inet_part(Rect r) {
  Column col(ui_, r);
  if (field_row(ui_, col.next(), new_room_,
                {.placeholder = "Room name, like cq",
                 .max_bytes = kRoomMax,
                 .focus = std::exchange(focus_new_, false)},
                "Join room") &&
      core_.join_room(new_room_))
    new_room_.clear();
  return col.used();
}

float Window::mc_part(Rect r) {
  Column col(ui_, r);
  const Mesh& mesh = core_.mesh();
  std::string head = "Channels on the radio";
  if (!mesh.board_name.empty()) head += " " + mesh.board_name;
  col.hint(head + ":");
  // Hidden channels are dropped before pairing, so they leave no holes in the grid.
  std::vector<const threads::BoardChannel*> shown;
  for (const threads::BoardChannel& c : mesh.channels)
    if (!c.hidden) shown.push_back(&c);
  if (shown.empty()) col.hint("The radio has no channels yet.");
  // Two to a row: five channels make rows of 2, 2 and 1, and the test on i + j leaves the last
  // cell empty.
  for (size_t i = 0; i < shown.size(); i += 2) {
    std::vector<Rect> cells = col.row({1, 1});
    for (size_t j = 0; j < 2 && i + j < shown.size(); ++j) {
      const threads::BoardChannel& c = *shown[i + j];
      // Scoped by slot, so two channels with the same name remain separate buttons.
      ui_.push_scope("slot:" + std::to_string(c.slot));
      if (ui_.button(cells[j], c.name)) core_.open_thread(c.key);
      ui_.pop_scope();
    }
  }
  // While a channel is being added, the button reads "Adding..." and is disabled, so neither it
  // nor Enter starts a second one.
  const std::optional<Adding>& adding = core_.adding();
  if (field_row(ui_, col.next(), new_channel_,
                {.placeholder = "#channel",
                 .max_bytes = kChannelMax,
                 .focus = std::exchange(focus_new_, false)},
                adding ? "Adding..." : "Add channel", !adding) &&
      core_.open_mc_channel(new_channel_))
    new_channel_.clear();
  if (adding)
    col.hint("Adding " + adding->name + " to the MeshCore radio...");
  else
    col.hint(
        "A #channel is shared by everyone who adds the same name, letter for letter. A private "
        "channel with a key is added in the MeshCore Manager.");

  if (mesh.contacts.empty()) {
    col.hint("No contacts yet: the radio learns them from the adverts it hears.");
    return col.used();
  }
  col.hint("A contact, by direct message:");
  std::vector<std::string> names;
  for (const Mesh::Contact& c : mesh.contacts) names.push_back(c.name);
  // The chosen index outlives the draw while the contacts can change: index 3 with only two
  // contacts left goes back to 0.
  if (contact_ < 0 || contact_ >= static_cast<int>(names.size())) contact_ = 0;
  Rect row = col.next();
  float bw = ui_.text_width("Message") + kButtonPad;
  ui_.dropdown({row.x, row.y, row.w - bw - ui_.gap(), row.h}, names, contact_, {.key = "contact"});
  if (ui_.button({row.right() - bw, row.y, bw, row.h}, "Message")) {
    // `names` was filled in the order of mesh.contacts, so one index serves both. The return for
    // no contacts above keeps size() - 1 from wrapping round.
    const Mesh::Contact& c = mesh.contacts[std::clamp<size_t>(contact_, 0, names.size() - 1)];
    // The key takes in the board as well as the contact, so the chat belongs to the radio now in
    // use.
    core_.open_thread(threads::direct_key("mc", c.key, core_.facts().mc_board));
  }
  return col.used();
}

}  // namespace pellix::chat
