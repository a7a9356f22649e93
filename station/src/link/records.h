// Records of the station's state as they travel, read and made on both sides.
#pragma once

#include <string_view>
#include <vector>

#include "pellix/link.h"
#include "pellix/value.h"

namespace pellix::station {

Me me_from(const Value& rec);
Radio radio_from(const Value& rec);
std::vector<Heard> heard_from(const Value& list);

Value me_record(const Me& me);
Value radio_record(const Radio& radio);
Value heard_record(const Heard& heard);

// A station's callsign, with an optional "-SSID" or "/suffix": letters, digits and "/",
// at least one of each of letter and digit, not starting with 0 (that names a room).
bool valid_callsign(std::string_view call);

}  // namespace pellix::station
