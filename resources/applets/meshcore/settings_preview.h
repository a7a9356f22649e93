// What importing a settings file would change on the radio, field by field and channel by
// channel, the station commands that would make each change, and whether the change of
// radio settings takes this node off the mesh it is on.
#pragma once

#include <string>
#include <vector>

#include "pellix/value.h"
#include "settings_file.h"

namespace pellix::meshcore {

// One line of the preview: "Frequency", "910.525 MHz", "869.618 MHz".
struct Change {
  std::string what, now, next;
};

// One station command of the import, as the pages send it, with the action's label.
struct Step {
  std::string cmd;
  pellix::Value params;
  std::string label;  // "Radio settings", "Add channel", ...
  std::string what;   // what it changes: "Node name", "Channel in slot 4"
};

struct Preview {
  std::vector<Change> changes;
  std::vector<std::string> notes;  // what the file leaves as it is on the radio
  int same = 0;                    // settings and channels already as the file has them
  std::string cut_off;             // the warning, "" when the mesh settings stay
  std::vector<Step> steps;         // in the order they are sent
};

// A change of any of these four leaves the nodes that keep the old ones unheard.
bool cuts_off(const RadioSettings& now, const RadioSettings& next);

// `board` is what the radio has now (settings_from_board), `file` what the file gives.
// Steps go out identity first and the radio settings last, so a failure on the way leaves
// the node on its mesh.
Preview preview_import(const Settings& board, const Settings& file);

}  // namespace pellix::meshcore
