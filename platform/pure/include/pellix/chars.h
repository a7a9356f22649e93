// The classes of characters a text field takes, and the text as a field of a class keeps it.
#pragma once

#include <string>
#include <string_view>

namespace pellix {

enum class Chars { any, digits, decimal, signed_decimal, callsign, hex };

// What each class lets through: digits 0-9; decimal adds "."; signed decimal adds "-" and
// "+"; callsign: ASCII letters, digits, "/" and "-"; hex: 0-9, a-f, A-F; any: everything
// but control characters.
bool char_fits(Chars chars, char32_t c);
// The text as a field of that class takes it when typed: what does not fit is dropped
// (line breaks and tabs stay in `any`), callsign letters become upper case.
std::string keep_chars(std::string_view text, Chars chars);

}  // namespace pellix
