// What the station reads from an IRC server and what it writes to one.
#include "inet/irc_text.h"

#include <gtest/gtest.h>

namespace pellix::station::irc {
namespace {

// Checks the pure text functions between the station and an IRC server, with no station and no
// socket. Incoming lines go through parse_line, and their text through clean_text or chat_text
// before a room shows it; outgoing ones are built by privmsg and command_line, which must let no
// text start a second command. Nicks and server URLs have their own rules. Tables pair each input
// with its expected result, and an input that is refused gives an empty optional or a stated
// reason.
TEST(IrcText, ServerLinesAreReadIntoPrefixCommandAndParameters) {
  struct Row {
    const char* line;
    const char* prefix;
    const char* command;
    std::vector<std::string> params;
  } rows[] = {
      {":N0AAA!n0aaa@localhost PRIVMSG #cq :hello there",
       "N0AAA!n0aaa@localhost",
       "PRIVMSG",
       {"#cq", "hello there"}},
      {"PING :irc.pellix.test", "", "PING", {"irc.pellix.test"}},
      {":irc 433 * N0AAA :Nickname already in use",
       "irc",
       "433",
       {"*", "N0AAA", "Nickname already in use"}},
      {"@time=2026-12-25T10:00:00Z :srv notice me :x", "srv", "NOTICE", {"me", "x"}},
      {":srv 005 me NICKLEN=9  CHANTYPES=# :are supported",
       "srv",
       "005",
       {"me", "NICKLEN=9", "CHANTYPES=#", "are supported"}},
      {":srv PRIVMSG #cq :", "srv", "PRIVMSG", {"#cq", ""}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    // The table covers the odd forms: a leading "@" tag block is skipped, "notice" comes back as
    // "NOTICE", two spaces part parameters like one, and an empty text after ":" still counts as a
    // parameter.
    auto m = parse_line(r.line);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->prefix, r.prefix);
    EXPECT_EQ(m->command, r.command);
    EXPECT_EQ(m->params, r.params);
  }
  // The explicit length of 16 keeps the NUL and the "b" after it in the string.
  for (const std::string& bad :
       std::vector<std::string>{"", ":only-a-prefix", std::string("PRIVMSG #cq :a\0b", 16)}) {
    EXPECT_FALSE(parse_line(bad)) << bad;
  }
  // The nick is what stands before "!"; a server's prefix has none and is returned whole.
  EXPECT_EQ(nick_of("N0AAA!n0aaa@host"), "N0AAA");
  EXPECT_EQ(nick_of("irc.pellix.test"), "irc.pellix.test");
}

TEST(IrcText, OutsideTextIsCleanedBeforeARoomShowsIt) {
  struct Row {
    std::string raw;
    std::string shown;
  } rows[] = {
      {"\x02"
       "bold\x02 and \x1Ditalic\x1D\x1Funder\x0F",
       "bold and italicunder"},
      {"\x03"
       "4red\x03 \x03"
       "04,12both\x03 \x03"
       "5,x",
       "red both ,x"},
      {"\x04"
       "ff0000hex\x04"
       "00ff00,0000ffpair",
       "hexpair"},
      {"tab\there\x07 bell", "tab here bell"},
      {"bad \xff\xfe bytes", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},
      {"c1 \xC2\x85 gone", "c1  gone"},
      {"  spaced  ", "spaced"},
      {"ünïcödé", "ünïcödé"},
  };
  // A colour takes its digits along, and a comma only if a digit follows: "04,12both" leaves
  // "both", while "5,x" leaves ",x". A tab turns into a space, but the bell and the C1 character
  // vanish, so "c1  gone" keeps both of its spaces.
  for (const Row& r : rows) EXPECT_EQ(clean_text(r.raw, 160), r.shown) << r.raw;
  // Cut at a character boundary: "é" is two bytes and does not fit in the last one.
  EXPECT_EQ(clean_text(std::string(159, 'a') + "é", 160), std::string(159, 'a'));
  EXPECT_EQ(clean_text(std::string(510, 'x'), 160).size(), 160u);
}

TEST(IrcText, ActionsSpeakAndOtherCtcpIsNotALine) {
  EXPECT_EQ(chat_text("\x01"
                      "ACTION waves\x01",
                      160),
            "* waves");
  EXPECT_EQ(chat_text("plain", 160), "plain");
  // CTCP requests other than ACTION are meant for programs, so there is no text to show.
  EXPECT_FALSE(chat_text("\x01VERSION\x01", 160));
  EXPECT_FALSE(
      chat_text("\x01"
                "ACTION\x01",
                160));
  // Nothing is left once the formatting is gone, and an empty line is not shown.
  EXPECT_FALSE(chat_text("\x02\x02", 160));
}

TEST(IrcText, NicksComeFromTheCallsignAndFitTheServer) {
  // The arguments are the callsign, how many nicks were refused so far, and the longest nick the
  // server takes. Refusal 1 gives "_2", refusal 2 gives "_3".
  EXPECT_EQ(nick_for("N0CALL", 0, 16), "N0CALL");
  EXPECT_EQ(nick_for("N0CALL", 1, 16), "N0CALL_2");
  EXPECT_EQ(nick_for("N0CALL", 2, 8), "N0CALL_3");
  // The callsign is cut, not the suffix: 9 characters and "_2" would make 11, so 7 are kept to fit
  // 9.
  EXPECT_EQ(nick_for("VK2ABCDEF", 1, 9), "VK2ABCD_2");
  EXPECT_EQ(nick_for("2E0ABC", 0, 16), "_2E0ABC");               // a nick starts with no digit
  EXPECT_EQ(nick_for("VE3/N0CALL/P", 1, 16), "VE3|N0CALL|P_2");  // and holds no '/'
  // 433 means the nick is in use, so another is worth trying; 474 is a ban from a room, which a
  // new nick is not the answer to.
  EXPECT_TRUE(nick_refused("433"));
  EXPECT_FALSE(nick_refused("474"));
  EXPECT_EQ(numeric_words("474"), "this station is banned from the room");
  EXPECT_EQ(numeric_words("999"), "");
}

TEST(IrcText, OurLinesCannotCarryCommandsOrBeCut) {
  // The last argument is the room to leave for the prefix that the server adds when it passes the
  // line on.
  Out ok = privmsg("#cq", "hello", 40);
  EXPECT_EQ(ok.line, "PRIVMSG #cq :hello\r\n");
  EXPECT_EQ(ok.refusal, "");
  for (const std::string& bad :
       std::vector<std::string>{"a\r\nQUIT", "a\nJOIN #x", std::string("a\0b", 3)}) {
    Out out = privmsg("#cq", bad, 40);
    EXPECT_EQ(out.line, "");
    EXPECT_EQ(out.refusal, "a line for an IRC room holds no line breaks");
  }
  EXPECT_EQ(privmsg("#cq", " ", 40).refusal, "the line is empty");
  // What the server puts in front counts: 512 bytes in all, with CR LF.
  size_t room = 512 - 40 - std::string("PRIVMSG #cq :\r\n").size();
  EXPECT_EQ(privmsg("#cq", std::string(room, 'x'), 40).refusal, "");
  EXPECT_EQ(privmsg("#cq", std::string(room + 1, 'x'), 40).refusal,
            "the line is longer than the IRC server passes on whole");

  EXPECT_EQ(command_line("JOIN", {"#cq"}), "JOIN #cq\r\n");
  EXPECT_EQ(command_line("USER", {"n0call", "0", "*", "N0CALL"}), "USER n0call 0 * N0CALL\r\n");
  // The last parameter gets a ":" when it holds a space or is empty. A value with a line break is
  // emptied, so "cret" cannot go out as a command of its own.
  EXPECT_EQ(command_line("QUIT", {"73 all"}), "QUIT :73 all\r\n");
  EXPECT_EQ(command_line("PASS", {"se\r\ncret"}), "PASS :\r\n");
}

TEST(IrcText, ServersAreNamedByUrl) {
  struct Row {
    const char* url;
    const char* host;
    int port;
    bool tls;
  } good[] = {
      {"irc://irc.example.org", "irc.example.org", 6667, false},
      {"ircs://irc.example.org", "irc.example.org", 6697, true},
      {"irc://127.0.0.1:16667", "127.0.0.1", 16667, false},
      {"ircs://[::1]:7000/", "::1", 7000, true},
  };
  // Without a port the scheme decides, 6667 or 6697. The brackets of an IPv6 address and a closing
  // "/" are not part of the host.
  for (const Row& r : good) {
    std::string why;
    auto s = parse_server(r.url, why);
    ASSERT_TRUE(s) << r.url << ": " << why;
    EXPECT_EQ(s->host, r.host);
    EXPECT_EQ(s->port, r.port);
    EXPECT_EQ(s->tls, r.tls);
  }
  for (const char* bad : {"http://x", "irc://", "irc://host:0", "irc://host:99999",
                          "irc://host:", "irc://ho st", "irc://host:12ab", "ircs://[::1"}) {
    std::string why;
    EXPECT_FALSE(parse_server(bad, why)) << bad;
    // A refused URL must also say why.
    EXPECT_FALSE(why.empty()) << bad;
  }
}

}  // namespace
}  // namespace pellix::station::irc
