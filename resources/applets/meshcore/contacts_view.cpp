// The fifth tab: the radio's contacts in the order the operator chose.
#include "parts_view.h"
#include "views.h"

namespace pellix::meshcore {

using pellix::Column;
using pellix::Rect;
using pellix::Tone;
using pellix::Value;

// The words, the fill line and the rows all come from the one answer held by the contacts source,
// so they describe the same read. The first callback draws what stands above the table and returns
// its height, the second draws the table in the space it is given.
void contacts_page(Core& core, TableLayout& layout, Rect area) {
  pellix::Ui& ui = core.ui();
  Source& src = core.contacts();
  Forms& f = core.forms();
  const Value* answer = src.answer ? &*src.answer : nullptr;
  block_over_table(
      ui, area, layout.above,
      [&](Rect r) {
        Column c(ui, r);
        Rect line = c.next();
        float sort_w = std::min(240.0f, line.w / 2);
        float lh = ui.line_height();
        ui.label({line.x, line.y + (line.h - lh) / 2, line.w - sort_w - ui.gap(), lh},
                 contacts_words(answer));
        // The form counts sort orders from 1 and the dropdown from 0, so order 3 shows as index 2
        // and is stored back as 3. A negative index leaves the stored order alone.
        int index = f.sort - 1;
        if (ui.dropdown({line.right() - sort_w, line.y, sort_w, line.h}, sort_items(), index,
                        {.key = "sort"})
                .changed &&
            index >= 0)
          f.sort = index + 1;
        if (auto fill = contacts_fill(answer)) {
          ui.label(c.next(ui.line_height()), fill->words, {.tone = fill->tone});
          if (!fill->warning.empty()) c.hint(fill->warning, Tone::warn);
        }
        if (!src.error.empty()) notice_at(c, Tone::warn, "Could not read the contacts", src.error);
        return c.used() + ui.gap();
      },
      [&](Rect r) {
        std::vector<std::vector<std::string>> cells;
        // Until there is an answer the sheet is drawn without rows. The clock is read once, so the
        // ages in all rows are measured from the same moment.
        if (answer) {
          int64_t now_ms = core.link().time_ms();
          for (const Value& contact : sorted_contacts(pellix::records(*answer, "contacts"), f.sort))
            cells.push_back(contact_cells(contact, now_ms));
        }
        ui.sheet(r, {{"Name"}, {"Kind", 0, true}, {"Hops", 0, true}, {"Last advert"}, {"Position"}},
                 cells, {.key = "contacts"});
      },
      "contacts page");
}

}  // namespace pellix::meshcore
