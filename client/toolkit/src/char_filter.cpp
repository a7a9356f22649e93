#include "pellix/toolkit/char_filter.h"

#include "pellix/toolkit/text_layout.h"

namespace pellix::toolkit {

namespace {
bool digit(uint32_t c) { return c >= '0' && c <= '9'; }
bool letter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

uint32_t filter_char(Chars chars, uint32_t c) {
  if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) return 0;
  switch (chars) {
    case Chars::any:
      return c;
    case Chars::digits:
      return digit(c) ? c : 0;
    case Chars::decimal:
      return digit(c) || c == '.' ? c : 0;
    case Chars::signed_decimal:
      return digit(c) || c == '.' || c == '-' || c == '+' ? c : 0;
    case Chars::callsign:
      if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
      return letter(c) || digit(c) || c == '/' || c == '-' ? c : 0;
    case Chars::hex:
      return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ? c : 0;
  }
  return 0;
}

std::string filter_text(Chars chars, std::string_view text, size_t max_bytes) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8_next(text, i);
    std::string_view ch = text.substr(i, n - i);
    i = n;
    if (ch.size() == 1) {
      auto c = static_cast<unsigned char>(ch[0]);
      // A field of several lines keeps its line breaks and tabs.
      if (chars == Chars::any && (c == '\n' || c == '\t')) {
        out += ch;
        continue;
      }
      if (c >= 0x80) continue;  // a stray byte of broken UTF-8
      uint32_t f = filter_char(chars, c);
      if (f) out += static_cast<char>(f);
      continue;
    }
    if (chars == Chars::any) {
      // C1 controls are U+0080..U+009F, encoded as C2 80..C2 9F.
      if (ch.size() == 2 && static_cast<unsigned char>(ch[0]) == 0xC2 &&
          static_cast<unsigned char>(ch[1]) < 0xA0)
        continue;
      out += ch;
    }
  }
  if (max_bytes > 0 && out.size() > max_bytes) {
    size_t end = 0;
    while (end < out.size()) {
      size_t n = utf8_next(out, end);
      if (n > max_bytes) break;
      end = n;
    }
    out.resize(end);
  }
  return out;
}

}  // namespace pellix::toolkit
