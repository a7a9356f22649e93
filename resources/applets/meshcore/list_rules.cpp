// The channel slots and the contacts as their tables show them.
#include <algorithm>
#include <set>

#include "formats.h"
#include "page_rules.h"
#include "pellix/util.h"

namespace pellix::meshcore {

using pellix::Value;
using pellix::util::format;

int slot_count(const Value& st) {
  auto n = pellix::as_integer(pellix::field(st, "max_channels"));
  // An absent count reads as 40. The limits keep the loop in free_slots() short whatever the radio
  // reports: 0 becomes 1 and 1000 becomes 64.
  return static_cast<int>(std::clamp<int64_t>(n ? *n : 40, 1, 64));
}

std::vector<ChannelRow> channel_rows(const Value& st) {
  auto pellix_slot = pellix::as_whole(pellix::field(st, "pellix_channel"));
  auto data_slot = pellix::as_whole(pellix::field(st, "pellixdata_channel"));
  std::vector<ChannelRow> out;
  for (const Value& r : pellix::records(st, "channels")) {
    auto slot = pellix::as_whole(pellix::field(r, "slot"));
    // A row without a whole slot number is left out, so free_slots() does not count it as used
    // either.
    if (!slot) continue;
    ChannelRow row{*slot, pellix::text(r, "name")};
    // A slot is Pellix's own by number or by name, the name in any letter case. A status that
    // lacks one of the numbers cannot match here, because an empty optional never equals a filled
    // one.
    row.own = slot == pellix_slot || slot == data_slot ||
              pellix::util::iequals(row.name, "#pellix") ||
              pellix::util::iequals(row.name, "#pellixdata");
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<int64_t> free_slots(const Value& st) {
  std::set<int64_t> used;
  for (const ChannelRow& r : channel_rows(st)) used.insert(r.slot);
  std::vector<int64_t> out;
  // With 4 slots and 0 and 2 in use this gives 1 and 3. Used slots beyond the count have no
  // effect.
  for (int64_t s = 0; s < slot_count(st); ++s)
    if (!used.count(s)) out.push_back(s);
  return out;
}

std::vector<std::vector<std::string>> channel_cells(const std::vector<ChannelRow>& rows) {
  std::vector<std::vector<std::string>> out;
  for (const ChannelRow& r : rows)
    out.push_back(
        {std::to_string(r.slot), r.name, r.own ? "used by Pellix, cannot be removed" : ""});
  return out;
}

const std::vector<std::string>& sort_items() {
  // The position in this list, counted from 1, is the order that sorted_contacts() takes, so both
  // have to change together.
  static const std::vector<std::string> items = {"Last advert (newest first)", "Name",
                                                 "Fewest hops"};
  return items;
}

namespace {

double hops_key(const Value& c) {
  auto h = maybe(c, "hops");
  // An absent or negative hop count means no known path, and 1000 puts such contacts after those
  // with real counts.
  return h && *h >= 0 ? *h : 1000;
}

}  // namespace

// Sorts its own copy, so the held answer keeps the radio's order. Any order other than 2 or 3
// falls to newest first. Names break ties in the hop and advert orders, byte by byte, while the
// name order ignores case; contacts still equal stay as the radio listed them.
std::vector<Value> sorted_contacts(std::vector<Value> list, int order) {
  auto name = [](const Value& c) { return pellix::text(c, "name"); };
  if (order == 2) {
    std::stable_sort(list.begin(), list.end(), [&](const Value& a, const Value& b) {
      return pellix::util::lower(name(a)) < pellix::util::lower(name(b));
    });
  } else if (order == 3) {
    std::stable_sort(list.begin(), list.end(), [&](const Value& a, const Value& b) {
      double ha = hops_key(a), hb = hops_key(b);
      return ha != hb ? ha < hb : name(a) < name(b);
    });
  } else {
    std::stable_sort(list.begin(), list.end(), [&](const Value& a, const Value& b) {
      double ta = pellix::number(a, "last_advert_unix"), tb = pellix::number(b, "last_advert_unix");
      return ta != tb ? ta > tb : name(a) < name(b);
    });
  }
  return list;
}

std::vector<std::string> contact_cells(const Value& c, int64_t now_ms) {
  std::string kind = pellix::text(c, "kind");
  auto hops = maybe(c, "hops");
  // Times are in seconds and are turned into milliseconds. The upper limit keeps the product near
  // 1e14 at most, well inside 64 bits, and times outside the limits read as "never".
  auto advert = maybe(c, "last_advert_unix");
  std::string last = advert && *advert > 0 && *advert < 100000000000.0
                         ? pellix::util::ago(static_cast<int64_t>(*advert * 1000), now_ms)
                         : "never";
  // Only 0, 0 counts as no position; a contact on the equator with a longitude still shows one.
  double lat = pellix::number(c, "lat"), lon = pellix::number(c, "lon");
  return {pellix::text(c, "name"), kind.empty() ? "unknown" : kind,
          hops && *hops >= 0 ? num(hops) : "no path", last,
          lat != 0 || lon != 0 ? format("%.4f, %.4f", lat, lon) : ""};
}

std::string contacts_words(const Value* answer) {
  if (!answer) return "Contacts not read yet";
  // An age of 75 reads as "1 min 15 s ago". An absent or negative age means the radio's list has
  // not been read, even though the station answered.
  auto age = maybe(*answer, "age_s");
  std::string read = age && *age >= 0 ? duration(age) + " ago" : "not yet";
  return format("%d contacts, read %s",
                static_cast<int>(pellix::records(*answer, "contacts").size()), read.c_str());
}

std::optional<TableFill> contacts_fill(const Value* answer) {
  if (!answer) return std::nullopt;
  auto max = pellix::as_integer(pellix::field(*answer, "contacts_max"));
  if (!max || *max <= 0) return std::nullopt;
  auto n = static_cast<int64_t>(pellix::records(*answer, "contacts").size());
  TableFill fill{format("Contact table: %lld of %lld", static_cast<long long>(n),
                        static_cast<long long>(*max)),
                 pellix::Tone::normal, ""};
  // The warning starts at nine tenths, compared in whole numbers to avoid rounding: of 350 places,
  // 314 filled gives 3140 against 3150 and stays normal, while 315 warns. From 350 on the words
  // change to "Full".
  if (n * 10 < *max * 9) return fill;
  fill.tone = pellix::Tone::warn;
  fill.warning = n >= *max ? "Full: new nodes heard in adverts are not added, and direct lines "
                             "to nodes not in the table are refused."
                           : "Nearly full: once it is full, new nodes heard in adverts are not "
                             "added and direct lines to them are refused.";
  return fill;
}

}  // namespace pellix::meshcore
