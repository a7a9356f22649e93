/*
 * Passes typed characters and whole texts through a field's class; filter_text drops refused
 * characters before the byte cut, so they use up none of the limit.
 */
#include "pellix/toolkit/char_filter.h"

#include "pellix/util.h"

namespace pellix::toolkit {

uint32_t filter_char(Chars chars, uint32_t c) {
  if (!char_fits(chars, c)) return 0;
  if (chars == Chars::callsign && c >= 'a' && c <= 'z') return c - 'a' + 'A';
  return c;
}

std::string filter_text(Chars chars, std::string_view text, size_t max_bytes) {
  std::string out = keep_chars(text, chars);
  if (max_bytes > 0) out = util::cut_utf8(out, max_bytes);
  return out;
}

}  // namespace pellix::toolkit
