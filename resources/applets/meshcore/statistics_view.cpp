// The sixth tab: the radio's packet and airtime counters and the station link's own counts.
#include "parts_view.h"
#include "views.h"

namespace pellix::meshcore {

using pellix::Column;
using pellix::Rect;
using pellix::Value;

float statistics_page(Core& core, Rect area) {
  const Value& st = *core.status();
  Column c(core.ui(), area);
  section(c, "Packets");
  info_rows(c, packet_rows(st));
  c.hint(
      "A flood packet is repeated by every repeater that hears it; a direct packet follows a "
      "known path.");
  section(c, "Radio");
  info_rows(c, airtime_rows(st));
  c.hint(stats_age_words(st));
  section(c, "Pellix's own link to the radio");
  info_rows(c, own_link_rows(st));
  return c.used() + core.ui().gap();
}

}  // namespace pellix::meshcore
