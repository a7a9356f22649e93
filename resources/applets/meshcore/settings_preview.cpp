/*
 * Compares the settings read from the board with those a file gives and gathers the result in one
 * Preview. preview_import runs three passes, identity, channels and radio, and they append to the
 * same lists, so the order of the passes is also the order of the steps. A setting that the file
 * leaves out adds neither a change nor a step. One that differs adds a line to show and a command
 * to send, except that a channel may end in a note instead, and the four radio values share one
 * command.
 */
#include "settings_preview.h"

#include "formats.h"
#include "pellix/util.h"

namespace pellix::meshcore {

using pellix::Value;
using pellix::util::format;

namespace {

std::string mhz(const std::optional<RadioSettings>& r) {
  return r ? general(r->freq_mhz) + " MHz" : "-";
}
std::string khz(const std::optional<RadioSettings>& r) {
  return r ? general(r->bw_khz) + " kHz" : "-";
}
std::string sf_words(const std::optional<RadioSettings>& r) {
  return r ? std::to_string(r->sf) : "-";
}
std::string cr_words(const std::optional<RadioSettings>& r) {
  return r ? coding_rate(static_cast<double>(r->cr)) : "-";
}
std::string on_off(std::optional<bool> v) { return v ? (*v ? "on" : "off") : "-"; }
std::string position_words(std::optional<double> lat, std::optional<double> lon) {
  return lat && lon ? general(*lat) + ", " + general(*lon) : "-";
}
std::string quoted(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "-"; }

// One field: a change and its part of a step, or one more that is the same.
template <typename T>
bool differs(const std::optional<T>& now, const std::optional<T>& next, Preview& p,
             std::string what, std::string now_words, std::string next_words) {
  // A value missing from the file is no wish to clear it: it counts neither as a change nor as the
  // same.
  if (!next) return false;
  // An empty optional is not equal to a filled one, so a value the board did not report counts as
  // a change and shows as "-" on its left side.
  if (now == next) {
    ++p.same;
    return false;
  }
  p.changes.push_back({std::move(what), std::move(now_words), std::move(next_words)});
  // True promises that `next` holds a value, which is why callers dereference it for the step's
  // params without a check.
  return true;
}

void identity(const Settings& b, const Settings& f, Preview& p) {
  if (differs(b.name, f.name, p, "Node name", quoted(b.name), quoted(f.name)))
    p.steps.push_back({"set_meshcore_name", Value{{"name", *f.name}}, "Name", "Node name"});
  // Latitude and longitude go as a pair: a file with just one of them adds nothing here.
  if (f.lat && f.lon) {
    bool same = b.lat == f.lat && b.lon == f.lon;
    if (same) {
      ++p.same;
    } else {
      p.changes.push_back({"Position", position_words(b.lat, b.lon), position_words(f.lat, f.lon)});
      p.steps.push_back({"set_meshcore_position", Value{{"lat", *f.lat}, {"lon", *f.lon}},
                         "Position", "Position"});
    }
  }
  // Each option that differs gets a command of its own carrying that one field, so two changed
  // options give two steps.
  for (const OptionName& o : option_names()) {
    const auto &now = b.*(o.member), &next = f.*(o.member);
    if (differs(now, next, p, o.label, on_off(now), on_off(next)))
      p.steps.push_back({"set_meshcore_options", Value{{o.field, *next}}, "Option", o.label});
  }
}

// Gives the first entry with that slot, or null. The pointer leads into `list`, so it holds only
// while that vector is left alone.
const ChannelSetting* in_slot(const std::vector<ChannelSetting>& list, int64_t slot) {
  for (const ChannelSetting& c : list)
    if (c.slot == slot) return &c;
  return nullptr;
}

void channels(const Settings& b, const Settings& f, Preview& p) {
  for (const ChannelSetting& next : f.channels) {
    const ChannelSetting* now = in_slot(b.channels, next.slot);
    std::string what = format("Channel in slot %lld", static_cast<long long>(next.slot));
    // A hashtag channel is matched by slot and name alone, and no key is sent for it below; other
    // channels must have the same key as well.
    if (now && now->name == next.name && (is_hashtag(next.name) || now->key == next.key)) {
      ++p.same;
      continue;
    }
    // Tested after equality, so a channel of our own that the file has unchanged counts as the
    // same, and one that differs gets this note and no step.
    if (now && now->own) {
      p.notes.push_back(what + " carries Pellix's own traffic: it stays as it is.");
      continue;
    }
    // Keys are secrets: the preview says only whether one changes.
    std::string next_words = "\"" + next.name + "\"";
    // With the name unchanged, both sides of the line would read alike without these words.
    if (now && now->name == next.name) next_words += " with another key";
    p.changes.push_back({what, now ? "\"" + now->name + "\"" : "empty", next_words});
    Value params{{"slot", next.slot}, {"name", next.name}};
    if (!is_hashtag(next.name)) params["key"] = next.key;
    p.steps.push_back({"set_meshcore_channel", params, "Add channel", what});
  }
  // A file without channels says nothing about them, so the board's channels get no notes.
  if (f.channels.empty()) return;
  for (const ChannelSetting& now : b.channels) {
    if (in_slot(f.channels, now.slot)) continue;
    p.notes.push_back(format("Channel in slot %lld (\"%s\") is not in the file: it stays as it is.",
                             static_cast<long long>(now.slot), now.name.c_str()));
  }
}

void radio(const Settings& b, const Settings& f, Preview& p) {
  // The words are built before differs looks at the values, so each side guards its own optional.
  // The step is built after a true result, when the file's power is known to be there.
  if (differs(b.power_dbm, f.power_dbm, p, "Transmit power",
              b.power_dbm ? format("%lld dBm", static_cast<long long>(*b.power_dbm)) : "-",
              f.power_dbm ? format("%lld dBm", static_cast<long long>(*f.power_dbm)) : "-"))
    p.steps.push_back({"set_meshcore_tx_power", Value{{"dbm", *f.power_dbm}}, "Transmit power",
                       "Transmit power"});
  if (!f.radio) return;
  const RadioSettings& n = *f.radio;
  bool changed = false;
  // Counts one value and leaves the step to the end, because the four go out together. A file that
  // changes just the frequency from 910.525 to 869.618 gives one change, raises `same` by 3 and
  // adds one step with all four values.
  auto field = [&](bool differ, const char* what, std::string now, std::string next) {
    if (!differ) {
      ++p.same;
      return;
    }
    p.changes.push_back({what, std::move(now), std::move(next)});
    changed = true;
  };
  const auto& o = b.radio;
  // With no radio settings known from the board, `!o` makes each of the four a change and keeps
  // `o->` from being reached.
  field(!o || o->freq_mhz != n.freq_mhz, "Frequency", mhz(o), mhz(f.radio));
  field(!o || o->bw_khz != n.bw_khz, "Bandwidth", khz(o), khz(f.radio));
  field(!o || o->sf != n.sf, "Spreading factor", sf_words(o), sf_words(f.radio));
  field(!o || o->cr != n.cr, "Coding rate", cr_words(o), cr_words(f.radio));
  if (!changed) return;
  p.steps.push_back(
      {"set_meshcore_radio",
       Value{{"freq_mhz", n.freq_mhz}, {"bw_khz", n.bw_khz}, {"sf", n.sf}, {"cr", n.cr}},
       "Radio settings", "Radio settings"});
  // Unknown settings on the board are treated as a move off the mesh too.
  if (!o || cuts_off(*o, n))
    p.cut_off =
        "This changes the frequency, bandwidth, spreading factor or coding rate, so it takes this "
        "radio off the mesh it is on: the other nodes on the mesh stay on the old settings, and "
        "this radio and they no longer hear each other until they change too.";
}

}  // namespace

// The comparison is exact, for frequency and bandwidth as well: the smallest difference counts as
// leaving the mesh.
bool cuts_off(const RadioSettings& a, const RadioSettings& b) {
  return a.freq_mhz != b.freq_mhz || a.bw_khz != b.bw_khz || a.sf != b.sf || a.cr != b.cr;
}

Preview preview_import(const Settings& board, const Settings& file) {
  Preview p;
  identity(board, file, p);
  channels(board, file, p);
  radio(board, file, p);
  return p;
}

}  // namespace pellix::meshcore
