/*
 * Loads the client's settings into one record in memory, hands out its parts by name and writes
 * the whole record back on save. A file that cannot be used is renamed aside and the record starts
 * empty, with the reason left in problem_. Permissions is a view on the "permissions" part, where
 * answers lie by applet and then by entry, and it holds no state of its own.
 */
#include "runtime/settings.h"

#include "runtime/atomic_file.h"

namespace pellix::client {

namespace {

const AskInfo kAsks[] = {
    {"background", "Keep running while its window is closed",
     "It goes on reading from the station, counting what is new and notifying you while its "
     "window is closed."},
    {"station_chat", "Chat between this station's operator seats",
     "It reads and sends the chat between the operators who share this station."},
    {"rig_control", "Change the radio's settings",
     "It may change the radio's frequency, mode and power when you press its controls."},
};

// part returns a reference, so its fallback has to outlive the call.
const Value kEmpty = Value::object();

}  // namespace

const AskInfo* ask_info(std::string_view entry) {
  for (const AskInfo& a : kAsks) {
    if (a.entry == entry) return &a;
  }
  return nullptr;
}

Settings::Settings(std::filesystem::path path) : path_(std::move(path)) {
  std::error_code ec;
  // A missing file is the normal first start and sets no problem. A dangling link counts as
  // present here and is then refused by read_file.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path_, ec))) return;
  std::string why;
  auto text = read_file(path_, kMaxBytes, &why);
  auto doc = text ? parse(*text, &why) : std::nullopt;
  if (doc && is_record(*doc)) {
    data_ = std::move(*doc);
    return;
  }
  if (doc) why = "not a record";
  // Kept aside, so the next save does not lose the operator's answers and layout for good.
  std::filesystem::path bad = path_;
  bad += ".bad";
  std::filesystem::rename(path_, bad, ec);
  // ec holds the outcome of the rename, which decides whether the message can name the kept copy.
  problem_ =
      "the settings file " + path_.string() + " could not be read (" + why + "); " +
      (ec ? "starting afresh" : "it was kept as " + bad.string() + " and settings start afresh");
}

// A part of another kind is replaced by an empty record, so callers can add keys at once. Changes
// stay in memory until save().
Value& Settings::part(std::string_view name) {
  Value& p = data_[std::string(name)];
  if (!p.is_object()) p = Value::object();
  return p;
}

const Value& Settings::part(std::string_view name) const {
  const Value& p = field(data_, name);
  return p.is_object() ? p : kEmpty;
}

Done Settings::save() {
  std::string text = dump(data_, 1) + "\n";
  // The constructor reads no more than this, so a larger file would be turned away at the next
  // start.
  if (text.size() > kMaxBytes) return Done::no("the settings are larger than 4 MB");
  return write_atomically(path_, text);
}

std::optional<bool> Permissions::answer(std::string_view applet, std::string_view entry) const {
  // settings_ refers to a non-const Settings, so even this const method takes the part() overload
  // that makes a missing part, in memory only.
  const Value& v = field(field(settings_.part("permissions"), applet), entry);
  if (!v.is_boolean()) return std::nullopt;
  return v.get<bool>();
}

// Replaces any earlier answer and saves the settings itself.
void Permissions::set(std::string_view applet, std::string_view entry, bool granted) {
  Value& rec = settings_.part("permissions")[std::string(applet)];
  if (!rec.is_object()) rec = Value::object();
  rec[std::string(entry)] = granted;
  settings_.save();
}

std::vector<std::string> Permissions::unanswered(std::string_view applet,
                                                 const std::vector<std::string>& asks) const {
  std::vector<std::string> out;
  for (const std::string& entry : asks) {
    // The test is whether an answer exists, not what it says, so a refusal is not asked about
    // again.
    if (ask_info(entry) && !answer(applet, entry)) out.push_back(entry);
  }
  return out;
}

}  // namespace pellix::client
