// What the pages show, worked out from the station's answers alone: no widgets, no link,
// no clock (times come as arguments).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/tone.h"
#include "pellix/value.h"

namespace pellix::meshcore {

inline constexpr int kTabs = 7;
enum Tab { kConnection = 1, kRadio, kIdentity, kChannels, kContacts, kStatistics, kActions };
const std::vector<std::string>& tab_names();

// --- the window ---

// A status is held and the station's link has reached the radio at least once.
bool has_data(const pellix::Value* status);

struct Notice {
  pellix::Tone tone = pellix::Tone::normal;
  std::string title, body;
};
// The notice that stands in for the page, if any.
std::optional<Notice> page_notice(bool link_up, const pellix::Value* status,
                                  const std::string& status_error, int tab);
// The notice over a page while the radio is away, if any (when page_notice gives none).
std::optional<Notice> away_notice(const pellix::Value* status, int tab);

// A row of label and value.
struct Row {
  std::string label, value;
};

// --- Connection ---

bool is_ble(std::string_view port);
// The "Link" row.
std::string link_words(const pellix::Value& status);

struct PortOffer {
  std::string path, label;
};
// The serial ports offered: every listed port but the radio's own.
std::vector<PortOffer> serial_offers(const pellix::Value& answer);

struct BleChoice {
  std::string port, label;
  bool paired = false;
};
// The boards to choose from; `selected` is the one that is `chosen`, -1 none. A chosen
// Bluetooth port no device carries is added last. No device: no choice at all.
std::vector<BleChoice> ble_choices(const pellix::Value& answer,
                                   const std::optional<std::string>& chosen, int& selected);
// The warning for an empty list of boards, "" when there is none to give.
std::string no_board_words(const pellix::Value& answer, bool scanning, bool windows);
// The PIN may go with the chosen port.
bool pin_acceptable(const std::optional<std::string>& chosen, std::string_view pin);
// The question before turning the link on with a port of that kind.
std::string turn_on_body(bool bluetooth);

std::vector<Row> identity_rows(const pellix::Value& status);
std::string storage_words(const pellix::Value& status);

// --- Radio ---

std::vector<Row> radio_now_rows(const pellix::Value& status);

// --- Channels ---

struct ChannelRow {
  int64_t slot = 0;
  std::string name;
  bool own = false;  // carries Pellix's own traffic: cannot be removed here
};
int slot_count(const pellix::Value& status);
std::vector<ChannelRow> channel_rows(const pellix::Value& status);
std::vector<int64_t> free_slots(const pellix::Value& status);
std::vector<std::vector<std::string>> channel_cells(const std::vector<ChannelRow>& rows);

// --- Contacts ---

const std::vector<std::string>& sort_items();
// A copy of the contacts in sort order 1 (last advert), 2 (name) or 3 (fewest hops).
std::vector<pellix::Value> sorted_contacts(std::vector<pellix::Value> contacts, int order);
std::vector<std::string> contact_cells(const pellix::Value& contact, int64_t now_ms);
// "Contacts not read yet", or "5 contacts, read 30 s ago".
std::string contacts_words(const pellix::Value* answer);

// How full the radio's contact table is: "Contact table: 95 of 100", and from 90 % a
// warning (tone "warn") of what a full table means.
struct TableFill {
  std::string words;
  pellix::Tone tone = pellix::Tone::normal;  // warn from 90 %
  std::string warning;                       // "" below 90 %
};
// None without an answer or without a size of the table.
std::optional<TableFill> contacts_fill(const pellix::Value* answer);

// --- Statistics ---

std::vector<Row> packet_rows(const pellix::Value& status);
std::vector<Row> airtime_rows(const pellix::Value& status);
std::string stats_age_words(const pellix::Value& status);
std::vector<Row> own_link_rows(const pellix::Value& status);

}  // namespace pellix::meshcore
