/*
 * Turns raw IRC lines into messages and plain room text, and builds the lines and nicks the
 * station sends back. An incoming line is split by parse_line; its prefix can then go through
 * nick_of and its text through chat_text, which leaves the cleaning to clean_text. Going out,
 * privmsg refuses what it cannot send whole, while command_line blanks a bad parameter and goes
 * on. Nothing is kept between calls but one constant table, so the order of calls does not matter.
 */
#include "irc_text.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "pellix/util.h"

namespace pellix::station::irc {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// isxdigit is undefined for negative values, which a byte from 0x80 up can be as a plain char;
// hence the cast.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Skips up to `most` characters of a kind at s[i], moving i.
template <class Pred>
void skip_run(std::string_view s, size_t& i, int most, Pred pred) {
  for (int n = 0; n < most && i < s.size() && pred(s[i]); ++n) ++i;
}

// After a colour code: "fg" or "fg,bg", each of up to `most` characters of a kind.
template <class Pred>
void skip_colour(std::string_view s, size_t& i, int most, Pred pred) {
  skip_run(s, i, most, pred);
  // The comma belongs to the code only if a character of the kind follows. After 0x03, "4,5x"
  // leaves "x", but "4, hi" leaves ", hi".
  if (i + 1 < s.size() && s[i] == ',' && pred(s[i + 1])) {
    ++i;
    skip_run(s, i, most, pred);
  }
}

// Moves i on by at least one byte on every path, which is what ends the loop in clean_text.
void clean_char(std::string_view s, size_t& i, std::string& out) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == 0x03) {  // colour: \x03fg[,bg] in decimal
    ++i;
    skip_colour(s, i, 2, is_digit);
    return;
  }
  if (c == 0x04) {  // colour: \x04rrggbb[,rrggbb]
    ++i;
    skip_colour(s, i, 6, is_hex);
    return;
  }
  // A tab turns into a space and is not dropped, so the words on either side stay apart.
  if (c == '\t') {
    out += ' ';
    ++i;
    return;
  }
  if (c < 0x20 || c == 0x7f) {  // bold, italic, reset... and every other control
    ++i;
    return;
  }
  size_t n = util::utf8_length(s, i);
  if (n == 0) {
    out += "\xEF\xBF\xBD";
    ++i;
    return;
  }
  // C1 controls (U+0080 to U+009F) are controls too.
  if (!(n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0))
    out.append(s.substr(i, n));
  // A C1 control is passed over whole: C2 85 adds nothing and both bytes are skipped, while C2 A0
  // is kept.
  i += n;
}

}  // namespace

std::optional<Message> parse_line(std::string_view line) {
  if (line.find('\0') != std::string_view::npos) return std::nullopt;
  size_t i = 0;
  // Returns the text up to the next space and leaves i on the following word, past a run of
  // spaces, or at the end.
  auto word = [&] {
    size_t end = line.find(' ', i);
    if (end == std::string_view::npos) end = line.size();
    std::string_view w = line.substr(i, end - i);
    i = end;
    while (i < line.size() && line[i] == ' ') ++i;
    return w;
  };
  if (!line.empty() && line[0] == '@') word();  // message tags: not asked for, not read
  Message m;
  if (i < line.size() && line[i] == ':') {
    ++i;
    m.prefix = std::string(word());
  }
  m.command = util::upper(word());
  if (m.command.empty()) return std::nullopt;
  while (i < line.size()) {
    // A leading ':' makes the rest one parameter, spaces included: "PRIVMSG #cq :hi all" gives
    // "#cq" and "hi all".
    if (line[i] == ':') {
      m.params.emplace_back(line.substr(i + 1));
      break;
    }
    m.params.emplace_back(word());
  }
  return m;
}

std::string nick_of(std::string_view prefix) {
  return std::string(prefix.substr(0, prefix.find('!')));
}

std::string clean_text(std::string_view raw, size_t max_bytes) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) clean_char(raw, i, out);
  // Trimmed after the codes are gone, since they can hide white space at the ends. The cut comes
  // last because one bad byte grows to three.
  return util::cut_utf8(util::trim(out), max_bytes);
}

std::optional<std::string> chat_text(std::string_view raw, size_t max_bytes) {
  if (!raw.empty() && raw[0] == '\x01') {
    std::string_view ctcp = raw.substr(1);
    if (!ctcp.empty() && ctcp.back() == '\x01') ctcp.remove_suffix(1);
    if (!util::starts_with(ctcp, "ACTION ")) return std::nullopt;
    // "ACTION " is 7 bytes, and 2 are set aside for "* ": a limit of 100 leaves 98 for the text.
    // The test keeps the unsigned subtraction from wrapping.
    std::string said = clean_text(ctcp.substr(7), max_bytes > 2 ? max_bytes - 2 : 0);
    if (said.empty()) return std::nullopt;
    return "* " + said;
  }
  std::string said = clean_text(raw, max_bytes);
  if (said.empty()) return std::nullopt;
  return said;
}

