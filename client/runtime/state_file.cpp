/*
 * Keeps an applet's state as JSON, wrapped in a record with a format mark and a version. load()
 * leaves at the first check that fails, with the defaults and a reason; an empty file or one of
 * another version stays in place until save() replaces it, while an unusable one is renamed.
 * save() writes the fields that load() looks for, so the two must change together.
 */
#include "runtime/state_file.h"

#include "runtime/atomic_file.h"

namespace pellix::client {

namespace {

constexpr const char* kFormat = "pellix-applet-state";

// Null defaults become an empty object.
LoadedState defaults_because(const Value& defaults, std::string problem) {
  return {defaults.is_null() ? Value::object() : defaults, false, std::move(problem)};
}

}  // namespace

LoadedState StateFile::load(const Value& defaults, int version) const {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link is not taken for a missing file.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path_, ec)))
    return defaults_because(defaults, "");
  std::string why;
  auto text = read_file(path_, kMaxBytes, &why);
  // Moved aside, not copied: a link, a FIFO or a huge file is never read to keep it.
  auto keep_bad = [&](std::string problem) {
    std::filesystem::path bad = path_;
    bad += ".bad";
    std::filesystem::rename(path_, bad, ec);
    return defaults_because(defaults,
                            std::move(problem) + "; it was kept as " + bad.filename().string());
  };
  if (!text) return keep_bad("the file cannot be read: " + why);
  if (text->empty()) return defaults_because(defaults, "the file is empty");
  auto doc = parse(*text, &why);
  if (!doc)
    return keep_bad(why == "not JSON" ? "the file is not whole JSON" : "the file is " + why);
  // A state that is a list or a number is turned away here.
  if (pellix::text(*doc, "format") != kFormat || !is_record(field(*doc, "state"))) {
    return keep_bad("the file is not an applet state file");
  }
  auto saved_version = as_integer(field(*doc, "version"));
  if (!saved_version || *saved_version != version) {
    return defaults_because(defaults, "the file holds state of version " +
                                          (saved_version ? std::to_string(*saved_version) : "?") +
                                          ", not " + std::to_string(version));
  }
  Value value = field(*doc, "state");
  if (is_record(defaults)) {
    // Merges the top level alone: saved {b: {x: 5}} with defaults {a: 1, b: {x: 1, y: 2}} gives
    // {a: 1, b: {x: 5}}, without y.
    for (auto& [key, v] : defaults.items()) {
      if (!value.contains(key)) value[key] = v;
    }
  }
  return {std::move(value), true, ""};
}

Done StateFile::save(const Value& state, int version) const {
  Value doc{{"format", kFormat}, {"version", version}, {"state", state}};
  std::string text = dump(doc, 1);
  if (text.size() > kMaxBytes) return Done::no("the state is larger than 16 MB");
  return write_atomically(path_, text + "\n");
}

}  // namespace pellix::client
