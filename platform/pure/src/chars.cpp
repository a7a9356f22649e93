/*
 * Filters text down to one class of characters. keep_chars splits the text into UTF-8 sequences
 * with util::utf8_length, passes single bytes through char_fits and handles longer sequences
 * itself. The result can be shorter than the input, and is empty when nothing fits.
 */
#include "pellix/chars.h"

#include "pellix/util.h"

namespace pellix {

bool char_fits(Chars chars, char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;  // controls
  bool digit = c >= '0' && c <= '9';
  switch (chars) {
    case Chars::any:
      return true;
    case Chars::digits:
      return digit;
    case Chars::decimal:
      return digit || c == '.';
    case Chars::signed_decimal:
      return digit || c == '.' || c == '-' || c == '+';
    case Chars::callsign:
      return digit || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '/' || c == '-';
    case Chars::hex:
      return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  return false;
}

std::string keep_chars(std::string_view text, Chars chars) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t n = util::utf8_length(text, i);
    if (n == 0) {  // a stray byte of broken UTF-8 never reaches a field
      ++i;
      continue;
    }
    std::string_view ch = text.substr(i, n);
    i += n;
    auto b = static_cast<unsigned char>(ch[0]);
    if (n == 1) {
      // char_fits refuses controls for every class, so newline and tab are let back in here, for
      // `any` alone. Callsign letters come out in capitals: 'a' is 97, less 32 gives 65, which is
      // 'A'.
      if (char_fits(chars, b) || (chars == Chars::any && (b == '\n' || b == '\t')))
        out += chars == Chars::callsign && b >= 'a' && b <= 'z' ? static_cast<char>(b - 32)
                                                                : static_cast<char>(b);
      continue;
    }
    // Every class but `any` is ASCII; `any` drops only the C1 controls, C2 80 to C2 9F.
    if (chars != Chars::any) continue;
    if (n == 2 && b == 0xC2 && static_cast<unsigned char>(ch[1]) < 0xA0) continue;
    out += ch;
  }
  return out;
}

}  // namespace pellix