std::string nick_for(std::string_view callsign, int attempt, size_t max_len) {
  std::string base(callsign);
  // A nick cannot start with a digit, as callsigns like 2E0ABC do.
  if (!base.empty() && is_digit(base[0])) base = "_" + base;
  // Nor may it hold the '/' of a portable callsign (N0CALL/P): IRC's '|' looks the part.
  std::replace(base.begin(), base.end(), '/', '|');
  std::string suffix = attempt <= 0 ? "" : "_" + std::to_string(attempt + 1);
  // The callsign is shortened and not the suffix, or several tries would give the same nick.
  // N0CALL on attempt 1 with max_len 7 has room for 5 and becomes "N0CAL_2".
  size_t room = max_len > suffix.size() ? max_len - suffix.size() : 1;
  if (base.size() > room) base.resize(room);
  return base + suffix;
}

std::string numeric_words(std::string_view command) {
  static const std::map<std::string_view, const char*> words = {
      {"401", "no such nick"},
      {"403", "no such room on the IRC server"},
      {"404", "the IRC server does not let this station speak in the room"},
      {"405", "this station is in too many rooms"},
      {"432", "the IRC server does not take this station's callsign as a nick"},
      {"433", "the nick is in use"},
      {"436", "the nick collided with another"},
      {"437", "the nick is not available now"},
      {"464", "the IRC server refused the password"},
      {"465", "this station is banned from the IRC server"},
      {"471", "the room is full"},
      {"473", "the room takes only invited stations"},
      {"474", "this station is banned from the room"},
      {"475", "the room needs a key"},
      {"477", "the room takes only registered nicks"},
      {"489", "the room needs a secure connection"},
  };
  auto it = words.find(command);
  return it == words.end() ? "" : it->second;
}

// These four numerics also have words in the table above; a new one belongs in both places.
bool nick_refused(std::string_view command) {
  return command == "432" || command == "433" || command == "436" || command == "437";
}

Out privmsg(std::string_view channel, std::string_view text, size_t prefix_bytes) {
  // The length 3 is given because a plain literal would end at the NUL. A line break would let the
  // text start a second command.
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return {"", "a line for an IRC room holds no line breaks"};
  if (util::trim(text).empty()) return {"", "the line is empty"};
  std::string line = "PRIVMSG " + std::string(channel) + " :" + std::string(text) + "\r\n";
  // With a 40-byte prefix and "#cq", the framing takes 13 bytes and CR LF 2, so 457 are left for
  // text.
  if (prefix_bytes + line.size() > kLineMax)
    return {"", "the line is longer than the IRC server passes on whole"};
  return {line, ""};
}

std::string command_line(std::string_view command, const std::vector<std::string>& params) {
  std::string line(command);
  for (size_t k = 0; k < params.size(); ++k) {
    std::string p = params[k];
    if (p.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) p.clear();
    bool last = k + 1 == params.size();
    line += ' ';
    // Only the last parameter can carry a ':', so an earlier one must hold no space. A last one
    // blanked above goes out as a bare ':'.
    if (last && (p.empty() || p[0] == ':' || p.find(' ') != std::string::npos)) line += ':';
    line += p;
  }
  return line + "\r\n";
}

std::optional<Server> parse_server(std::string_view url, std::string& why) {
  Server server;
  std::string_view rest;
  if (util::starts_with(url, "irc://")) {
    rest = url.substr(6);
    server.port = 6667;
  } else if (util::starts_with(url, "ircs://")) {
    rest = url.substr(7);
    server.port = 6697;
    server.tls = true;
  } else {
    why = "an IRC server is named irc://HOST[:PORT] or ircs://HOST[:PORT]";
    return std::nullopt;
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string_view port;
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      why = "an IPv6 address is closed with ]";
      return std::nullopt;
    }
    // For "[::1]:6700" close is 4, so the host is "::1" and ":6700" remains.
    server.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty() && rest[0] != ':') {
      why = "a port follows the address after a colon";
      return std::nullopt;
    }
    if (!rest.empty()) port = rest.substr(1);
  } else {
    size_t colon = rest.find(':');
    server.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) port = rest.substr(colon + 1);
  }
  bool host_ok = !server.host.empty() && server.host.size() <= 253;
  for (char c : server.host)
    host_ok = host_ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
                          c == ':' || c == '_');
  if (!host_ok) {
    why = "not a host name: " + util::cut_utf8(server.host, 60);
    return std::nullopt;
  }
  if (!port.empty() || url.back() == ':') {
    int p = 0;
    // Anything but a digit, or a value grown past the range, pins p at 100000, so a long port
    // cannot overflow and is refused below.
    for (char c : port) p = is_digit(c) && p < 100000 ? p * 10 + (c - '0') : 100000;
    if (port.empty() || p < 1 || p > 65535) {
      why = "a port is a number from 1 to 65535";
      return std::nullopt;
    }
    server.port = p;
  }
  return server;
}

}  // namespace pellix::station::irc
