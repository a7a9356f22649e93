// The simulated station's stores in a data folder: what is kept of each table, rows a crash
// could have left, and the cursors the seats read by across a trim.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <random>

#include "pellix/station/sim.h"
#include "pellix/util.h"

namespace pellix::station {
namespace {

// Checks what SimStation keeps in its database across restarts. Many cases follow one pattern: a
// short-lived Station creates the tables, plain SQL then adds rows as a long run or a crash would
// leave them, and a new Station opens the file and trims it at its start. The results are read
// both ways, by SQL counts on the file and by commands through a seat, since a row may be in the
// table and still not be handed out. Row ages are set against kStart, where the hand-driven clock
// begins.
constexpr int64_t kDay = 24LL * 3600 * 1000;
constexpr int64_t kStart = 1767225600000;  // 2026-01-01

class Recorder : public Seat {
 public:
  // A refusal is kept as a record with an "error" field, so the tests read answers and refusals
  // alike from one map, by request number.
  void answer(int64_t id, const Value& result, const std::string& error) override {
    answers[id] = error.empty() ? result : Value{{"error", error}};
  }
  void event(const std::string& name, const Value& data) override {
    events.emplace_back(name, data);
  }
  std::map<int64_t, Value> answers;
  std::vector<std::pair<std::string, Value>> events;
};

// A data folder of its own, and plain SQL on the station's file.
struct Store {
  // The folder is removed with the Store, so a Store has to be declared before the Station that
  // works in it.
  Store() {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("pellix-store-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
  }
  ~Store() { std::filesystem::remove_all(dir); }

  // Opens a connection of its own for each call, beside one the station may hold. The message is
  // copied before it is freed and the database closed before the throw, so a failure leaves
  // nothing open. The statement is cut to 200 characters in the error, because the bulk inserts
  // run to megabytes.
  void sql(const std::string& text) {
    sqlite3* db = nullptr;
    sqlite3_open((dir / "station.sqlite").c_str(), &db);
    char* msg = nullptr;
    int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &msg);
    std::string why = msg ? msg : "";
    sqlite3_free(msg);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(why + " in: " + text.substr(0, 200));
  }
  // Gives -1 when the query cannot be prepared or finds no row, so a mistyped query does not pass
  // for a count of 0. An SQL NULL reads as 0, which is what min(id) gives on an empty table.
  int64_t number(const std::string& query) {
    sqlite3* db = nullptr;
    sqlite3_open((dir / "station.sqlite").c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr);
    int64_t n = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }

