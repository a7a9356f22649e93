// The fourth tab: adding a channel to a free slot, emptying one, and the slots in use.
#include "parts_view.h"
#include "pellix/util.h"
#include "views.h"

namespace pellix::meshcore {

using pellix::Column;
using pellix::Rect;
using pellix::Value;

namespace {

void add_part(Core& core, Column& c, const std::vector<int64_t>& free) {
  pellix::Ui& ui = core.ui();
  Forms& f = core.forms();
  section(c, "Add a channel");
  field(c, "Name", f.channel_name,
        {.placeholder = "#friends, or a private name", .max_bytes = 31, .key = "channel name"});
  // The key field disappears for a hashtag name, but a key typed earlier stays in the form and
  // returns if the name changes back.
  bool hashtag = is_hashtag(f.channel_name);
  if (!hashtag)
    field(c, "Key (32 hex characters)", f.channel_key,
          {.max_bytes = 32, .chars = pellix::Chars::hex, .key = "channel key"});
  if (!free.empty()) {
    // The choice is a position in the free list, counted from 1, not a slot number: with slots 3,
    // 5 and 6 free, choice 2 means slot 5. The list may shrink between frames, and a position past
    // its end goes back to 1. The Add button indexes the list with this value, so add_part must
    // run before buttons.
    if (f.free_choice < 1 || f.free_choice > static_cast<int>(free.size())) f.free_choice = 1;
    std::vector<std::string> items;
    for (int64_t s : free) items.push_back("Slot " + std::to_string(s));
    int index = f.free_choice - 1;
    Rect r = field_row(c, "Slot");
    r.w = std::min(r.w, 160.0f);
    if (ui.dropdown(r, items, index, {.key = "slot"}).changed && index >= 0)
      f.free_choice = index + 1;
  }
}

void buttons(Core& core, Column& c, const std::vector<int64_t>& free,
             const std::vector<ChannelRow>& rows) {
  pellix::Ui& ui = core.ui();
  Forms& f = core.forms();
  const ChannelRow* selected = nullptr;
  for (const ChannelRow& r : rows)
    if (f.chosen_slot && r.slot == *f.chosen_slot) selected = &r;

  std::vector<Rect> rs = button_row(c, {"Add channel", "Remove selected"});
  // The indexing of free below has no check of its own; it relies on this being false when no slot
  // is free.
  bool addable = channel_addable(f.channel_name, f.channel_key, !free.empty());
  if (ui.button(rs[0], "Add channel", {.enabled = addable})) {
    Value params{{"slot", free[f.free_choice - 1]}, {"name", f.channel_name}};
    // No key is sent for a hashtag name, even if one is left in the form.
    if (!is_hashtag(f.channel_name)) params["key"] = pellix::util::lower(f.channel_key);
    // The fields are cleared by the function handed to act, not at the press itself.
    core.act("set_meshcore_channel", params, "Add channel", [&f] {
      f.channel_name.clear();
      f.channel_key.clear();
    });
  }
  if (ui.button(rs[1], "Remove selected", {.enabled = selected && !selected->own})) {
    // The slot number is copied out because selected points into this frame's rows, which are gone
    // by the time the operator answers.
    int64_t slot = selected->slot;
    core.ask_confirm(
        "Remove channel?",
        pellix::util::format("Channel \"%s\" (slot %.0f) will be emptied on the radio.",
                             selected->name.c_str(), static_cast<double>(slot)),
        "Remove", [&core, &f, slot] {
          // Here too the selection is dropped by the function given to act, so cancelling the
          // question keeps it.
          core.act("set_meshcore_channel", Value{{"slot", slot}, {"remove", true}},
                   "Remove channel", [&f] { f.chosen_slot.reset(); });
        });
  }
}

}  // namespace

void channels_page(Core& core, TableLayout& layout, Rect area) {
  pellix::Ui& ui = core.ui();
  const Value& st = *core.status();
  // Rows and free slots are made again from the status on each frame. The form therefore remembers
  // the chosen slot by number, which still finds the right channel after rows have moved.
  std::vector<ChannelRow> rows = channel_rows(st);
  std::vector<int64_t> free = free_slots(st);
  Forms& f = core.forms();
  block_over_table(
      ui, area, layout.above,
      [&](Rect r) {
        Column c(ui, r);
        add_part(core, c, free);
        buttons(core, c, free, rows);
        c.hint(
            "#name channels (hashtag channels) get their key from the name, like in every "
            "MeshCore app: anyone who types the same name joins. A private channel needs a name "
            "and a 32-character hex key that you share only with its members.");
        section(c, "Channels on the radio");
        return c.used() + ui.gap();
      },
      [&](Rect r) {
        // When the chosen slot is no longer among the rows this stays -1, and for the same reason
        // the Remove button is disabled.
        int selected = -1;
        for (size_t i = 0; i < rows.size(); ++i)
          if (f.chosen_slot && rows[i].slot == *f.chosen_slot) selected = static_cast<int>(i);
        auto res = ui.sheet(r, {{"Slot", 0, true}, {"Name"}, {"Note"}}, channel_cells(rows),
                            {.selected = selected, .selectable = true, .key = "channels"});
        // The bounds are checked before the click indexes rows, as a negative value stands for no
        // row.
        if (res.clicked >= 0 && res.clicked < static_cast<int>(rows.size()))
          f.chosen_slot = rows[res.clicked].slot;
      },
      "channels page");
}

}  // namespace pellix::meshcore
