// Who may be a seat of a daemon, and what one seat may do to another: the seat token, the
// test-only commands, and each seat owner's own markers and lines.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "daemon_harness.h"
#include "pellix/station/secrets.h"

namespace pellix::station {
namespace {

using testing::access;
using testing::Daemon;
using testing::pump_until;
using testing::RawSeat;
using testing::RecordingActions;

// Starts real daemons and speaks to them over TCP, either with a Seat, which is the full client
// with its link, or with a RawSeat that writes lines by hand where the client's own token handling
// would get in the way. Answers, events and log lines come in as the station is polled, so the
// checks run through pump_until or ask. The log callback keeps a pointer to its Seat, so a Seat
// must stay where it was built. The last case needs no daemon: it opens an older database with an
// in-process station.
struct Seat {
  Seat(const Daemon& d, const std::string& seat_name, const std::string& token) {
    TcpOptions o;
    o.token = token;
    o.seat = seat_name;
    // With at most 0.2 s between tries, a client holding a wrong token gets to try several times
    // while it is pumped, so a reason logged once was held back and not merely met once.
    o.backoff_min_s = 0.05;
    o.backoff_max_s = 0.2;
    o.log = [this](const std::string& l) { logged.push_back(l); };
    station = tcp("127.0.0.1", d.port(), o);
    link = station->link_for(access("chat"), actions);
  }
  Seat(const Daemon& d, const std::string& seat_name) : Seat(d, seat_name, d.token()) {}
  bool ready() {
    return pump_until(*station, [&] { return station->ready(); });
  }
  Value ask(const std::string& cmd, const Value& params = Value::object(),
            std::string* error = nullptr) {
    return testing::ask(*station, *link, cmd, params, error);
  }
  RecordingActions actions;
  std::vector<std::string> logged;
  std::unique_ptr<StationClient> station;
  std::unique_ptr<Link> link;
};

// The process number keeps two test runs apart, and whatever an earlier run left under the same
// name goes first. Calling it twice with one name in one process empties the first folder. The
// caller removes the folder at its end.
std::string temp_dir(const char* what) {
  auto dir = std::filesystem::temp_directory_path() /
             (std::string("pellix-") + what + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

TEST(DaemonSeats, OnlyAClientThatShowsTheTokenFirstIsASeat) {
  Daemon d({"--call", "K1TOK", "--no-traffic"});
  ASSERT_GT(d.port(), 0);
  // The wrong tokens of zeros below and of 'a' further down have this same length, so it is their
  // value that gets them refused.
  ASSERT_EQ(d.token().size(), kSecretHexDigits);
  const std::string status = R"({"id":1,"cmd":"get_status","params":{}})";

  // A command first, a wrong token, a token of the wrong length: refused, then closed,
  // and nothing of the station is told before.
  for (const std::string& first :
       {status, dump(Value{{"token", std::string(kSecretHexDigits, '0')}}),
        dump(Value{{"token", d.token().substr(1)}}), std::string("not json")}) {
    RawSeat raw(d.port());
    ASSERT_TRUE(raw.ok());
    raw.say(first);
    // This line is sent without waiting for the refusal. One line may come back and then no more,
    // so the valid command behind a bad first line has to stay unanswered.
    raw.say(status);
    auto line = raw.next();
    ASSERT_TRUE(line) << first;
    EXPECT_TRUE(line->contains("refused")) << dump(*line);
    EXPECT_FALSE(raw.next());
    EXPECT_TRUE(raw.closed()) << "still open after " << first;
  }

  // Nor may it pile up bytes without ever ending its first line.
  RawSeat talker(d.port());
  // The false leaves the line open. Here the connection ends without a line of refusal, unlike the
  // cases above.
  talker.say(std::string(2048, 'x'), false);
  EXPECT_FALSE(talker.next());
  EXPECT_TRUE(talker.closed());

  RawSeat raw(d.port());
  raw.say(dump(Value{{"token", d.token()}}));
  Value answer = raw.command(1, "get_status");
  EXPECT_EQ(text(record(answer, "result"), "callsign"), "K1TOK");

  // The client's link shows the token by itself; with a wrong one it never comes up and
  // says why once, though it keeps trying.
  Seat good(d, "alpha");
  EXPECT_TRUE(good.ready());
  Seat bad(d, "bravo", std::string(kSecretHexDigits, 'a'));
  EXPECT_FALSE(pump_until(
      *bad.station, [&] { return bad.station->ready(); }, 1.5));
  int told = 0;
  // The comparison gives 0 or 1, so the sum is the number of log lines that carry the reason.
  for (auto& l : bad.logged) told += l.find("refused this client") != std::string::npos;
  EXPECT_EQ(told, 1);
}

TEST(DaemonSeats, TheTokenFileIsReadableByItsUserAloneAndNoOtherIsTaken) {
  std::string dir = temp_dir("token");
  {
    Daemon d({"--no-traffic", "--data", dir});
    ASSERT_GT(d.port(), 0);
    struct stat st {};
    // lstat looks at the name itself and does not follow a link, so the mode checked next is that
    // of the token file proper.
    ASSERT_EQ(lstat((dir + "/seat.token").c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string token = d.token();
    d.stop();
    d.restart();  // the same token again
    EXPECT_EQ(d.token(), token);
  }
  // A token others may read, a link in its place, or a file that holds no token: the
  // daemon does not start, and writes nothing through the link.
  std::string open_file = dir + "/open.token";
  // The content is a well-formed token, so only the open mode set next can keep the daemon from
  // starting. The unnamed stream closes at the end of the statement, which puts the bytes in the
  // file before anything reads it.
  std::ofstream(open_file) << std::string(kSecretHexDigits, 'b') << "\n";
  chmod(open_file.c_str(), 0644);
  std::string victim = dir + "/victim";
  std::ofstream(victim) << "keep me";
  std::string planted = dir + "/planted.token";
  symlink(victim.c_str(), planted.c_str());
  std::string garbled = dir + "/garbled.token";
  std::ofstream(garbled) << "short";
  // With the mode a token file should have, the short content is the one thing left to object to.
  chmod(garbled.c_str(), 0600);
  for (const std::string& file : {open_file, planted, garbled}) {
    Daemon d({"--no-traffic", "--token-file", file});
    // A daemon that did not come up has port 0.
    EXPECT_EQ(d.port(), 0) << file;
  }
  std::ifstream in(victim);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "keep me");
  std::filesystem::remove_all(dir);
}

TEST(DaemonSeats, ASeatCannotReadClearOrStopAnotherSeatsItems) {
  Daemon d({"--call", "K1SEP", "--no-traffic"});
  // Two connections share the name "alpha", so the checks can tell what belongs to a seat from
  // what belongs to one connection.
  Seat alpha(d, "alpha"), alpha_too(d, "alpha"), bravo(d, "bravo");
  ASSERT_TRUE(alpha.ready() && alpha_too.ready() && bravo.ready());
  int told_bravo = 0, told_alpha_too = 0;
  bravo.link->on("marker", [&](const Value&) { ++told_bravo; });
  alpha_too.link->on("marker", [&](const Value&) { ++told_alpha_too; });

  std::string error;
  alpha.ask("set_marker", Value{{"key", "chat:air:0CQCQCQ"}, {"value", 42}}, &error);
  ASSERT_EQ(error, "");
  EXPECT_TRUE(record(bravo.ask("get_markers", Value{{"scope", "chat:"}}), "markers").empty());
  bravo.ask("clear_markers", Value{{"scope", "chat:"}}, &error);
  EXPECT_EQ(error, "");  // it clears its own, which are none
  // Read after bravo's clearing of the same scope, so 42 also shows that the clearing left alpha's
  // marker alone.
  Value mine = record(alpha_too.ask("get_markers", Value{{"scope", "chat:"}}), "markers");
  EXPECT_EQ(whole(mine, "chat:air:0CQCQCQ"), 42);  // the other client of the same seat
  EXPECT_TRUE(pump_until(*alpha_too.station, [&] { return told_alpha_too == 1; }));
  // One more poll on each side brings in events that should not be there. Alpha's marker reaching
  // bravo would make its count 2, and so would bravo's clearing reaching alpha_too.
  bravo.station->poll();
  EXPECT_EQ(told_bravo, 1);  // its own clearing alone
  alpha_too.station->poll();
  EXPECT_EQ(told_alpha_too, 1);

  // A line sent from alpha's seat: bravo may not stop it, alpha may.
  ASSERT_TRUE(alpha.link->send_chat("W1AW", "qsl?").ok);
  int64_t id = 0;
  // An ok from send_chat does not give the line's number, so the list is asked again until the
  // line shows up in it.
  ASSERT_TRUE(pump_until(*alpha.station, [&] {
    for (const Value& r : records(alpha.ask("get_messages"), "messages"))
      if (text(r, "receiver") == "W1AW") id = whole(r, "id");
    return id > 0;
  }));
  auto logged = [](Seat& seat, const std::string& what) {
    for (auto& l : seat.logged)
      if (l.find(what) != std::string::npos) return true;
    return false;
  };
  // The ok says only that the request went out. The station's refusal comes back later and ends up
  // in the client's log, which is why the next step searches there.
  ASSERT_TRUE(bravo.link->stop_message(id, "W1AW").ok);
  EXPECT_TRUE(pump_until(*bravo.station,
                         [&] { return logged(bravo, "that message was sent from another seat"); }));
  Value row = record(bravo.ask("get_message", Value{{"id", id}}), "message");
  EXPECT_NE(text(row, "mark"), "aborted");
  EXPECT_FALSE(row.contains("seat"));  // whose it is stays with the station
  // This is not the connection that sent the line, but it has the same seat name, and that is
  // enough to stop it.
  ASSERT_TRUE(alpha_too.link->stop_message(id, "W1AW").ok);
  EXPECT_TRUE(pump_until(*bravo.station, [&] {
    return text(record(bravo.ask("get_message", Value{{"id", id}}), "message"), "mark") ==
           "aborted";
  }));
}

TEST(DaemonSeats, FaultsAndTheTestSwitchesNeedTest) {
  Daemon d({"--call", "K1OPS", "--no-traffic"});
  RawSeat raw(d.port());
  raw.say(dump(Value{{"token", d.token()}}));
  Value fault = raw.command(1, "sim_fault", Value{{"drop_link_ms", 60000}});
  EXPECT_EQ(text(fault, "error"), "unknown command: sim_fault");
  // One switch for each request, so a refusal can be put down to that switch alone.
  for (const Value& change : {Value{{"callsign", "K9BAD"}}, Value{{"multi_operator", true}},
                              Value{{"meshcore_connected", false}}, Value{{"traffic", true}}}) {
    Value refused = raw.command(2, "sim_set", change);
    EXPECT_NE(text(refused, "error"), "") << dump(change);
  }
  // The operator's own switches stay.
  Value set = raw.command(3, "sim_set", Value{{"tx_inhibited", true}, {"rig", ""}});
  EXPECT_TRUE(flag(record(set, "result"), "tx_inhibited"));
  EXPECT_FALSE(flag(record(set, "result"), "test_switches"));
  // The refused callsign change must have left no trace in the station.
  EXPECT_EQ(text(record(raw.command(4, "get_status"), "result"), "callsign"), "K1OPS");
  // The unnamed daemon lives until the end of this statement, long enough to read its port.
  EXPECT_EQ(Daemon({"--no-traffic", "--fault-busy", "1"}).port(), 0);  // --test missing

  Daemon t({"--call", "K1TST", "--no-traffic", "--test"});
  RawSeat at_t(t.port());
  at_t.say(dump(Value{{"token", t.token()}}));
  EXPECT_TRUE(
      record(at_t.command(1, "sim_fault", Value{{"delay_ms", 0}}), "result").contains("faults"));
  EXPECT_EQ(
      text(record(at_t.command(2, "sim_set", Value{{"callsign", "K1NEW"}}), "result"), "callsign"),
      "K1NEW");
}

TEST(SeatOwners, MarkersKeptBeforeSeatsHadOwnersStayWithTheLocalSeat) {
  std::string dir = temp_dir("old-markers");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/station.sqlite").c_str(), &db), SQLITE_OK);
  // This table has the key alone as its primary key and no column for an owner. The station has to
  // take such rows over when it opens the file.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE markers (key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                         "INSERT INTO markers VALUES ('chat:air:0CQCQCQ', 77);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  SimOptions o;
  o.data_dir = dir;
  o.traffic = false;
  o.clock = std::make_shared<ManualClock>();
  o.log = [](const std::string&) {};
  auto client = in_process(o);
  RecordingActions actions;
  auto link = client->link_for(access("chat"), actions);
  client->poll();
  // Starts as null, so a request that is never answered cannot pass the comparison below.
  Value markers;
  link->request("get_markers", Value{{"scope", "chat:"}},
                [&](const Value& r, const std::string&) { markers = record(r, "markers"); });
  client->poll();
  EXPECT_EQ(markers, (Value{{"chat:air:0CQCQCQ", 77}}));
  client.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pellix::station
