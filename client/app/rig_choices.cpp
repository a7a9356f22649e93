/*
 * Builds the list of radios to choose from out of the station's switches, and sets chosen to the
 * entry in use, as a valid index into that list.
 */
#include "app/rig_choices.h"

#include "pellix/util.h"

namespace pellix::client {

std::vector<RigChoice> rig_choices(const Value& switches, int& chosen) {
  std::vector<RigChoice> out{{"No radio", ""}};
  std::string in_use = text(switches, "rig");
  // -1 stands for a rig in use that no file has matched yet; if none does, it gets an entry of its
  // own at the end.
  chosen = in_use.empty() ? 0 : -1;
  for (const Value& f : records(switches, "rig_files")) {
    std::string file = util::cut_utf8(text(f, "rig_file"), 64);
    if (file.empty()) continue;
    std::string name = util::cut_utf8(text(f, "rig_name"), 64);
    if (util::iequals(file, in_use) || (!name.empty() && util::iequals(name, in_use)))
      chosen = static_cast<int>(out.size());
    out.push_back({name.empty() ? file : name + " (" + file + ")", file});
  }
  if (chosen < 0) {
    chosen = static_cast<int>(out.size());
    out.push_back({util::cut_utf8(in_use, 64) + " (no rig file at the station)", in_use});
  }
  return out;
}

}  // namespace pellix::client
