// IRC as the station's internet rooms speak it: a server's lines read, our own lines
// written, and what an outside line may hold before it reaches a room. Pure: no socket,
// no clock.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix::station::irc {

inline constexpr size_t kLineMax = 512;  // one message with its CR LF, as servers count it

struct Message {
  std::string prefix;               // "nick!user@host", a server's name, or ""
  std::string command;              // upper case: "PRIVMSG", "001", ...
  std::vector<std::string> params;  // the trailing one included, without its ':'
};

// One line without its CR LF; none when it holds no command or a NUL.
std::optional<Message> parse_line(std::string_view line);
// The nick of a "nick!user@host" prefix (the whole prefix when it has no '!').
std::string nick_of(std::string_view prefix);

// A line from outside as a room shows it: IRC's formatting codes and other control
// characters taken out, invalid UTF-8 replaced by U+FFFD, white space trimmed, cut at a
// character boundary to max_bytes.
std::string clean_text(std::string_view raw, size_t max_bytes);

// What a PRIVMSG's text says in a room, or none for what a room does not show (CTCP
// queries). "\x01ACTION waves\x01" says "* waves".
std::optional<std::string> chat_text(std::string_view raw, size_t max_bytes);

// The nick to ask for on the n-th try: the callsign itself, then with "_2", "_3"... kept
// within max_len by shortening the callsign.
std::string nick_for(std::string_view callsign, int attempt, size_t max_len);

// A server's error numeric in words for the room or the station log, or "" for a numeric
// that is no error of ours.
std::string numeric_words(std::string_view command);
// Whether the numeric says the nick we asked for cannot be had (try the next one).
bool nick_refused(std::string_view command);

// "PRIVMSG #room :text\r\n", or none with the reason when the text cannot go out whole:
// a line break or NUL in it, or longer than the server would relay once it puts our
// prefix (prefix_bytes, ":nick!user@host ") in front.
struct Out {
  std::string line;
  std::string refusal;
};
Out privmsg(std::string_view channel, std::string_view text, size_t prefix_bytes);

// A command of ours with plain parameters, the last one trailing: "JOIN #cq\r\n",
// "USER n0call 0 * :N0CALL". Parameters holding CR, LF or NUL are dropped to "".
std::string command_line(std::string_view command, const std::vector<std::string>& params);

// An IRC server named as irc://HOST[:PORT] (6667) or ircs://HOST[:PORT] (6697, TLS);
// an IPv6 address goes in brackets. None with the reason for anything else.
struct Server {
  std::string host;
  int port = 0;
  bool tls = false;
};
std::optional<Server> parse_server(std::string_view url, std::string& why);

}  // namespace pellix::station::irc
