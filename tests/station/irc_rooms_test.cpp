// The internet rooms on a real IRC server: an ngircd of the test's own on loopback, and
// stations in this process whose rooms are its channels.
#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "../support/ngircd.h"
#include "daemon_harness.h"
#include "pellix/station/transport.h"

namespace pellix::station {
namespace {

using testing::access;
using testing::ask;
using testing::pump_until;
using testing::RecordingActions;

namespace fs = std::filesystem;

// Runs stations in this process against a server on loopback and checks what their rooms hold,
// report and log. A RoomStation owns one station, its link and its data directory; chat events
// collect in `got` and log lines in `log`, and the helpers pump the station until a condition
// holds. A test starts the server, opens stations on its URL, waits for registration, then posts
// and fetches. Closing and reopening on the same directory plays a station restart, and
// HostileServer replaces ngircd where the test must choose each line sent.
struct RoomStation {
  RoomStation(const std::string& call, const std::string& url, const std::string& tag) {
    // The process id and the tag keep apart the stores of parallel runs and of two stations in one
    // test.
    dir = fs::temp_directory_path() / ("irc-station-" + std::to_string(getpid()) + "-" + tag);
    fs::remove_all(dir);
    fs::create_directories(dir);
    open(call, url);
  }
  ~RoomStation() {
    // The station is ended before its directory is removed from under it.
    close();
    fs::remove_all(dir);
  }
  void open(const std::string& call, const std::string& url) {
    SimOptions o;
    o.callsign = call;
    o.traffic = false;
    o.data_dir = dir.string();
    o.inet = url;
    // Read only here, so a change to `insecure` takes effect at the next open().
    o.inet_insecure = insecure;
    // Both callbacks hold `this`, so a RoomStation has to stay where it was built. The log is not
    // emptied on reopening and spans all the opens of one test.
    o.log = [this](const std::string& line) { log.push_back(line); };
    station = in_process(o);
    link = station->link_for(access("chat"), actions);
    events = link->on("inet_chat", [this](const Value& d) { got.push_back(d); });
    // The first poll brings the station's state; a request made before it would raise LinkError.
    station->poll();
  }
  void close() {
    // Taken down in the reverse order of open(): the listener, then the link it sits on, then the
    // station the link came from.
    events.off();
    link.reset();
    station.reset();
  }

  Value status() { return ask(*station, *link, "get_mailserver_status"); }
  bool registered() { return flag(status(), "registered"); }
  bool wait_registered(double s = 15) {
    return eventually([&] { return registered(); }, s);
  }
  // Asks `done` ten times a second at most, so the link's rate is kept, until it holds.
  bool eventually(const std::function<bool()>& done, double seconds = 15) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      // The condition is never true, so this simply runs the station for a tenth of a second.
      pump_until(
          *station, [] { return false; }, 0.1);
    }
    // One last look, for a condition that came true during the final pump.
    return done();
  }

