// What the character classes of an input field let through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pellix/ui.h"

namespace pellix::toolkit {

// The character a field of this class takes for c as typed (callsigns in upper case),
// or 0 when the field refuses it. Control characters are always refused.
uint32_t filter_char(Chars chars, uint32_t c);

// A text set from outside (by the applet, or too long) made fit for the field: characters
// the class refuses dropped, then cut to max_bytes (0: no limit) on a character boundary.
std::string filter_text(Chars chars, std::string_view text, size_t max_bytes);

}  // namespace pellix::toolkit