  std::filesystem::path dir;
};

// A station on the store, with one seat.
struct Station {
  Station(Store& store, int64_t now_ms = kStart) : clock(std::make_shared<ManualClock>(now_ms)) {
    SimOptions o;
    o.data_dir = store.dir.string();
    o.traffic = false;
    o.clock = clock;
    o.log = [](const std::string&) {};
    sim = std::make_unique<SimStation>(o);
    session = sim->attach(seat);
  }
  // The seat is declared after the station and so is destroyed before it. Detaching here keeps the
  // station from holding on to a seat that is gone.
  ~Station() { sim->detach(session); }
  // Relies on the station answering inside command(). If it did not, the map would give a null
  // Value for this number.
  Value ask(const std::string& cmd, const Value& params = Value::object()) {
    sim->command(session, ++id, cmd, params);
    return seat.answers[id];
  }
  // Moves in steps of 250 ms and runs what is due at each. A time that is no multiple is rounded
  // up: 600 takes three steps and so passes 750.
  void run_ms(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 250) {
      clock->advance(250);
      sim->run_due();
    }
  }
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<SimStation> sim;
  Recorder seat;
  int64_t session = 0;
  int64_t id = 0;
};

std::vector<int64_t> ids_of(const Value& answer, const char* list = "messages") {
  std::vector<int64_t> out;
  for (const Value& r : records(answer, list)) out.push_back(whole(r, "id"));
  return out;
}

// One tuple for an SQL VALUES list, with the row as JSON text inside single quotes. Row 7 gets the
// content id 'c7'. Nothing is escaped, so the fixed texts must stay free of apostrophes.
std::string heard_row(int64_t id, int64_t arrived_ms) {
  return "(" + std::to_string(id) + ", 'c" + std::to_string(id) +
         "', '{\"id\":" + std::to_string(id) +
         ",\"sender\":\"K1ABC\",\"receiver\":\"0CQCQCQ\",\"body\":\"hi\"," +
         "\"kind_name\":\"TEXT\",\"mine\":false,\"arrived_ms\":" + std::to_string(arrived_ms) +
         "}')";
}

// Rows straight into the store, as a station running for a long time left them.
void fill_air(Store& store, int64_t first, int64_t last, int64_t arrived_ms) {
  // All rows go into one INSERT. SQLite runs a lone statement as one transaction, so 25,000 rows
  // cost one commit and not 25,000.
  std::string values;
  for (int64_t id = first; id <= last; ++id) {
    if (!values.empty()) values += ",";
    values += heard_row(id, arrived_ms);
  }
  store.sql("INSERT INTO air_lines (id, content_id, row) VALUES " + values);
}

TEST(StationStore, AnAirLineIsStoredInOneWrite) {
  Store store;
  { Station make(store); }
  // A write after the first one fails, as a crash between two would leave it.
  store.sql(
      "CREATE TRIGGER no_second BEFORE UPDATE ON air_lines BEGIN SELECT RAISE(ABORT, 'crash'); "
      "END");
  Station st(store);
  // The trigger makes any UPDATE fail. A station that inserted a bare row to get its number and
  // filled it in afterwards would leave that bare row behind. Both a heard line and one of ours
  // are tried.
  st.sim->heard(Value{{"type", "line"}, {"from", "K1ABC"}, {"to", "0CQCQCQ"}, {"text", "one"}});
  st.ask("send_chat", Value{{"to", "0CQCQCQ"}, {"text", "ours"}});
  // Counts rows without an id or a sender in their JSON, which is how a half-written line would
  // look.
  EXPECT_EQ(store.number("SELECT count(*) FROM air_lines WHERE json_extract(row, '$.id') IS NULL "
                         "OR json_extract(row, '$.sender') IS NULL"),
            0);
  EXPECT_EQ(ids_of(st.ask("get_messages")).size(), 2u);
}

TEST(StationStore, RowsThatAreNoLineAreNeverHandedOut) {
  Store store;
  { Station make(store); }
  // Two good rows to set the damaged ones apart from. Of those, 3 is an empty record, 4 has no
  // sender, 5 holds another id than its key and 6 is not JSON. The counter is raised as well, to
  // agree with the board lines put in by hand.
  fill_air(store, 1, 2, kStart);
  store.sql(
      "INSERT INTO air_lines (id, content_id, row) VALUES (3, '', '{}'), "
      "(4, 'x', '{\"id\":4,\"body\":\"no sender\"}'), (5, 'y', '{\"id\":9,\"sender\":\"K1ABC\"}'),"
      "(6, 'z', 'not json');"
      "INSERT INTO mc_lines (id, seq, row) VALUES (1, 1, '{}'), "
      "(2, 2, '{\"id\":2,\"seq\":2,\"text\":\"hello\",\"kind\":\"channel\"}');"
      "INSERT INTO counters (name, value) VALUES ('mc_seq', 2) "
      "ON CONFLICT(name) DO UPDATE SET value = 2;");
  Station st(store);
  EXPECT_EQ(ids_of(st.ask("get_messages")), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(ids_of(st.ask("get_messages", Value{{"after_id", 1}})), (std::vector<int64_t>{2}));
  // Asking for the number directly must not get round the check that the list applies.
  for (int id : {3, 4, 5, 6})
    EXPECT_EQ(text(st.ask("get_message", Value{{"id", id}}), "error"), "no such message") << id;
  EXPECT_EQ(ids_of(st.ask("get_meshcore_messages", Value{{"after_seq", 0}})),
            (std::vector<int64_t>{2}));
}

TEST(StationStore, ReadyRowsFollowEveryChangeOfTheLine) {
  Store store;
  Station st(store);
  st.ask("send_chat", Value{{"to", "K9ZZZ"}, {"text", "are you there?"}});
  auto mark = [&] {
    auto rows = records(st.ask("get_messages"), "messages");
    return rows.empty() ? std::string("none") : text(rows.back(), "mark");
  };
  EXPECT_EQ(mark(), "queued");
  // Two seconds are enough for the line to leave the queue. K9ZZZ does not answer, so after
  // another 30 the tries are used up and it is set aside.
  st.run_ms(2000);
  EXPECT_EQ(mark(), "on_air");
  st.run_ms(30000);
  // Without the body the row still has its preview. The later page asks for the body, so one line
  // has to serve both forms.
  auto rows = records(st.ask("get_messages", Value{{"include_body", false}}), "messages");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(text(rows[0], "mark"), "relay_wait");
  EXPECT_FALSE(rows[0].contains("body_b64"));
  EXPECT_EQ(text(rows[0], "preview"), "are you there?");
  // The time left moves with the clock, even for a row ready since the last page.
  int64_t left = whole(rows[0], "kept_for_ms");
  // Only the clock moves and no due work is run, so the line itself does not change. The shorter
  // time must come from working it out for each page.
  st.clock->advance(10000);
  auto later = records(st.ask("get_messages", Value{{"include_body", true}}), "messages");
  EXPECT_EQ(whole(later[0], "kept_for_ms"), left - 10000);
  EXPECT_EQ(util::unbase64(text(later[0], "body_b64")), "are you there?");
}

// A seat that sends text (the daemon's) gets the page written out: the same record.
class TextSeat : public Recorder {
 public:
  // Tells the station to hand its answers to answer_text, already written out as JSON.
  bool takes_text() override { return true; }
  // Keeps the text to show that this path was taken, and the parsed record for comparison. Text
  // that does not parse becomes a plain string, which fails the comparison.
  void answer_text(int64_t id, const std::string& result) override {
    texts[id] = result;
    answers[id] = parse(result).value_or(Value("not JSON"));
  }
  std::map<int64_t, std::string> texts;
};

TEST(StationStore, AWrittenPageIsThePageAsARecord) {
  Store store;
  Station st(store);
  TextSeat text_seat;
  int64_t text_session = st.sim->attach(text_seat);
  // The last two bytes are one accented letter in UTF-8. They must come through the written page
  // unharmed.
  st.sim->heard(
      Value{{"type", "line"}, {"from", "K1ABC"}, {"to", "N0CALL"}, {"text", "caf\xc3\xa9"}});
  st.ask("send_chat", Value{{"to", "K9ZZZ"}, {"text", "are you there?"}});
  st.run_ms(32000);  // ours is set aside: its time left is counted at each page
  // Counted up before use, so the first page has number 101, which is the one looked up after the
  // loop.
  int64_t id = 100;
  for (const Value& params :
       {Value::object(), Value{{"include_body", true}},
        Value{{"after_id", 1}, {"include_body", true}}, Value{{"limit", 1}}}) {
    Value as_record = st.ask("get_messages", params);
    // Moves time between the two requests, so a written page that reused an old time left would
    // differ. If the record says 60000 the text must say 59990, and the 10 is added back before
    // comparing.
    st.clock->advance(10);
    st.sim->command(text_session, ++id, "get_messages", params);
    ASSERT_TRUE(text_seat.texts.count(id)) << dump(params);
    Value written = text_seat.answers[id];
    for (Value& row : written["messages"])  // asked 10 ms later
      if (row.contains("kept_for_ms")) row["kept_for_ms"] = whole(row, "kept_for_ms") + 10;
    EXPECT_EQ(dump(written), dump(as_record)) << dump(params);
  }
  EXPECT_EQ(text(records(text_seat.answers[101], "messages")[0], "preview"), "caf\xc3\xa9");
  // text_seat is destroyed before the station, so it has to be detached by hand.
  st.sim->detach(text_session);
}

TEST(StationStore, AirLinesAreKeptToTheirBoundButNeverOursOnTheirWay) {
  Store store;
  { Station make(store); }
  const int64_t old = kStart - 40 * kDay;
  fill_air(store, 1, 100, old);  // older than a month
  // One of our own lines, as old as the hundred before it but still waiting to be delivered. Its
  // age must not remove it.
  store.sql(
      "INSERT INTO air_lines (id, content_id, row) VALUES (101, 'q', '{\"id\":101,"
      "\"sender\":\"N0CALL\",\"receiver\":\"K9ZZZ\",\"body\":\"waiting\",\"mine\":true,"
      "\"mark\":\"relay_wait\",\"state\":\"held\",\"tries\":3,\"arrived_ms\":" +
      std::to_string(old) + "}')");
  fill_air(store, 102, 25101, kStart - kDay);
  {
    Station st(store);
    EXPECT_EQ(store.number("SELECT count(*) FROM air_lines"), 20001);
    EXPECT_EQ(store.number("SELECT min(id) FROM air_lines"), 101);
    // The recent rows end at 25101, so the oldest kept is 25101 - 20000 + 1 = 5102.
    EXPECT_EQ(store.number("SELECT min(id) FROM air_lines WHERE id > 101"), 5102);
    EXPECT_EQ(text(record(st.ask("get_message", Value{{"id", 101}}), "message"), "mark"),
              "relay_wait");
  }
  // Every line older than a month goes at the next start but the newest, so a seat's cursor
  // still finds the next line.
  {
    Station st(store, kStart + 40 * kDay);
    EXPECT_EQ(store.number("SELECT count(*) FROM air_lines"), 2);
    st.sim->heard(Value{{"type", "line"}, {"from", "K1ABC"}, {"to", "0CQCQCQ"}, {"text", "new"}});
    EXPECT_EQ(ids_of(st.ask("get_messages", Value{{"after_id", 25101}})),
              (std::vector<int64_t>{25102}));
  }
}

TEST(StationStore, SeatAndRoomLinesAreKeptToTheirBounds) {
  Store store;
  { Station make(store); }
  std::string seat, room;
  for (int i = 1; i <= 1500; ++i) {
    // The first hundred are ten days old, the rest one day. Adding i gives each line a time of its
    // own, in rising order.
    int64_t ms = kStart - (i <= 100 ? 10 * kDay : kDay) + i;
    seat += std::string(seat.empty() ? "" : ",") + "(" + std::to_string(i) + "," +
            std::to_string(ms) + ",'{\"from\":\"N0CALL seat 1\",\"ms\":" + std::to_string(ms) +
            ",\"text\":\"s\"}')";
  }
  for (int i = 1; i <= 20600; ++i) {
    // The first 300 are past the month. Of those, row 1 is still waiting to go out and must
    // survive.
    int64_t ts = kStart - (i <= 300 ? 40 * kDay : kDay);
    room += std::string(room.empty() ? "" : ",") + "('cq'," + std::to_string(i) +
            ",'{\"seq\":" + std::to_string(i) +
            ",\"from\":\"K1ABC\",\"ts_ms\":" + std::to_string(ts) +
            (i == 1 ? ",\"state\":\"waiting\"" : "") + ",\"text\":\"r\"}')";  // 1: ours, unsent
  }
  store.sql("INSERT INTO seat_lines (id, ms, row) VALUES " + seat);
  store.sql("INSERT INTO inet_lines (channel, seq, row) VALUES " + room);
  Station st(store);
  EXPECT_EQ(store.number("SELECT count(*) FROM seat_lines"), 1000);
  // The newest 20,000, which are 601 to 20600, and the unsent row 1.
  EXPECT_EQ(store.number("SELECT count(*) FROM inet_lines"), 20001);
  EXPECT_EQ(store.number("SELECT min(seq) FROM inet_lines"), 1);
  EXPECT_EQ(store.number("SELECT min(seq) FROM inet_lines WHERE seq > 1"), 601);

  // A line of a room the store never had starts past every number given.
  st.ask("chat_post", Value{{"channel", "dx"}, {"text", "first here"}});
  st.ask("chat_fetch", Value{{"channel", "dx"}, {"after_seq", 0}});
  st.run_ms(500);
  Value rows;
  // The fetched lines come as an event and not in the answer to the command. If there were more
  // than one such event, the last would count.
  for (auto& [name, data] : st.seat.events)
    if (name == "inet_chat" && text(data, "what") == "chat_rows") rows = field(data, "rows");
  ASSERT_EQ(rows.size(), 1u);
  // The numbers run on across rooms: "cq" ends at 20600, so the first line of "dx" gets 20601 and
  // not 1.
  EXPECT_EQ(whole(rows[0], "seq"), 20601);

  // Seat lines keep their times apart across the trim.
  st.clock->set(kStart - 2 * kDay);  // a clock set back
  st.ask("send_station_chat", Value{{"text", "hello"}});
  // The newest line kept has the time kStart - kDay + 1500. The clock now stands a day before
  // that, so the new line takes the next millisecond and still sorts last.
  EXPECT_EQ(store.number("SELECT max(ms) FROM seat_lines"), kStart - kDay + 1501);
}

TEST(StationStore, BoardLinesAreKeptToTheirBoundButNeverOnesOnTheirWay) {
  Store store;
  { Station make(store); }
  std::string rows;
  for (int i = 1; i <= 5300; ++i) {
    // Row 2 is still being sent, so it has to outlast the trim although it is among the oldest.
    const char* state = i == 2 ? "sending" : "received";
    rows += std::string(rows.empty() ? "" : ",") + "(" + std::to_string(i) + "," +
            std::to_string(i) + ",'{\"id\":" + std::to_string(i) + ",\"seq\":" + std::to_string(i) +
            ",\"state\":\"" + state + "\",\"rx_ms\":" + std::to_string(kStart - kDay) +
            ",\"text\":\"m\"}')";
  }
  // The counter is set to 5400, beyond the last row at 5300, as if the hundred newest lines had
  // not been kept. The upsert works whether or not the station has already made the counter's row.
  store.sql("INSERT INTO mc_lines (id, seq, row) VALUES " + rows +
            ";INSERT INTO counters (name, value) VALUES ('mc_seq', 5400) "
            "ON CONFLICT(name) DO UPDATE SET value = 5400;");
  Station st(store);
  // The newest 5,000, which are 301 to 5300, and row 2.
  EXPECT_EQ(store.number("SELECT count(*) FROM mc_lines"), 5001);
  EXPECT_EQ(store.number("SELECT min(id) FROM mc_lines WHERE id > 2"), 301);
  // The newest number given, though its line is not kept.
  EXPECT_EQ(whole(st.ask("get_meshcore_messages", Value{{"after_seq", 5300}}), "last_seq"), 5400);
}

TEST(StationStore, MarkersKeepTheMostRecentlyWrittenOfEachOwner) {
  Store store;
  Station st(store);
  // Writes k0 to k5098, which is 99 more than are kept.
  for (int i = 0; i < 5099; ++i)
    st.ask("set_marker", Value{{"key", "chat:k" + std::to_string(i)}, {"value", i}});
  st.ask("set_marker", Value{{"key", "chat:k0"}, {"value", 7}});  // written again: the newest
  Value kept = record(st.ask("get_markers", Value{{"scope", "chat:"}}), "markers");
  // Writing k0 again makes it the newest. The other 4,999 places go to k100 up to k5098, so k99 is
  // the last one to fall out.
  EXPECT_EQ(kept.size(), 5000u);
  EXPECT_EQ(whole(kept, "chat:k0"), 7);
  EXPECT_FALSE(kept.contains("chat:k99"));
  EXPECT_EQ(whole(kept, "chat:k100"), 100);
}

TEST(StationStore, TheOutboxTakesNoMoreWhenFull) {
  Store store;
  { Station make(store); }
  std::string body(60000, 'x');
  std::string values;
  // 560 bodies of 60,000 bytes come to 33.6 million bytes, which leaves no room for another
  // message of that size.
  for (int i = 1; i <= 560; ++i)
    values += std::string(values.empty() ? "" : ",") + "('{\"to\":\"K1ABC\",\"body\":\"" + body +
              "\",\"state\":\"queued\"}')";
  store.sql("INSERT INTO mail_out (row) VALUES " + values);
  Station st(store);
  Value r = st.ask("send_mail", Value{{"to", "K2CALL"}, {"subject", "s"}, {"body", body}});
  EXPECT_TRUE(util::starts_with(text(r, "error"), "the outbox is full")) << dump(r);
  // The refused message must neither be stored nor push out one that is queued.
  EXPECT_EQ(store.number("SELECT count(*) FROM mail_out"), 560);
}

TEST(StationStore, AcknowledgmentsReceivedAreCounted) {
  Store store;
  Station st(store);
  st.ask("send_chat", Value{{"to", "K7ACK"}, {"text", "please ack"}});
  // Lets the line go on the air first, so that there is something to acknowledge.
  st.run_ms(2000);
  auto rows = records(st.ask("get_messages"), "messages");
  ASSERT_EQ(rows.size(), 1u);
  std::string cid = text(rows[0], "content_id");
  st.sim->heard(Value{{"type", "ack"}, {"from", "K7ACK"}, {"to", "N0CALL"}, {"content_id", cid}});
  // The same content id, but addressed to another station. It is not for us, so the count must
  // stay at 1.
  st.sim->heard(Value{{"type", "ack"}, {"from", "K7ACK"}, {"to", "W1OTHER"}, {"content_id", cid}});
  Value counts = record(st.ask("get_diagnostics"), "state_machine");
  EXPECT_EQ(whole(counts, "acks_received"), 1);
  EXPECT_EQ(text(records(st.ask("get_messages"), "messages")[0], "mark"), "acked");
}

}  // namespace
}  // namespace pellix::station