  // The room's rows after `after`, as its next chat_rows event gives them; the event itself
  // in `answer`.
  std::vector<Value> fetch(const std::string& room, int64_t after = 0, Value* answer = nullptr) {
    // Rows from an earlier fetch would otherwise be taken for the answer to this one.
    got.clear();
    std::string error;
    ask(*station, *link, "chat_fetch", Value{{"channel", room}, {"after_seq", after}}, &error);
    EXPECT_EQ(error, "");
    Value rows;
    pump_until(*station, [&] {
      // Other chat events, and rows of other rooms, can land in `got` first, so both the kind and
      // the room are matched.
      for (const Value& e : got)
        if (text(e, "what") == "chat_rows" && text(e, "channel") == room) {
          rows = e;
          return true;
        }
      return false;
    });
    if (answer) *answer = rows;
    return records(rows, "rows");
  }
  std::vector<std::string> lines(const std::string& room) {
    std::vector<std::string> out;
    for (const Value& r : fetch(room)) out.push_back(text(r, "from") + ": " + text(r, "text"));
    return out;
  }
  // Waits until the room holds `n` lines.
  bool wait_lines(const std::string& room, size_t n, double s = 15) {
    // Each try fetches the whole room again from seq 0, so `n` counts everything the store holds,
    // greetings included.
    return eventually([&] { return fetch(room).size() >= n; }, s);
  }
  // An empty result means the station took the line, not that it was sent: the row's state tells
  // "waiting" from "sent".
  std::string post(const std::string& room, const std::string& line) {
    std::string error;
    ask(*station, *link, "chat_post", Value{{"channel", room}, {"text", line}}, &error);
    return error;
  }
  bool logged(const std::string& part) {
    for (const std::string& l : log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  fs::path dir;
  bool insecure = false;
  RecordingActions actions;
  std::unique_ptr<StationClient> station;
  std::unique_ptr<Link> link;
  Handle events;
  std::vector<Value> got;
  std::vector<std::string> log;
};

// Both stations are in the room once a fetch has joined them and the other sees a line.
void meet(RoomStation& a, RoomStation& b, const std::string& room) {
  a.fetch(room);
  b.fetch(room);
  ASSERT_TRUE(a.wait_registered());
  ASSERT_TRUE(b.wait_registered());
  // A JOIN takes a moment: the first line that crosses says both are in.
  for (int i = 0; i < 50; ++i) {
    // Up to 50 greetings, each given a second to cross. A line sent before b has joined does not
    // reach b, hence the repeats.
    ASSERT_EQ(a.post(room, "hello " + std::to_string(i)), "");
    if (b.eventually([&] { return !b.fetch(room).empty(); }, 1)) break;
  }
  // The greetings still on their way are in before the test counts lines.
  for (size_t held = 0, now = b.fetch(room).size(); now != held; now = b.fetch(room).size()) {
    held = now;
    b.eventually([] { return false; }, 1);
  }
}

TEST(IrcRooms, TwoStationsSeeEachOthersLinesInOrder) {
  // Declared before the stations, so it is destroyed after them and they close while the server
  // still runs.
  test::IrcServer irc;
  ASSERT_TRUE(irc.ok()) << "ngircd did not start";
  RoomStation a("N0AAA", irc.url(), "a"), b("N0BBB", irc.url(), "b");
  meet(a, b, "cq");
  size_t before = b.fetch("cq").size();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(a.post("cq", "line " + std::to_string(i)), "");
  ASSERT_TRUE(b.wait_lines("cq", before + 5));
  std::vector<std::string> seen = b.lines("cq");
  // Only the last five are compared, because the greetings from meet() stand before them.
  EXPECT_EQ(std::vector<std::string>(seen.end() - 5, seen.end()),
            (std::vector<std::string>{"N0AAA: line 0", "N0AAA: line 1", "N0AAA: line 2",
                                      "N0AAA: line 3", "N0AAA: line 4"}));
  // The other side sees our line cleaned, as any line from outside.
  ASSERT_EQ(b.post("cq",
                   "\x02"
                   "answer\x02 \x03"
                   "4ok"),
            "");
  ASSERT_TRUE(a.eventually([&] {
    auto l = a.lines("cq");
    return !l.empty() && l.back() == "N0BBB: answer ok";
  }));
  // Our own lines carry their delivery, and every row its own seq after the cursor.
  std::vector<Value> rows = b.fetch("cq");
  EXPECT_EQ(text(rows.back(), "from"), "N0BBB");
  EXPECT_EQ(text(rows.back(), "state"), "sent");
  // The cursor is exclusive: from the last row's seq nothing follows, and from the one before it
  // exactly one row does.
  EXPECT_EQ(b.fetch("cq", whole(rows.back(), "seq")).size(), 0u);
  EXPECT_EQ(b.fetch("cq", whole(rows[rows.size() - 2], "seq")).size(), 1u);
}

TEST(IrcRooms, ATakenNickGetsASuffixAndTheStationSaysSo) {
  test::IrcServer irc;
  ASSERT_TRUE(irc.ok());
  RoomStation a("N0AAA", irc.url(), "a1"), b("N0AAA", irc.url(), "b1");
  ASSERT_TRUE(a.wait_registered());
  ASSERT_TRUE(b.wait_registered());
  // Which station registers first is not fixed, so the two nicks are compared as a set.
  std::set<std::string> nicks = {text(a.status(), "nick"), text(b.status(), "nick")};
  EXPECT_EQ(nicks, (std::set<std::string>{"N0AAA", "N0AAA_2"}));
  EXPECT_TRUE(a.logged("(the callsign was taken)") || b.logged("(the callsign was taken)"));
  // Whoever holds the callsign as its nick is not taken for the station that lost it.
  RoomStation& second = text(a.status(), "nick") == "N0AAA_2" ? a : b;
  RoomStation& first = &second == &a ? b : a;
  meet(first, second, "cq");
  std::vector<Value> rows = second.fetch("cq");
  ASSERT_FALSE(rows.empty());
  // The line came from nick N0AAA, which is also this station's own callsign, so the row is marked
  // to keep it from passing as our own.
  EXPECT_EQ(text(rows.back(), "from"), "N0AAA (not this station)");
}

TEST(IrcRooms, APortableCallsignGetsANickTheServerTakes) {
  test::IrcServer irc;
  ASSERT_TRUE(irc.ok());
  RoomStation a("N0AAA/P", irc.url(), "p1");
  ASSERT_TRUE(a.wait_registered());
  // A nick cannot hold "/", so the station puts "|" in its place.
  EXPECT_EQ(text(a.status(), "nick"), "N0AAA|P");
}

TEST(IrcRooms, ARoomTheServerRefusesSaysWhyAndItsLineFails) {
  test::IrcServer irc;
  ASSERT_TRUE(irc.ok());
  RoomStation a("N0AAA", irc.url(), "a2");
  ASSERT_TRUE(a.wait_registered());
  // The post is accepted, since the refusal is known only once the server has answered the join;
  // it then shows in the room's rows and in the log.
  ASSERT_EQ(a.post("closed", "let me in"), "");
  Value answer;
  ASSERT_TRUE(a.eventually([&] {
    a.fetch("closed", 0, &answer);
    // An answer without "ok" is no refusal yet, so the field must be there and be false.
    return answer.contains("ok") && !flag(answer, "ok");
  }));
  EXPECT_EQ(text(answer, "reason"), "the room takes only invited stations");
  EXPECT_TRUE(a.logged("a line for #closed was not sent: the room takes only invited stations"));
}

TEST(IrcRooms, AServerRestartLosesNothingAndALineWrittenMeanwhileGoesOnce) {
  test::IrcServer irc;
  ASSERT_TRUE(irc.ok());
  RoomStation a("N0AAA", irc.url(), "a3"), b("N0BBB", irc.url(), "b3");
  meet(a, b, "cq");
  // Counted after meet(), so that one line more on each side is the only change the restart may
  // bring.
  size_t held_a = a.fetch("cq").size(), held_b = b.fetch("cq").size();

  irc.stop();
  ASSERT_TRUE(a.eventually([&] { return !a.registered(); }));
  EXPECT_NE(text(a.status(), "reason"), "");  // what Chat says meanwhile
  ASSERT_EQ(a.post("cq", "written while the server was down"), "");
  std::vector<Value> rows = a.fetch("cq");
  // The line joins the writer's own room at once, before any server has seen it.
  ASSERT_EQ(rows.size(), held_a + 1);
  EXPECT_EQ(text(rows.back(), "state"), "waiting");

  ASSERT_TRUE(irc.start());
  // Twice the usual time, as the stations have to find the server again by themselves.
  ASSERT_TRUE(a.wait_registered(30));
  ASSERT_TRUE(b.wait_registered(30));
  ASSERT_TRUE(b.wait_lines("cq", held_b + 1, 30));
  ASSERT_TRUE(a.eventually([&] { return text(a.fetch("cq").back(), "state") == "sent"; }));
  // Once, and nothing either store held went.
  pump_until(
      *b.station, [] { return false; }, 1.5);
  std::vector<std::string> seen = b.lines("cq");
  EXPECT_EQ(seen.size(), held_b + 1);
  EXPECT_EQ(seen.back(), "N0AAA: written while the server was down");
  EXPECT_EQ(a.fetch("cq").size(), held_a + 1);
}

TEST(IrcRooms, AStoppedStationSendsItsWaitingLineWhenItComesBack) {
  test::IrcServer irc;
  ASSERT_TRUE(irc.ok());
  RoomStation a("N0AAA", irc.url(), "a4"), b("N0BBB", irc.url(), "b4");
  meet(a, b, "cq");
  size_t held_b = b.fetch("cq").size();
  // The station stops before its line could go: on the next start it goes from the store.
  a.close();
  // A URL with no IRC server expected behind it, so the line stays in the store until the station
  // reopens on the real one.
  a.open("N0AAA", "irc://127.0.0.1:1");
  ASSERT_EQ(a.post("cq", "kept in the store"), "");
  a.close();
  a.open("N0AAA", irc.url());
  ASSERT_TRUE(b.wait_lines("cq", held_b + 1, 30));
  EXPECT_EQ(b.lines("cq").back(), "N0AAA: kept in the store");
}

// A server of the test's own that says whatever the test wants, to one station.
class HostileServer {
 public:
  HostileServer() : fd_(test::listen_loopback(port_)) {}
  ~HostileServer() {
    if (peer_ >= 0) ::close(peer_);
    ::close(fd_);
  }
  std::string url() const { return "irc://127.0.0.1:" + std::to_string(port_); }
  // Waits (pumping the station) for a line from the station that starts with `start`.
  bool wait_for(RoomStation& st, const std::string& start) {
    // Each try first takes the connection, then reads what has come and looks through the whole
    // lines. Lines before the match are dropped and those after it stay in `in_`, so waits must
    // follow the order in which the station sends.
    return st.eventually([&] {
      if (peer_ < 0) {
        pollfd p{fd_, POLLIN, 0};
        // The zero timeout keeps accept from blocking: the station runs in this same process and
        // would stop being pumped.
        if (poll(&p, 1, 0) > 0) peer_ = accept(fd_, nullptr, nullptr);
        return false;
      }
      char buf[4096];
      pollfd p{peer_, POLLIN, 0};
      while (poll(&p, 1, 0) > 0) {
        ssize_t n = recv(peer_, buf, sizeof buf, 0);
        // The peer closed or the read failed; what was read before is still searched.
        if (n <= 0) break;
        in_.append(buf, static_cast<size_t>(n));
      }
      for (size_t nl; (nl = in_.find("\r\n")) != std::string::npos;) {
        std::string line = in_.substr(0, nl);
        in_.erase(0, nl + 2);
        if (line.rfind(start, 0) == 0) return true;
      }
      return false;
    });
  }
  // Needs a connection, which only wait_for() takes, so a wait has to come first.
  void say(const std::string& line) {
    std::string out = line + "\r\n";
    ::send(peer_, out.data(), out.size(), MSG_NOSIGNAL);
  }

 private:
  // Stands before `fd_` because members are initialised in this order: listen_loopback fills in
  // the port, and a later `= 0` would wipe it.
  int port_ = 0;
  int fd_ = -1, peer_ = -1;
  std::string in_;
};

TEST(IrcRooms, HostileServerLinesAreShownCleanedAndNeverCrash) {
  HostileServer srv;
  RoomStation a("N0AAA", srv.url(), "a5");
  // Asks for the room before the server has said a word, so the station has a room to join once it
  // is welcomed.
  a.fetch("cq");
  ASSERT_TRUE(srv.wait_for(a, "USER "));
  srv.say(":srv 001 N0AAA :Welcome");
  ASSERT_TRUE(a.wait_registered());
  ASSERT_TRUE(srv.wait_for(a, "JOIN #cq"));
  // The server's echo of the JOIN is what tells a client that it is in the room.
  srv.say(":N0AAA!n0aaa@127.0.0.1 JOIN #cq");
  srv.say(
      ":x!u@h PRIVMSG #cq :\x02"
      "bold\x0f \x03"
      "12,4colour\x03");
  srv.say(":x!u@h PRIVMSG #cq :bad \xff\xfe bytes");
  // 20 characters of prefix and 488 of "z" make 508, or 510 with CR LF, so the line is a legal one
  // and only the room's limit of 160 cuts it.
  srv.say(":x!u@h PRIVMSG #cq :" + std::string(510 - 22, 'z'));
  srv.say(":srv 999 N0AAA :a numeric nobody knows");
  srv.say(":srv 123");
  srv.say("@a=b");
  srv.say("garbage");
  // The length of 30 is given because a plain literal would end at the NUL; the line is to be
  // dropped whole.
  srv.say(std::string(":x!u@h PRIVMSG #cq :nul\0inside", 30));
  srv.say(":x!u@h PRIVMSG #other :a room we are not in");
  srv.say(":x!u@h PRIVMSG N0AAA :a private message");
  srv.say(":x!u@h PRIVMSG #cq :\x01VERSION\x01");
  srv.say("PING :are-you-there");
  // Lines arrive in order, so this answer shows that the station has read everything above and
  // still runs.
  ASSERT_TRUE(srv.wait_for(a, "PONG are-you-there"));
  srv.say(":\x1b[31mx!u@h PRIVMSG #cq :last");
  ASSERT_TRUE(a.eventually([&] {
    auto l = a.lines("cq");
    return !l.empty() && l.back().find("last") != std::string::npos;
  }));
  // The list is exact: four lines are shown, and the numerics, the garbage, the other room, the
  // private message and the VERSION request leave no row. Each bad byte becomes one U+FFFD, and
  // the nick loses its escape character but keeps "[31m".
  EXPECT_EQ(a.lines("cq"),
            (std::vector<std::string>{"x: bold colour", "x: bad \xEF\xBF\xBD\xEF\xBF\xBD bytes",
                                      "x: " + std::string(160, 'z'), "[31mx: last"}));
  EXPECT_TRUE(a.logged("the internet rooms are on irc://127.0.0.1:"));
}

TEST(IrcRooms, TlsChecksTheServersCertificateUnlessToldNotTo) {
  test::IrcServer irc(true);
  ASSERT_TRUE(irc.ok());
  RoomStation a("N0AAA", irc.tls_url(), "a6");
  ASSERT_TRUE(a.eventually([&] { return a.logged("certificate is not trusted"); }));
  EXPECT_FALSE(a.registered());
  EXPECT_NE(text(a.status(), "reason").find("certificate is not trusted"), std::string::npos);
  // The setting is read by open(), so the station has to be closed and opened again.
  a.close();
  a.insecure = true;
  a.open("N0AAA", irc.tls_url());
  EXPECT_TRUE(a.wait_registered());
}

TEST(IrcRooms, BadOptionsAreRefusedAtTheStart) {
  SimOptions o;
  o.inet = "http://example.org";
  EXPECT_THROW(in_process(o), std::exception);
  fs::path secret = fs::temp_directory_path() / ("irc-secret-" + std::to_string(getpid()));
  std::ofstream(secret) << "hunter2\n";
  // Mode 0440: the group's read bit alone is enough for a refusal.
  fs::permissions(secret, fs::perms::owner_read | fs::perms::group_read);
  // A good URL, so that the password file is the only thing left to refuse.
  o.inet = "irc://127.0.0.1:1";
  o.inet_password_file = secret.string();
  try {
    in_process(o);
    ADD_FAILURE() << "a password file others may read was taken";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("it must be mode 0600"), std::string::npos) << e.what();
  }
  fs::remove(secret);
}

}  // namespace
}  // namespace pellix::station
