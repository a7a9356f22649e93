/*
 * Turns the radio's settings into the text of a file and back. settings_from_board gathers a
 * Settings from the status and the key list, and write_settings prints it as JSON. read_settings
 * goes the other way: it first checks size, JSON, format and version, and any failure there ends
 * the reading with `error` set. After that the radio, identity and channel readers run
 * independently, each adding what passes to the same SettingsRead and a reason to `refused` for
 * what does not. Nothing here sends anything to the radio.
 */
#include "settings_file.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "formats.h"
#include "page_rules.h"
#include "pellix/util.h"

namespace pellix::meshcore {

using pellix::Value;
using pellix::util::format;

namespace {

// A number of number type only: in a file "910" is a text, not a frequency.
std::optional<double> file_number(const Value& rec, std::string_view name) {
  return pellix::as_real(pellix::field(rec, name));
}

// A whole number of number type; any other value reads as none, which every check refuses.
std::optional<double> file_whole(const Value& rec, std::string_view name) {
  auto v = file_number(rec, name);
  // 10.0 passes and 10.5 does not. Below 1e15 a double holds every whole number exactly, so the
  // later casts to int64_t neither overflow nor round; infinity fails this bound.
  if (v && std::floor(*v) == *v && std::fabs(*v) < 1e15) return v;
  return std::nullopt;
}

// A field set to null counts as not given, so it is skipped without a refusal.
bool given(const Value& rec, std::string_view name) { return !pellix::field(rec, name).is_null(); }

void read_radio(const Value& doc, const BoardLimits& limits, SettingsRead& out) {
  const Value& radio = pellix::field(doc, "radio");
  if (radio.is_null()) return;
  if (!radio.is_object()) {
    out.refused.push_back("Radio settings: not a record of settings.");
    return;
  }
  // Each bool adds 0 or 1. A file with only freq_mhz and sf gives 2 and is refused as incomplete,
  // while 0 means that the file leaves these settings alone.
  int present =
      given(radio, "freq_mhz") + given(radio, "bw_khz") + given(radio, "sf") + given(radio, "cr");
  if (present > 0 && present < 4) {
    out.refused.push_back(
        "Radio settings: the file must give all four of frequency, bandwidth, spreading factor "
        "and coding rate.");
  } else if (present == 4) {
    auto freq = file_number(radio, "freq_mhz"), bw = file_number(radio, "bw_khz"),
         sf = file_whole(radio, "sf"), cr = file_whole(radio, "cr");
    // Every wrong field is gathered before anything is stored, so the operator sees all the
    // reasons at once and one bad value keeps out all four. The values are dereferenced only when
    // no check complained.
    std::vector<std::string> wrong;
    for (auto [label, problem] : {std::pair{"Frequency", freq_problem(freq)},
                                  {"Bandwidth", bw_problem(bw)},
                                  {"Spreading factor", sf_problem(sf)},
                                  {"Coding rate", cr_problem(cr)}}) {
      if (!problem.empty()) wrong.push_back(std::string(label) + ": " + problem);
    }
    if (wrong.empty())
      out.settings.radio =
          RadioSettings{*freq, *bw, static_cast<int64_t>(*sf), static_cast<int64_t>(*cr)};
    for (std::string& w : wrong) out.refused.push_back(std::move(w));
  }
  // Power stands apart from the four settings above: it can be taken when they are refused or
  // absent, and the reverse.
  if (given(radio, "tx_power_dbm")) {
    auto dbm = file_whole(radio, "tx_power_dbm");
    std::string problem = power_problem(dbm, limits.max_power_dbm);
    if (problem.empty())
      out.settings.power_dbm = static_cast<int64_t>(*dbm);
    else
      out.refused.push_back("Transmit power: " + problem);
  }
}

void read_identity(const Value& doc, SettingsRead& out) {
  const Value& id = pellix::field(doc, "identity");
  if (id.is_null()) return;
  if (!id.is_object()) {
    out.refused.push_back("Identity: not a record of settings.");
    return;
  }
  if (given(id, "name")) {
    auto name = pellix::as_text(pellix::field(id, "name"));
    if (name && name_ok(*name))
      out.settings.name = *name;
    else
      out.refused.push_back("Node name: 1 to 31 bytes, with no control characters.");
  }
  // Either coordinate alone is enough to bring the pair to the check, which then sees the other
  // one as absent. Both are stored together or not at all.
  if (given(id, "lat") || given(id, "lon")) {
    auto lat = file_number(id, "lat"), lon = file_number(id, "lon");
    std::string problem = position_problem(lat, lon);
    if (problem.empty()) {
      out.settings.lat = lat;
      out.settings.lon = lon;
    } else {
      out.refused.push_back("Position: " + problem);
    }
  }
  // The table's member pointers say where each option is stored, so an option added there is also
  // read, written and taken from the status by the loops in this file.
  for (const OptionName& o : option_names()) {
    const Value& v = pellix::field(id, o.field);
    if (v.is_null()) continue;
    if (v.is_boolean())
      out.settings.*(o.member) = v.get<bool>();
    else
      out.refused.push_back(std::string(o.label) + ": true or false.");
  }
}

// One channel of the file; gives why it is refused, "" when taken.
std::string read_channel(const Value& row, const BoardLimits& limits, std::set<int64_t>& slots,
                         ChannelSetting& out) {
  auto slot = pellix::as_integer(pellix::field(row, "slot"));
  if (!slot) return "no slot number.";
  std::string where = format("Channel in slot %lld: ", static_cast<long long>(*slot));
  if (*slot < 0 || *slot >= limits.slot_count)
    return where + format("this radio has slots 0 to %d.", limits.slot_count - 1);
  if (!slots.insert(*slot).second) return where + "given twice; the first is taken.";
  auto name = pellix::as_text(pellix::field(row, "name"));
  if (!name || !channel_name_ok(*name))
    return where + "a name is 2 to 31 bytes, with no control characters.";
  const Value& key_value = pellix::field(row, "key");
  auto key = pellix::as_text(key_value);
  // A missing or null key goes on, since a #name channel can do without one; a key of another
  // type, such as a number, is refused for either kind of channel.
  if (!key_value.is_null() && !key) return where + "the key is not a text.";
  out.slot = *slot;
  out.name = *name;
  // The key is worked out from the name, so the file may omit it. If one is given it must match,
  // with upper and lower case hex digits treated alike; a differing key means that the file
  // contradicts itself.
  if (is_hashtag(*name)) {
    out.key = hashtag_key(*name);
    if (key && pellix::util::lower(*key) != out.key)
      return where + "a #name channel takes its key from its name; the file gives another.";
    return "";
  }
  if (!key || !key_acceptable(*name, *key))
    return where + "a private channel needs a key of 32 hex characters.";
  // Stored in lower case, the form ChannelSetting promises, so that keys can be compared as plain
  // text.
  out.key = pellix::util::lower(*key);
  return "";
}

void read_channels(const Value& doc, const BoardLimits& limits, SettingsRead& out) {
  const Value& list = pellix::field(doc, "channels");
  if (list.is_null()) return;
  if (!list.is_array()) {
    out.refused.push_back("Channels: not a list.");
    return;
  }
  // Tested before any entry is read: a list of 64 is read, while one of 65 is refused whole rather
  // than cut short.
  if (list.size() > kSettingsMaxChannels) {
    out.refused.push_back(
        format("Channels: more than %zu in the file; none taken.", kSettingsMaxChannels));
    return;
  }
  std::set<int64_t> slots;
  for (size_t i = 0; i < list.size(); ++i) {
    ChannelSetting ch;
    std::string why =
        list[i].is_object() ? read_channel(list[i], limits, slots, ch) : "not a record.";
    if (why.empty()) {
      out.settings.channels.push_back(std::move(ch));
    } else {
      // A refusal that names no slot names the entry.
      bool placed = why.rfind("Channel in slot", 0) == 0;
      // Reasons that begin with the slot stand as they are. The others get the entry's place
      // counted from 1, so the entry at index 2 gives "Channel 3 of the file: no slot number."
      out.refused.push_back(placed ? why : format("Channel %zu of the file: ", i + 1) + why);
    }
  }
  // A file may list its channels in any order, while Settings promises slot order. No two entries
  // taken share a slot, so the order is fully determined.
  std::sort(out.settings.channels.begin(), out.settings.channels.end(),
            [](const ChannelSetting& a, const ChannelSetting& b) { return a.slot < b.slot; });
}

}  // namespace

const std::vector<OptionName>& option_names() {
  // Built on the first call and kept for the life of the program, so references to it stay valid.
  static const std::vector<OptionName> names = {
      {"share_position", "Share position", &Settings::share_position},
      {"manual_add_contacts", "Add contacts by hand", &Settings::manual_add_contacts},
      {"multi_acks", "Multi-acks", &Settings::multi_acks}};
  return names;
}

// Keeps the first 32 of the digest's 64 hex digits, which is 16 bytes. The name is hashed exactly
// as passed, "#" and letter case included, so a change in either gives a different key.
std::string hashtag_key(std::string_view name) { return pellix::util::sha256(name).substr(0, 32); }

Settings settings_from_board(const Value& st, const Value& keys) {
  Settings s;
  auto freq = maybe(st, "freq_mhz"), bw = maybe(st, "bw_khz"), sf = maybe(st, "sf"),
       cr = maybe(st, "cr");
  // The radio settings are taken only when the status has all four, to keep the all-or-none rule
  // of Settings. Values from the status are not run through the checks used for a file.
  if (freq && bw && sf && cr)
    s.radio = RadioSettings{*freq, *bw, static_cast<int64_t>(std::floor(*sf)),
                            static_cast<int64_t>(std::floor(*cr))};
  if (auto p = maybe(st, "tx_power_dbm")) s.power_dbm = static_cast<int64_t>(std::floor(*p));
  s.name = pellix::as_text(pellix::field(st, "name"));
  auto lat = maybe(st, "lat"), lon = maybe(st, "lon");
  if (lat && lon) {
    s.lat = lat;
    s.lon = lon;
  }
  for (const OptionName& o : option_names()) {
    const Value& v = pellix::field(st, o.field);
    if (v.is_boolean()) s.*(o.member) = v.get<bool>();
  }
  std::vector<Value> key_rows = pellix::records(keys, "channels");
  for (const ChannelRow& row : channel_rows(st)) {
    ChannelSetting ch{row.slot, row.name, "", row.own};
    for (const Value& k : key_rows) {
      auto key = pellix::as_text(pellix::field(k, "key"));
      // Slot and name must both match, so a key listed for a slot under another name is not
      // attached to the channel there now. Without a match the key stays "".
      if (pellix::as_whole(pellix::field(k, "slot")) == row.slot &&
          pellix::text(k, "name") == row.name && key && key_acceptable("", *key))
        ch.key = pellix::util::lower(*key);
    }
    s.channels.push_back(std::move(ch));
  }
  std::sort(s.channels.begin(), s.channels.end(),
            [](const ChannelSetting& a, const ChannelSetting& b) { return a.slot < b.slot; });
  return s;
}

// Only what is present is written. The `own` mark is left out, so it does not come back when the
// file is read.
std::string write_settings(const Settings& s) {
  Value doc{{"format", kSettingsFormat},
            {"version", kSettingsVersion},
            {"note",
             "This file holds the keys of the radio's channels: anyone who has it can read "
             "those channels. Keep it to yourself."},
            {"secret", Value::array({"channels.key"})}};
  Value radio = Value::object();
  if (s.radio) {
    radio["freq_mhz"] = s.radio->freq_mhz;
    radio["bw_khz"] = s.radio->bw_khz;
    radio["sf"] = s.radio->sf;
    radio["cr"] = s.radio->cr;
  }
  if (s.power_dbm) radio["tx_power_dbm"] = *s.power_dbm;
  // Written even when empty; read_radio then counts no fields and takes nothing, without a
  // refusal.
  doc["radio"] = radio;
  Value id = Value::object();
  if (s.name) id["name"] = *s.name;
  if (s.lat && s.lon) {
    id["lat"] = *s.lat;
    id["lon"] = *s.lon;
  }
  for (const OptionName& o : option_names())
    if (auto v = s.*(o.member)) id[o.field] = *v;
  doc["identity"] = id;
  Value channels = Value::array();
  for (const ChannelSetting& ch : s.channels) {
    Value row{{"slot", ch.slot}, {"name", ch.name}};
    // A channel without a known key is written without the field. On reading, a #name channel gets
    // its key back from its name, but a private one is refused.
    if (!ch.key.empty()) row["key"] = ch.key;
    channels.push_back(std::move(row));
  }
  doc["channels"] = channels;
  return pellix::dump(doc, 2) + "\n";
}

BoardLimits board_limits(const Value& st) {
  return {slot_count(st), maybe(st, "max_tx_power_dbm")};
}

SettingsRead read_settings(std::string_view text, const BoardLimits& limits) {
  SettingsRead out;
  // Comes before parsing, so an oversized text costs no parsing work. Exactly 65536 bytes still
  // pass.
  if (text.size() > kSettingsMaxBytes) {
    out.error = format("The file is larger than %zu kB: no settings file is that large.",
                       kSettingsMaxBytes / 1024);
    return out;
  }
  auto doc = pellix::parse(text);
  if (!doc || !doc->is_object()) {
    out.error = "This is not a MeshCore settings file: it is not a JSON record.";
    return out;
  }
  // A missing format, or one that is not a text, compares unequal to the name and ends here too.
  if (pellix::as_text(pellix::field(*doc, "format")) != std::string(kSettingsFormat)) {
    out.error = "This is not a MeshCore settings file of Pellix: its format is not named.";
    return out;
  }
  auto version = pellix::as_integer(pellix::field(*doc, "version"));
  if (!version) {
    out.error = "The file gives no version as a whole number.";
    return out;
  }
  // Only the exact version is read, older and newer ones alike being refused, before any setting
  // is looked at.
  if (*version != kSettingsVersion) {
    out.error = format("The file is of version %lld; this Manager reads version %lld only.",
                       static_cast<long long>(*version), static_cast<long long>(kSettingsVersion));
    return out;
  }
  // From here on `error` stays empty, even if every part is refused; callers learn of that from
  // `refused`.
  read_radio(*doc, limits, out);
  read_identity(*doc, out);
  read_channels(*doc, limits, out);
  return out;
}

}  // namespace pellix::meshcore
