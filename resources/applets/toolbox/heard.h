// The Station page's table of heard stations: sorted by SNR, highest first, with the
// distance from this station's grid and how long ago each was heard.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/link.h"
#include "pellix/ui.h"

namespace pellix::toolbox {

const std::vector<pellix::SheetColumn>& heard_columns();

// One row of cells per station: call, grid, km, SNR, heard.
std::vector<std::vector<std::string>> heard_rows(const std::vector<pellix::Heard>& stations,
                                                 std::string_view my_grid, int64_t now_ms);

// What the page says about this station and its radio.
std::string callsign_text(std::string_view callsign);
std::string radio_text(const pellix::Radio& radio);

}  // namespace pellix::toolbox
