// Any bytes as a MeshCore settings file: reading it never crashes, and whatever it gave,
// written out again, reads back whole and previews as no change at all.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings_file.h"
#include "settings_preview.h"

using pellix::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Value board{{"freq_mhz", 910.525},
                           {"bw_khz", 62.5},
                           {"sf", 7},
                           {"cr", 5},
                           {"tx_power_dbm", 20},
                           {"name", "N0CALL mesh"},
                           {"lat", 0.0},
                           {"lon", 0.0},
                           {"multi_acks", false},
                           {"max_channels", 8},
                           {"max_tx_power_dbm", 22},
                           {"channels", {{{"slot", 0}, {"name", "Public"}}}}};
  static const Value keys{
      {"channels",
       {{{"slot", 0}, {"name", "Public"}, {"key", "8b3387e9c5cdea6ac9e5edbaa115cd72"}}}}};
  const pellix::meshcore::BoardLimits limits = pellix::meshcore::board_limits(board);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  pellix::meshcore::SettingsRead read = pellix::meshcore::read_settings(text, limits);
  pellix::meshcore::Preview p = pellix::meshcore::preview_import(
      pellix::meshcore::settings_from_board(board, keys), read.settings);
  if (!read.error.empty() && !p.steps.empty()) std::abort();  // a refused file changes nothing

  pellix::meshcore::SettingsRead again =
      pellix::meshcore::read_settings(pellix::meshcore::write_settings(read.settings), limits);
  if (!again.error.empty() || !again.refused.empty()) std::abort();
  pellix::meshcore::Preview same = pellix::meshcore::preview_import(read.settings, again.settings);
  // Channels are compared against what the file gives; its own radio has none of Pellix's.
  if (!same.steps.empty() || !same.cut_off.empty()) std::abort();
  return 0;
}
