// The simulated station in this process, on a hand-driven clock: seeded traffic, our own
// lines through their marks, the MeshCore board and the markers.
#include <gtest/gtest.h>

#include <algorithm>

#include "daemon_harness.h"
#include "pellix/station/sim.h"
#include "pellix/util.h"

namespace pellix::station {
namespace {

using testing::access;
using testing::RecordingActions;

// Drives a simulated station inside the test process, so most cases need neither sockets nor real
// waiting. A request goes out through the link and is answered at the next poll, while slower
// work, such as a line's way over the air or a change on the MeshCore board, moves on as run
// advances the hand-driven clock and arrives as events. The clock and the recorder are declared
// before the station and link that use them and so outlive them. The last cases build their
// stations directly, to add a bot or to let two stations hear each other.
struct Sim {
  explicit Sim(bool traffic, uint32_t seed = 7) {
    SimOptions o;
    o.traffic = traffic;
    o.seed = seed;
    o.clock = clock;
    o.test_switches = true;  // the MeshCore board's link
    station = in_process(o);
    link = station->link_for(access("chat"), actions);
    station->poll();
  }
  // The answer has to come within the one poll, because the callback writes to variables of this
  // call. The error starts as "refused", so a request that gets no answer is not taken for a
  // success, which has an empty error.
  Value ask(const std::string& cmd, const Value& params = Value::object(),
            std::string* error = nullptr) {
    bool done = false;
    Value result;
    std::string err = "refused";
    link->request(cmd, params, [&](const Value& r, const std::string& e) {
      result = r;
      err = e;
      done = true;
    });
    station->poll();
    if (error) *error = err;
    return result;
  }
  // Simulated seconds pass, a second at a time.
  void run(int seconds) {
    // One jump over the whole time would give the station a single poll. In steps, work that is
    // due early can set up further work that still falls within the same run.
    for (int i = 0; i < seconds; ++i) {
      clock->advance(1000);
      station->poll();
    }
  }
  // Made where it is declared, so it exists by the time the constructor's body hands it to the
  // station.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  RecordingActions actions;
  std::unique_ptr<StationClient> station;
  std::unique_ptr<Link> link;
};

// Flattens each row to one string, such as "K1ABC>N0CALL:hi late", so that whole runs can be
// compared with ==. The suffix marks rows that carry written_ms.
std::vector<std::string> heard_lines(Sim& sim) {
  std::vector<std::string> out;
  for (const Value& row : records(sim.ask("get_messages", Value{{"limit", 500}}), "messages"))
    out.push_back(text(row, "sender") + ">" + text(row, "receiver") + ":" + text(row, "preview") +
                  (row.contains("written_ms") ? " late" : ""));
  return out;
}

TEST(Sim, WholeNumbersPastEveryRangeAreRefusedWithTheRange) {
  Sim sim(false);
  const std::string range = "`max_lines` must be 1 to 2000";
  // Converting a double like 1e300 to int64_t is undefined in C++, so the range has to be checked
  // before any cast. Text is read as a number too: "4" passes, "1e300" is out of range and "x" is
  // no number. A double passes when it has no fraction, as 3.0 does and 2.5 does not.
  struct Case {
    Value given;
    std::string error;
  } cases[] = {
      {1e300, range},
      {-1e300, range},
      {9223372036854775808.0, range},  // 2^63: one past the largest int64
      {-9223372036854775808.0, range},
      {Value(uint64_t{18446744073709551615u}), range},
      {"1e300", range},
      {Value(int64_t{9223372036854775807}), range},
      {2.5, "`max_lines` must be a whole number"},
      {"x", "`max_lines` must be a whole number"},
      {3.0, ""},
      {"4", ""},
  };
  for (const Case& c : cases) {
    // An empty expected error stands for an accepted value.
    std::string error;
    sim.ask("get_log", Value{{"max_lines", c.given}}, &error);
    EXPECT_EQ(error, c.error) << dump(c.given);
  }
}

TEST(Sim, TrafficFromTheSameSeedRepeats) {
  // Both take the default seed, but each has its own clock and station, so equal lists cannot come
  // from shared state.
  Sim one(true), two(true);
  one.run(900);
  two.run(900);
  auto a = heard_lines(one), b = heard_lines(two);
  // Without this, two stations that heard nothing would compare as equal.
  EXPECT_GT(a.size(), 30u);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(one.link->stations().empty());
  bool late = false, to_us = false;
  for (auto& l : a) {
    late = late || l.ends_with(" late");
    // The ">" and ":" around the callsign make it match the receiver as a whole and not the
    // sender.
    to_us = to_us || l.find(">N0CALL:") != std::string::npos;
  }
  EXPECT_TRUE(late);
  EXPECT_TRUE(to_us);
  // A different seed must give different traffic, or the equality above would hold for a station
  // that ignores its seed.
  Sim other(true, 8);
  other.run(900);
  EXPECT_NE(heard_lines(other), a);
}

TEST(Sim, OurLineToAStationNeverHeardWaitsThenGivesUp) {
  Sim sim(false);
  std::vector<Value> changes;
  sim.link->on("chat", [&](const Value& d) {
    // The "chat" event reports other changes as well, such as "new". Only the steps of a line's
    // state belong in the list of marks.
    if (text(d, "change") == "state") changes.push_back(d);
  });
  ASSERT_TRUE(sim.link->send_chat("K9ZZZ", "are you there?").ok);
  // Long enough for the tries and the two minutes the line is then kept, so the list ends with the
  // final mark.
  sim.run(300);
  std::vector<std::string> marks;
  for (auto& c : changes) marks.push_back(text(c, "mark"));
  EXPECT_EQ(marks, (std::vector<std::string>{"on_air", "retry", "retry", "relay_wait", "gave_up"}));
  // Index 3 is the relay_wait step. The reference points into the vector and holds only until the
  // next event is added, so it must not be used after the second line is sent.
  const Value& wait = changes[3];
  EXPECT_EQ(text(wait, "wait_why"), "addressee");
  EXPECT_EQ(text(wait, "wait_for"), "K9ZZZ");
  EXPECT_GT(whole(wait, "kept_until_ms"), 0);
  // Two minutes, in milliseconds, are still left at the moment the line is set aside.
  // kept_until_ms gives the same limit as a point in time.
  EXPECT_EQ(whole(wait, "kept_for_ms"), 120000);
  EXPECT_FALSE(changes.back().contains("kept_until_ms"));

  // A line still on its way can be stopped; one that has ended cannot.
  ASSERT_TRUE(sim.link->send_chat("0CQCQCQ", "second").ok);
  sim.station->poll();
  auto rows = records(sim.ask("get_messages"), "messages");
  // The rows come oldest first, so the last one is the line just sent.
  int64_t id = whole(rows.back(), "id");
  ASSERT_TRUE(sim.link->stop_message(id, "0CQCQCQ").ok);
  sim.run(1);
  EXPECT_EQ(text(changes.back(), "mark"), "aborted");
  // Ten more seconds give a send that was already planned the chance to go ahead. No later state
  // may replace the abort.
  sim.run(10);
  EXPECT_EQ(text(changes.back(), "mark"), "aborted");
}

TEST(Sim, TransmitInhibitRefusesToSend) {
  Sim sim(false);
  sim.ask("sim_set", Value{{"tx_inhibited", true}});
  EXPECT_TRUE(sim.link->radio().tx_inhibited);
  // The link turns the line down at once, in its return value, where other refusals come back as
  // an error from the station.
  EXPECT_FALSE(sim.link->send_chat("W1AW", "hi").ok);
  std::string error;
  // A switch takes a real boolean, and the word "yes" does not count as one.
  sim.ask("sim_set", Value{{"tx_inhibited", "yes"}}, &error);
  EXPECT_NE(error, "");
}

TEST(Sim, MailIsQueuedOnlyForACallsign) {
  Sim sim(false);
  std::string error;
  Value sent =
      sim.ask("send_mail", Value{{"to", "n0call"}, {"subject", "Hi"}, {"body", "text"}}, &error);
  EXPECT_EQ(error, "");
  EXPECT_GT(whole(sent, "id"), 0);
  // "NOCALL" is written with the letter O and so has no digit, unlike the zero in N0CALL. The
  // third one begins with a good callsign but has more text after it.
  for (const char* to : {"", "mc:abcdef", "N0CALL; rm", "NOCALL"}) {
    sim.ask("send_mail", Value{{"to", to}, {"subject", "s"}, {"body", "b"}}, &error);
    EXPECT_NE(error, "") << to;
  }
  auto rows = records(sim.ask("get_mail_outbox"), "rows");
  // The one accepted message is all there is, so the refused ones left no row behind. Its address
  // was given in lower case and is stored in capitals.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(text(rows[0], "to"), "N0CALL");
  EXPECT_EQ(text(rows[0], "state"), "queued");
}

TEST(Sim, MeshCoreBoardSendsAndAnswersLater) {
  Sim sim(false);
  Value st = sim.ask("get_meshcore_status");
  EXPECT_TRUE(flag(st, "connected"));
  EXPECT_EQ(whole(st, "max_channels"), 8);
  EXPECT_EQ(whole(st, "pellixdata_channel"), 3);
  // The channel's secret also serves as its address when a line is sent to it, as below.
  std::string pub = text(records(st, "channels")[0], "secret");
  ASSERT_EQ(pub.size(), 32u);

  std::string error;
  sim.ask("send_meshcore_text", Value{{"text", "hello mesh"}, {"channel", pub}}, &error);
  ASSERT_EQ(error, "");
  sim.run(5);
  Value page = sim.ask("get_meshcore_messages", Value{{"after_seq", 0}, {"limit", 200}});
  auto rows = records(page, "messages");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(text(rows.back(), "state"), "sent");
  EXPECT_EQ(text(rows.back(), "channel_name"), "Public");
  // A client can pass last_seq as its next after_seq and get just the lines that are new.
  EXPECT_EQ(whole(page, "last_seq"), whole(rows.back(), "seq"));

  std::vector<Value> answers;
  sim.link->on("meshcore_request", [&](const Value& d) { answers.push_back(d); });
  // A change to the board is answered twice: at once with an id, and later, when the radio has
  // dealt with it, by a meshcore_request event that carries the same id and the result.
  int64_t add =
      whole(sim.ask("set_meshcore_channel", Value{{"slot", 4}, {"name", "#emcomm"}}), "id");
  // Slot 3 is the pellixdata channel seen in the status above. The request is accepted and gets an
  // id, and it is the later result that says no.
  int64_t rm = whole(sim.ask("set_meshcore_channel", Value{{"slot", 3}, {"remove", true}}), "id");
  // A malformed key is refused in the direct answer and makes no event, so two answers are
  // expected below and not three.
  sim.ask("set_meshcore_channel", Value{{"slot", 5}, {"name", "Secret"}, {"key", "xyz"}}, &error);
  EXPECT_NE(error, "");
  sim.run(2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(whole(answers[0], "id"), add);
  EXPECT_TRUE(flag(answers[0], "ok"));
  EXPECT_EQ(whole(answers[1], "id"), rm);
  EXPECT_FALSE(flag(answers[1], "ok"));
  // Slot 4 has been added and slot 3 is still there.
  EXPECT_EQ(records(sim.ask("get_meshcore_status"), "channels").size(), 5u);

  // Without the board a line waits, and goes when it is back.
  sim.ask("sim_set", Value{{"meshcore_connected", false}});
  auto contacts = records(sim.ask("get_meshcore_contacts"), "contacts");
  ASSERT_FALSE(contacts.empty());
  // A contact is addressed by the first 12 characters of its public key.
  std::string prefix = text(contacts[0], "public_key").substr(0, 12);
  sim.ask("send_meshcore_text", Value{{"text", "later"}, {"contact", prefix}}, &error);
  ASSERT_EQ(error, "");
  sim.run(3);
  // Asks again at each call, so it shows the line's present state. The row is returned by value,
  // since the list it comes from is gone when the lambda ends.
  auto last = [&] {
    return records(sim.ask("get_meshcore_messages", Value{{"after_seq", 0}, {"limit", 500}}),
                   "messages")
        .back();
  };
  EXPECT_EQ(text(last(), "state"), "waiting_link");
  sim.ask("sim_set", Value{{"meshcore_connected", true}});
  sim.run(30);
  std::string end = text(last(), "state");
  // Whether the contact acknowledges is left open. What counts is that the line left waiting_link
  // and came to an end.
  EXPECT_TRUE(end == "acked" || end == "failed") << end;
}

TEST(Sim, MeshCoreBoardAsTheManagerSeesIt) {
  Sim sim(false);
  std::vector<Value> answers;
  sim.link->on("meshcore_request", [&](const Value& d) { answers.push_back(d); });
  Value st = sim.ask("get_meshcore_status");
  EXPECT_EQ(whole(st, "pellix_channel"), -1);  // no "#pellix" channel on this board
  EXPECT_EQ(whole(st, "stats_age_s"), 0);
  EXPECT_EQ(whole(sim.ask("get_meshcore_contacts"), "age_s"), 0);

  // Pellix's own channels stay, by slot or by name.
  sim.ask("set_meshcore_channel", Value{{"slot", 5}, {"name", "#pellix"}});
  // The name decides this: once a slot is called "#pellix", the status gives that slot as the
  // pellix_channel and its removal is refused.
  sim.run(2);
  st = sim.ask("get_meshcore_status");
  EXPECT_EQ(whole(st, "pellix_channel"), 5);
  sim.ask("set_meshcore_channel", Value{{"slot", 5}, {"remove", true}});
  sim.run(2);
  // The refusal is the result of the newest request, so it is the last event. The list must hold
  // something before back() may be called.
  ASSERT_FALSE(answers.empty());
  EXPECT_FALSE(flag(answers.back(), "ok"));
  EXPECT_EQ(text(answers.back(), "reason"), "that slot carries Pellix's own traffic");

  // The power stops at the radio's own maximum.
  std::string error;
  // The limit itself is allowed: 22 passes and 23 is the first value refused.
  sim.ask("set_meshcore_tx_power", Value{{"dbm", 23}}, &error);
  EXPECT_NE(error, "");
  sim.ask("set_meshcore_tx_power", Value{{"dbm", 22}}, &error);
  EXPECT_EQ(error, "");

  // \x7f is the DEL control character, which may not be part of a name.
  sim.ask("set_meshcore_name", Value{{"name", "N0CALL\x7f"}}, &error);
  EXPECT_NE(error, "");

  // The status carries the last eight results, not the last eight requests.
  for (int i = 0; i < 10; ++i) sim.ask("send_meshcore_advert", Value{{"flood", false}});
  sim.run(2);
  sim.ask("send_meshcore_advert", Value{{"flood", true}});  // still waiting for the radio
  auto rows = records(sim.ask("get_meshcore_status"), "requests");
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_TRUE(flag(rows[0], "ok"));

  // Another port: the link is on but nothing answers there.
  sim.run(100);
  // The age was 0 at the start and grows with the clock. The bound lies well below the 100 seconds
  // just run, which leaves room for a refresh on the way.
  EXPECT_GE(whole(sim.ask("get_meshcore_status"), "stats_age_s"), 40);
  // The setting is accepted even though no radio is there. The failure shows up afterwards, in the
  // status.
  sim.ask("set_meshcore", Value{{"enabled", true}, {"port", "/dev/ttyS0"}, {"pin", ""}}, &error);
  ASSERT_EQ(error, "");
  sim.run(3);
  st = sim.ask("get_meshcore_status");
  EXPECT_FALSE(flag(st, "connected"));
  EXPECT_EQ(text(st, "error"), "no MeshCore radio answers on /dev/ttyS0");

  // The board over Bluetooth: found by a look, paired and connected once the link is on it.
  sim.ask("scan_meshcore_ble", Value{{"seconds", 8}});
  // One second more than the scan was asked to last, so it has ended when the list is read.
  sim.run(9);
  auto devices = records(sim.ask("get_meshcore_ble_devices"), "devices");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_FALSE(flag(devices[0], "connected"));
  // The port is passed back just as the scan reported it, and the status must then show the same
  // text.
  std::string port = text(devices[0], "port");
  sim.ask("set_meshcore", Value{{"enabled", true}, {"port", port}, {"pin", "907351"}}, &error);
  sim.run(2);
  st = sim.ask("get_meshcore_status");
  EXPECT_TRUE(flag(st, "connected"));
  EXPECT_EQ(text(st, "port"), port);
  devices = records(sim.ask("get_meshcore_ble_devices"), "devices");
  EXPECT_TRUE(flag(devices[0], "connected"));
  EXPECT_TRUE(flag(devices[0], "paired"));

  // A restart: away for a while, then back with its uptime from the start.
  sim.ask("reboot_meshcore");
  sim.run(2);
  EXPECT_FALSE(flag(sim.ask("get_meshcore_status"), "connected"));
  sim.run(6);
  st = sim.ask("get_meshcore_status");
  EXPECT_TRUE(flag(st, "connected"));
  // Eight seconds after the request the board shows three at most. The case has run for about two
  // minutes by then, so the count must have begun anew.
  EXPECT_LE(whole(st, "uptime_s"), 3);
}

// The board's contact table has a size: full, it takes no new node from an advert, and a
// direct line to a contact outside it is refused with the reason.
TEST(Sim, MeshCoreContactTableFillsUp) {
  Sim sim(false);
  // Asks the station each time, so every check below sees the table as it is then and not an
  // earlier copy.
  auto listed = [&] { return sim.ask("get_meshcore_contacts"); };
  auto names = [&] {
    std::vector<std::string> out;
    for (const Value& c : records(listed(), "contacts")) out.push_back(text(c, "name"));
    return out;
  };
  auto has = [&](const std::string& name) {
    auto n = names();
    return std::find(n.begin(), n.end(), name) != n.end();
  };
  EXPECT_EQ(whole(listed(), "contacts_max"), 100);
  size_t seeded = records(listed(), "contacts").size();

  // An advert from a new node adds it; heard again, it stays one contact.
  sim.ask("sim_set", Value{{"meshcore_advert", "Dave mobile"}});
  sim.ask("sim_set", Value{{"meshcore_advert", "Dave mobile"}});
  EXPECT_TRUE(has("Dave mobile"));
  EXPECT_EQ(names().size(), seeded + 1);
  // sim_get counts the same table. The cast matches the signed type that whole returns.
  EXPECT_EQ(whole(sim.ask("sim_get"), "meshcore_contacts"), static_cast<int64_t>(seeded + 1));

  // By hand only: an advert adds nobody.
  sim.ask("set_meshcore_options", Value{{"manual_add_contacts", true}});
  // Options go to the board as a request that takes a moment, so time has to pass before the next
  // advert is tried under the new setting.
  sim.run(2);
  sim.ask("sim_set", Value{{"meshcore_advert", "Erin"}});
  EXPECT_FALSE(has("Erin"));
  sim.ask("set_meshcore_options", Value{{"manual_add_contacts", false}});
  sim.run(2);

  std::string error;
  sim.ask("sim_set", Value{{"meshcore_contacts", 101}}, &error);
  EXPECT_NE(error, "");
  // Sets the table to 99 contacts, which leaves one place: Erin takes it as number 100 and Gail
  // finds none.
  sim.ask("sim_set", Value{{"meshcore_contacts", 99}}, &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(names().size(), 99u);
  sim.ask("sim_set", Value{{"meshcore_advert", "Erin"}});
  EXPECT_TRUE(has("Erin"));  // the hundredth
  EXPECT_EQ(names().size(), 100u);
  sim.ask("sim_set", Value{{"meshcore_advert", "Gail"}});
  EXPECT_FALSE(has("Gail"));
  EXPECT_EQ(names().size(), 100u);

  // A contact in the table still takes a direct line; one outside is refused, saying why.
  std::string inside = text(records(listed(), "contacts")[0], "public_key").substr(0, 12);
  sim.ask("send_meshcore_text", Value{{"text", "hi"}, {"contact", inside}}, &error);
  EXPECT_EQ(error, "");
  // This prefix belongs to no contact. While the table is full the reason given is the lack of
  // room. At 20 contacts, below, the same prefix is simply unknown.
  sim.ask("send_meshcore_text", Value{{"text", "hi"}, {"contact", "0123456789ab"}}, &error);
  EXPECT_EQ(error,
            "the MeshCore radio's contact table is full (100 of 100) and this contact is not in "
            "it, so the radio cannot send it a direct line");
  sim.ask("sim_set", Value{{"meshcore_contacts", 20}});
  sim.ask("send_meshcore_text", Value{{"text", "hi"}, {"contact", "0123456789ab"}}, &error);
  EXPECT_EQ(error, "no such contact on the MeshCore radio");
}

// The operator's copy of the settings needs every slot's key, private ones too.
TEST(Sim, MeshCoreChannelKeysOfEverySlot) {
  Sim sim(false);
  auto keys = records(sim.ask("get_meshcore_channel_keys"), "channels");
  // Must stop here on a mismatch, because the checks below read the second entry.
  ASSERT_EQ(keys.size(), records(sim.ask("get_meshcore_status"), "channels").size());
  for (const Value& k : keys) EXPECT_EQ(text(k, "key").size(), 32u) << text(k, "name");
  EXPECT_EQ(text(keys[1], "name"), "#hamradio");
  // The key of a channel whose name begins with "#" follows from the name: the first 32 hex
  // digits, or 16 bytes, of its SHA-256, with the "#" included.
  EXPECT_EQ(text(keys[1], "key"), util::sha256("#hamradio").substr(0, 32));
}

TEST(Sim, MarkersClearByScope) {
  Sim sim(false);
  std::vector<Value> events;
  sim.link->on("marker", [&](const Value& d) { events.push_back(d); });
  for (auto key : {"chat:inet:#cq", "chat:inet:#cqdx", "chat:air:0CQCQCQ"})
    sim.ask("set_marker", Value{{"key", key}, {"value", 9}});
  std::string error;
  // "chat:" has 5 bytes and the filler 92, which makes 97, one past the limit.
  sim.ask("set_marker", Value{{"key", "chat:" + std::string(92, 'k')}, {"value", 1}}, &error);
  EXPECT_NE(error, "");  // past 96 bytes
  // The scope works as a plain prefix, so "chat:inet:#cq" also takes "chat:inet:#cqdx" with it and
  // leaves the air marker.
  sim.ask("clear_markers", Value{{"scope", "chat:inet:#cq"}});
  Value left = record(sim.ask("get_markers", Value{{"scope", "chat:"}}), "markers");
  EXPECT_EQ(left, (Value{{"chat:air:0CQCQCQ", 9}}));
  // Three markers set and one clearing. The refused key made no event.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(text(events.back(), "type"), "markers_cleared");
  EXPECT_EQ(text(events.back(), "scope"), "chat:inet:#cq");
}

}  // namespace
}  // namespace pellix::station

namespace pellix::station {
namespace {

// A simulated station on the air that sends every record back reversed.
class Mirror : public AirBot {
 public:
  std::string callsign() override { return "W9BOT"; }
  // Reverses byte by byte, so the answer cannot be mistaken for the request coming back: "abc"
  // returns as "cba".
  void room(const std::string& from, const std::string& bytes, AirBotContext& ctx) override {
    ctx.send_room(from, std::string(bytes.rbegin(), bytes.rend()));
  }
};

TEST(Sim, ABotOnTheAirAnswersRoomRecords) {
  SimOptions o;
  o.traffic = false;
  auto clock = std::make_shared<ManualClock>();
  o.clock = clock;
  // The options take a function that makes the bot, and the station calls it for an instance of
  // its own.
  o.bots.push_back([] { return std::make_unique<Mirror>(); });
  auto station = in_process(o);
  RecordingActions actions;
  auto link = station->link_for(access("checkers"), actions);
  station->poll();
  Value got;
  link->on("room", [&](const Value& d) { got = d; });
  // Starts as text that is not empty, so a request without an answer fails the check for success
  // below.
  std::string error = "none";
  // The address is in lower case and must still find W9BOT. Records travel as base64, because they
  // may hold bytes that JSON text cannot.
  link->request("room_send", Value{{"to", "w9bot"}, {"data_b64", util::base64("abc")}},
                [&](const Value&, const std::string& e) { error = e; });
  // At most 20 steps of 100 ms, two simulated seconds, and the loop ends as soon as the answer has
  // set got.
  for (int i = 0; i < 20 && got.is_null(); ++i) {
    clock->advance(100);
    station->poll();
  }
  EXPECT_EQ(error, "");
  EXPECT_EQ(text(got, "from"), "W9BOT");
  EXPECT_EQ(util::unbase64(text(got, "data_b64")), "cba");
}

TEST(Sim, InProcessStationsShareAnAir) {
  // Stations given the same air name hear each other, and a fresh name keeps this pair away from
  // others.
  std::string air = testing::fresh_air();
  auto make = [&](const char* call) {
    // No hand-driven clock is set here, so the pair is pumped until the line is heard instead of
    // being stepped through time.
    SimOptions o;
    o.traffic = false;
    o.callsign = call;
    o.air = air;
    return in_process(o);
  };
  auto a = make("K1INA"), b = make("K2INB");
  RecordingActions actions;
  auto la = a->link_for(access("chat"), actions), lb = b->link_for(access("chat"), actions);
  a->poll();
  b->poll();
  ASSERT_TRUE(la->send_chat("0CQCQCQ", "cq from a").ok);
  bool heard = false;
  lb->on("chat", [&](const Value& d) { heard = heard || text(d, "change") == "new"; });
  testing::pump_until(*b, [&] {
    // pump_until is given station b, so the condition polls a as well. Both need their turn for a
    // line to leave one and reach the other.
    a->poll();
    return heard;
  });
  EXPECT_TRUE(heard);
  ASSERT_FALSE(lb->stations().empty());
  EXPECT_EQ(lb->stations().front().callsign, "K1INA");
}

}  // namespace
}  // namespace pellix::station
