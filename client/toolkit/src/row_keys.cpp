/*
 * Accepts a row key of 1 to 127 bytes of UTF-8 without control characters.
 */
#include "pellix/toolkit/row_keys.h"

#include "pellix/util.h"

namespace pellix::toolkit {

bool valid_row_key(std::string_view key) {
  // Checked before the loop, so a 0xC2 met there is a lead byte with its continuation after it.
  if (key.empty() || key.size() > 127 || !util::valid_utf8(key)) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    auto c = static_cast<unsigned char>(key[i]);
    if (c < 0x20 || c == 0x7f) return false;
    // C1 controls: U+0080..U+009F.
    if (c == 0xC2 && i + 1 < key.size() && static_cast<unsigned char>(key[i + 1]) < 0xA0)
      return false;
  }
  return true;
}

}  // namespace pellix::toolkit
