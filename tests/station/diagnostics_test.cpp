// The station's reports on its own working and the radio's tests, on the in-process
// station with a hand-driven clock: what the Diagnostics window reads and runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.h"

namespace pellix::station {
namespace {

using testing::access;
using testing::RecordingActions;

// Runs the simulated station inside the test process and checks its log, its health and relay
// reports, the self test and the CAT profile. Station holds the client, one link and a clock that
// moves only when a test advances it. A call goes out through the link and the next poll brings
// its answer; timed work needs run_ms, which advances and polls in turn. Actions that key the
// radio need the press mark, which pressed() raises for one call.
struct Station {
  explicit Station(bool traffic = false, std::string data_dir = "") {
    SimOptions o;
    o.traffic = traffic;
    o.clock = clock;
    o.data_dir = std::move(data_dir);
    o.log = [](const std::string&) {};
    client = in_process(o);
    // The link is given the address of `press`, so raising the mark later works on this same link.
    link = client->link_for(access("diagnostics", {}, &press), actions);
    client->poll();                                       // the link comes up
    link->station_test(StationTest::self_test, nullptr);  // the first status calls ask the station
    link->station_test(StationTest::cat_profile, nullptr);
    client->poll();
  }
  Value ask(const std::string& cmd, const Value& params = Value::object(),
            std::string* error = nullptr) {
    Value result;
    // Stays in place if no callback runs, so an ask that got no answer is not taken for a success,
    // whose error is empty.
    std::string err = "not answered";
    // The callback writes to locals of this call, so it relies on the answer coming within the
    // single poll below.
    Sent s = link->request(cmd, params, [&](const Value& r, const std::string& e) {
      result = r;
      err = e;
    });
    // A refused request has no callback to wait for; its reason becomes the error and the result
    // stays null.
    if (!s) err = "refused: " + s.reason;
    client->poll();
    if (error) *error = err;
    return result;
  }
  // An operator's press, as the toolkit marks it.
  Value pressed(StationTest op, const Value& args = nullptr) {
    // Raised only around the call: the press counts at the moment of asking, and the poll
    // afterwards runs without it.
    press.set = true;
    Value r = link->station_test(op, args);
    press.set = false;
    client->poll();
    return r;
  }
  // A status call: the link answers from what it holds, and asks when that is old.
  Value status(StationTest op, const Value& args = nullptr) {
    // The first answer is dropped because it may be old. That call makes the link ask, the poll
    // brings the news, and the second call returns it.
    client->poll();
    link->station_test(op, args);
    client->poll();
    return link->station_test(op, args);
  }
  // The same call without a press, returning the link's direct answer. Used for what must work
  // without the mark and for what must be refused for lack of it.
  Value test(StationTest op, const Value& args = nullptr) {
    client->poll();
    Value r = link->station_test(op, args);
    client->poll();
    return r;
  }
  // Polls after each step, so timed events come in order. Whole steps are taken: 600 ms in steps
  // of 250 advances 750.
  void run_ms(int64_t ms, int64_t step = 250) {
    for (int64_t t = 0; t < ms; t += step) {
      clock->advance(step);
      client->poll();
    }
  }
  // Runs until the self test neither runs nor waits to start, at most a minute.
  Value self_test_done() {
    for (int i = 0; i < 240; ++i) {
      Value st = status(StationTest::self_test);
      if (!flag(st, "running")) return st;
      run_ms(250);
    }
    // Reached only when 240 turns of 250 ms were not enough; the state then still says running,
    // and the test's check fails.
    return status(StationTest::self_test);
  }

  // The clock, the mark and the actions are declared before the client and the link that were
  // given them, so they are destroyed after both.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  PressMark press;
  RecordingActions actions;
  std::unique_ptr<StationClient> client;
  std::unique_ptr<Link> link;
};

TEST(StationLog, KeepsAHistoryThatMatchesTheLiveLines) {
  Station st;
  std::vector<Value> live;
  st.link->on("log", [&](const Value& ev) { live.push_back(ev); });
  // Each mail writes one info line, a second apart, which makes exactly five live lines.
  for (int i = 0; i < 5; ++i) {
    st.ask("send_mail", Value{{"to", "K2CALL"}, {"subject", "s"}, {"body", "b"}});
    st.run_ms(1000);
  }
  ASSERT_EQ(live.size(), 5u);
  Value all = st.ask("get_log", Value{{"max_lines", 512}, {"min_level", "debug"}});
  auto lines = records(all, "lines");
  // At least two lines were written at the start, before this test subscribed, and the history
  // must hold them as well.
  ASSERT_GE(lines.size(), 5u + 2);  // the start lines first
  EXPECT_EQ(text(lines.front(), "cat"), "station");
  // The newest lines are the live ones, stamped alike, each stamp its own.
  for (size_t i = 0; i < 5; ++i) {
    // Lines up the tail of the history with the live lines: of 7 lines, i = 0 takes index 2 and i
    // = 4 takes index 6.
    const Value& l = lines[lines.size() - 5 + i];
    // The same stamp under two names: t_ms in the history, uptime_ms in the live event.
    EXPECT_EQ(whole(l, "t_ms"), whole(live[i], "uptime_ms"));
    EXPECT_EQ(text(l, "message"), text(live[i], "message"));
    EXPECT_EQ(text(l, "level"), "info");
  }
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_GT(whole(lines[i], "t_ms"), whole(lines[i - 1], "t_ms"));
  EXPECT_EQ(whole(all, "latest_ms"), whole(lines.back(), "t_ms"));
  EXPECT_GE(whole(all, "now_ms"), whole(all, "latest_ms"));

  // Only info and above, and only the newest few.
  auto info = records(st.ask("get_log", Value{{"max_lines", 3}, {"min_level", "info"}}), "lines");
  // When the limit cuts the answer, the oldest lines go: the last of the three is still the newest
  // live line.
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(text(info.back(), "message"), text(live.back(), "message"));
  for (const Value& l : records(st.ask("get_log", Value{{"min_level", "info"}}), "lines"))
    EXPECT_NE(text(l, "level"), "debug");

  std::string error;
  // An unknown level, a zero, a number too large and a word: each has to be refused with an error,
  // not bent into range.
  for (Value bad : {Value{{"min_level", "loud"}}, Value{{"max_lines", 0}},
                    Value{{"max_lines", 100000}}, Value{{"max_lines", "many"}}}) {
    st.ask("get_log", bad, &error);
    EXPECT_NE(error, "") << bad.dump();
  }
}

// The start's line on the radio names its port, or says it has none to name.
TEST(StationLog, TheRadioAtTheStartIsNamedWithItsPortOrItsLackOfOne) {
  std::string dir = ::testing::TempDir() + "start_line_" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Gives the first line about the radio, or an empty string if the log has none.
  auto rig_line = [](Station& st) {
    for (const Value& l : records(st.ask("get_log", Value{{"max_lines", 50}}), "lines"))
      if (text(l, "cat") == "rig") return text(l, "message");
    return std::string();
  };
  {
    // The first station ends with this block, before the second opens the same folder.
    Station st(false, dir);
    EXPECT_EQ(rig_line(st), "Kestrel KX-710 on /dev/ttyUSB0 at 19200 baud");
    // The choice is kept in the data folder, which is how the next station comes to start with
    // this radio.
    st.ask("sim_set", Value{{"rig", "ridgeline-r20.ini"}});
  }
  Station again(false, dir);
  EXPECT_EQ(rig_line(again), "Ridgeline R-20: no CAT port in its rig file");
  std::filesystem::remove_all(dir);
}

TEST(StationLog, HoldsOnlyItsNewestLines) {
  Station st;
  for (int i = 0; i < 2100; ++i) {
    st.ask("send_mail", Value{{"to", "K2CALL"}, {"subject", std::to_string(i)}, {"body", "b"}});
    // One mail each 60 ms is about 17 a second. No poll is needed here, since the next ask does
    // it.
    st.clock->advance(60);  // below the link's 20 a second
  }
  auto lines = records(st.ask("get_log", Value{{"max_lines", 2000}}), "lines");
  // 2100 mails were logged, so at least the first 100 must be missing from an answer of 2000,
  // while the last is still there.
  ASSERT_EQ(lines.size(), 2000u);
  // The mails are numbered from 1 and the subjects from 0, so the last one reads 2100.
  EXPECT_EQ(text(lines.back(), "message"), "mail 2100 to K2CALL queued for the mailserver");
}

TEST(StationReports, AudioHealthIsWatchedOnlyWithARadio) {
  Station st;
  Value h = st.ask("get_audio_health");
  EXPECT_TRUE(flag(h, "watching"));
  EXPECT_TRUE(records(h, "verdicts").empty());  // no traffic: nothing seeded

  st.ask("sim_set", Value{{"tx_inhibited", true}});
  st.run_ms(30000, 1000);
  auto verdicts = records(st.ask("get_audio_health"), "verdicts");
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_EQ(text(verdicts[0], "id"), "tx_inhibited");
  EXPECT_EQ(text(verdicts[0], "severity"), "notice");
  // The finding must have held in at least 3 of the checks looked at, and those are at most 6.
  EXPECT_GE(whole(verdicts[0], "held"), 3);
  EXPECT_LE(whole(verdicts[0], "held"), whole(verdicts[0], "of"));
  EXPECT_LE(whole(verdicts[0], "of"), 6);

  // Once the cause is gone, so is the finding.
  st.ask("sim_set", Value{{"tx_inhibited", false}});
  // Ten seconds must be enough to clear it.
  st.run_ms(10000, 1000);
  EXPECT_TRUE(records(st.ask("get_audio_health"), "verdicts").empty());

  // An empty name takes the radio away, and the watching ends with it.
  st.ask("sim_set", Value{{"rig", ""}});
  EXPECT_FALSE(flag(st.ask("get_audio_health"), "watching"));
}

TEST(StationReports, CountersAndRelayFollowTheTraffic) {
  Station st(true);
  // A quarter of an hour in 5 s steps, 180 polls, lets the traffic build up stations and routes.
  st.run_ms(15 * 60000, 5000);
  Value d = st.ask("get_diagnostics");
  Value status = record(d, "status");
  EXPECT_EQ(text(status, "convergence_phase"), "settled");
  EXPECT_TRUE(flag(status, "operator_present"));
  EXPECT_GT(whole(status, "frames_rx"), 0);
  // One counter reported in two places; the two must agree.
  EXPECT_EQ(whole(status, "frames_rx"), whole(record(d, "state_machine"), "frames_rx"));
  EXPECT_EQ(records(d, "ann_lanes").size(), 3u);
  EXPECT_TRUE(record(status, "nav").contains("ann2_busy_ms"));
  // The report's total and the link's own list must count the same stations. The cast avoids
  // comparing signed with unsigned.
  EXPECT_EQ(whole(record(d, "stations"), "total"),
            static_cast<int64_t>(st.link->stations().size()));

  auto candidates = records(st.ask("get_relay_candidates"), "candidates");
  ASSERT_FALSE(candidates.empty());
  for (const Value& c : candidates) {
    // A station heard more weakly than -12 dB is no candidate for a relay.
    EXPECT_GE(number(c, "last_snr_db"), -12);
    // The two bounds catch a wrong unit: milliseconds would be around 1.7e12, over the upper one,
    // and a time since the start would fall under the lower.
    EXPECT_GT(number(c, "last_heard"), 1.7e9);  // Unix seconds
    EXPECT_LT(number(c, "last_heard"), 1e10);
  }
  auto routes = records(st.ask("get_relay_routes"), "routes");
  ASSERT_FALSE(routes.empty());
  // The route used last comes first; equal times are allowed.
  for (size_t i = 1; i < routes.size(); ++i)
    EXPECT_GE(whole(routes[i - 1], "last_used_ms"), whole(routes[i], "last_used_ms"));
  EXPECT_GE(whole(routes[0], "uses"), 1);
}

TEST(SelfTest, RunsOnlyFromAPressAndReachesItsVerdict) {
  Station st;
  Value idle = st.status(StationTest::self_test);
  EXPECT_TRUE(flag(idle, "connected"));
  EXPECT_TRUE(flag(idle, "can_read_meter"));
  EXPECT_TRUE(flag(idle, "can_lower_power"));
  // `needs` appears only when something stands in the way of a start.
  EXPECT_FALSE(idle.contains("needs"));
  EXPECT_EQ(text(idle, "ended"), "none");

  // Sent without a press: it must be refused with a reason, and the status after it must show that
  // nothing started.
  Value r = st.test(StationTest::self_test_start, Value{{"manual", false}});
  EXPECT_FALSE(flag(r, "ok"));
  EXPECT_NE(text(r, "reason"), "");
  EXPECT_FALSE(flag(st.status(StationTest::self_test), "running"));

  ASSERT_TRUE(flag(
      st.pressed(StationTest::self_test_start, Value{{"manual", false}, {"lower_power", true}}),
      "ok"))
      << "refused";
  Value running = st.status(StationTest::self_test);
  EXPECT_TRUE(flag(running, "running"));
  // The clock has not moved since the press, so the radio is keyed as soon as the station takes
  // the start.
  EXPECT_TRUE(st.link->radio().transmitting);
  EXPECT_FALSE(
      flag(st.pressed(StationTest::self_test_start, Value::object()), "ok"));  // one at a time
  st.run_ms(4000);
  Value mid = st.status(StationTest::self_test);
  // Four seconds in, exactly one tone may be playing, and at least one must already have meter
  // readings.
  int playing = 0, read = 0;
  for (const Value& t : records(mid, "tones")) {
    playing += flag(t, "now") ? 1 : 0;
    read += number(t, "reads") > 0 ? 1 : 0;
  }
  EXPECT_EQ(playing, 1);
  EXPECT_GE(read, 1);

  Value done = st.self_test_done();
  EXPECT_FALSE(flag(done, "running"));
  EXPECT_EQ(text(done, "ended"), "done");
  EXPECT_EQ(text(done, "verdict"), "supported");
  EXPECT_EQ(text(done, "meter"), "po");
  EXPECT_TRUE(flag(done, "have_result"));
  EXPECT_TRUE(flag(done, "result_for_tones"));
  EXPECT_FALSE(flag(done, "result_manual"));
  auto tones = records(done, "tones");
  ASSERT_EQ(tones.size(), 7u);
  for (const Value& t : tones) {
    EXPECT_TRUE(flag(t, "judged"));
    EXPECT_TRUE(flag(t, "pass")) << number(t, "hz");
    // A tone is judged on four readings, all taken by the end of the run.
    EXPECT_EQ(whole(t, "reads"), 4);
  }
  EXPECT_FALSE(st.link->radio().transmitting);
  // The run was started with lower_power, so 50 W here shows that the operator's setting came
  // back; the log has to say so too.
  EXPECT_EQ(number(st.ask("rig_status"), "tx_power_w"), 50);
  EXPECT_FALSE(flag(done, "restore_failed"));
  bool put_back = false;
  for (const Value& l : records(st.ask("get_log"), "lines"))
    put_back = put_back || text(l, "message").find("put back") != std::string::npos;
  EXPECT_TRUE(put_back);
}

TEST(SelfTest, ManualRunWaitsForReadingsAndJudgesThem) {
  Station st;
  // This radio has no CAT port, so the station can neither read its meter nor lower its power.
  st.ask("sim_set", Value{{"rig", "ridgeline-r20.ini"}});
  Value idle = st.status(StationTest::self_test);
  EXPECT_FALSE(flag(idle, "can_read_meter"));
  EXPECT_FALSE(flag(idle, "can_lower_power"));
  EXPECT_NE(text(idle, "phone_volume_note"), "");
  // The meter cannot be read here: only the manual variant starts.
  EXPECT_FALSE(flag(st.pressed(StationTest::self_test_start, Value{{"manual", false}}), "ok"));
  // Setting the volume has to clear the note that the idle status carried.
  ASSERT_TRUE(flag(st.pressed(StationTest::set_phone_volume_full), "ok"));
  EXPECT_EQ(text(st.status(StationTest::self_test), "phone_volume_note"), "");

  ASSERT_TRUE(flag(st.pressed(StationTest::self_test_start, Value{{"manual", true}}), "ok"));
  EXPECT_EQ(text(st.status(StationTest::self_test), "variant"), "manual");
  // Thirty seconds see the tones out. The test then waits for the operator: it is not running, the
  // radio is unkeyed, and there is no verdict yet.
  st.run_ms(30000);
  Value waiting = st.status(StationTest::self_test);
  ASSERT_TRUE(flag(waiting, "awaiting"));
  EXPECT_FALSE(flag(waiting, "running"));
  EXPECT_FALSE(st.link->radio().transmitting);

  // Refused: the wrong count, a word, no 1000 Hz reading. The link says why at once.
  for (Value bad : {Value::array({"1"}), Value::array({"1", "2", "x", "", "", "", ""}),
                    Value::array({"5", "5", "", "5", "5", "5", "5"})}) {
    Value r = st.test(StationTest::self_test_judge, bad);
    EXPECT_FALSE(flag(r, "ok")) << bad.dump();
    EXPECT_NE(text(r, "reason"), "");
  }
  // Seven readings in the order of the tones, the third being 1000 Hz. Against its 6, a 4 still
  // passes and a 1 does not, and that one failure makes the verdict attenuated. The empty first
  // entry is left out of the judgment.
  Value r = st.test(StationTest::self_test_judge, Value::array({"", "6", "6", "6", "5", "4", "1"}));
  ASSERT_TRUE(flag(r, "ok"));
  Value done = st.status(StationTest::self_test);
  EXPECT_EQ(text(done, "ended"), "done");
  EXPECT_EQ(text(done, "verdict"), "attenuated");
  EXPECT_TRUE(flag(done, "result_manual"));
  auto tones = records(done, "tones");
  EXPECT_FALSE(flag(tones[0], "judged"));  // left empty: not read
  EXPECT_TRUE(flag(tones[5], "pass"));
  EXPECT_FALSE(flag(tones[6], "pass"));
  EXPECT_DOUBLE_EQ(number(tones[6], "value"), 1);
  EXPECT_NE(text(done, "result_text").find("2800 Hz"), std::string::npos);
}

TEST(SelfTest, StopsWithoutAVerdictOnCancelOrWhenTransmitGoesOff) {
  Station st;
  // ask() never raises the mark itself, and a change of power needs it, so it is held up by hand
  // around the call.
  st.press.set = true;  // the radio at its lowest power by the operator's hand
  st.ask("set_rig_power", Value{{"watts", 5}});
  st.press.set = false;
  // At 5 W there is no complaint about the power, so the starts below need not ask to lower it.
  EXPECT_FALSE(st.status(StationTest::self_test).contains("power_too_high"));
  ASSERT_TRUE(flag(st.pressed(StationTest::self_test_start, Value::object()), "ok"));
  st.run_ms(1000);
  // Cancelling goes through without a press, unlike starting.
  ASSERT_TRUE(flag(st.test(StationTest::self_test_cancel), "ok"));
  Value cancelled = st.status(StationTest::self_test);
  EXPECT_FALSE(flag(cancelled, "running"));
  EXPECT_EQ(text(cancelled, "ended"), "cancelled");
  EXPECT_NE(text(cancelled, "end_text"), "");
  EXPECT_FALSE(st.link->radio().transmitting);
  // With nothing running there is nothing to cancel, and the link says so.
  EXPECT_FALSE(flag(st.test(StationTest::self_test_cancel), "ok"));

  ASSERT_TRUE(flag(st.pressed(StationTest::self_test_start, Value::object()), "ok"));
  st.run_ms(3000);
  // Transmit is taken away in mid-run. Within a second the test must end as stopped, which is told
  // apart from the operator's cancelled.
  st.ask("sim_set", Value{{"tx_inhibited", true}});
  st.run_ms(1000);
  Value stopped = st.status(StationTest::self_test);
  EXPECT_EQ(text(stopped, "ended"), "stopped");
  EXPECT_FALSE(flag(stopped, "result_for_tones"));
  // Transmit is still off, so the status names what is missing and even a pressed start is
  // refused.
  EXPECT_NE(text(stopped, "needs"), "");
  EXPECT_FALSE(flag(st.pressed(StationTest::self_test_start, Value::object()), "ok"));
}

TEST(SelfTest, OnlyForAppletsThatComeWithPellix) {
  Station st;
  AppletAccess a = access("stranger");
  a.bundled = false;
  auto link = st.client->link_for(a, st.actions);
  EXPECT_FALSE(flag(link->station_test(StationTest::self_test_start, Value::object()), "ok"));
  EXPECT_FALSE(flag(link->station_test(StationTest::self_test, nullptr), "running"));
  // The station does have a radio, as the other link would show, but this applet is not told even
  // that.
  EXPECT_FALSE(flag(link->station_test(StationTest::self_test, nullptr), "connected"));
}

TEST(CatProfile, WritesAReportThatCanGoToTheProject) {
  std::string dir = ::testing::TempDir() + "pellix-cat-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  // The data folder makes the station write its report to a file, which this test reads back.
  Station st(false, dir);
  // The arguments of the status call are the choices ticked so far, and the plan text follows
  // them: keying is mentioned only with key_test.
  Value idle = st.status(StationTest::cat_profile, Value{{"key_test", true}});
  EXPECT_TRUE(flag(idle, "ready"));
  EXPECT_FALSE(flag(idle, "has_report"));
  EXPECT_NE(text(idle, "plan_text").find("keys the radio"), std::string::npos);
  EXPECT_EQ(text(st.status(StationTest::cat_profile, Value{{"key_test", false}}), "plan_text")
                .find("keys the radio"),
            std::string::npos);
  // The route shows a mail address only once mailto is chosen.
  EXPECT_EQ(text(idle, "route_text").find("@"), std::string::npos);
  EXPECT_NE(text(st.status(StationTest::cat_profile, Value{{"mailto_chosen", true}}), "route_text")
                .find("@"),
            std::string::npos);

  EXPECT_FALSE(
      flag(st.test(StationTest::cat_profile_start, Value{{"key_test", true}}), "ok"));  // no press
  ASSERT_TRUE(flag(
      st.pressed(StationTest::cat_profile_start, Value{{"key_test", true}, {"usb_serial", true}}),
      "ok"));
  st.run_ms(1500);
  Value running = st.status(StationTest::cat_profile);
  EXPECT_TRUE(flag(running, "running"));
  EXPECT_EQ(whole(running, "steps"), 13);
  EXPECT_GT(whole(running, "step"), 0);
  // The self test waits for the profile.
  EXPECT_NE(text(st.status(StationTest::self_test), "needs"), "");
  bool keyed = false;
  // At most 200 turns of 100 ms, 20 s in all. The steps are finer than usual to catch the keying,
  // and `keyed` stays set once it was seen.
  for (int i = 0; i < 200 && flag(st.status(StationTest::cat_profile), "running"); ++i) {
    st.run_ms(100, 100);
    keyed = keyed || st.link->radio().transmitting;
  }
  EXPECT_TRUE(keyed);
  Value done = st.status(StationTest::cat_profile);
  EXPECT_FALSE(flag(done, "running"));
  ASSERT_TRUE(flag(done, "has_report"));
  EXPECT_EQ(text(done, "radio_name"), "Kestrel KX-710");
  EXPECT_EQ(whole(done, "cat_baud"), 19200);
  EXPECT_NE(text(done, "counts_text"), "");
  EXPECT_TRUE(records(done, "problems").empty());
  // Finding no records is not enough: the field itself must be there, as an array.
  EXPECT_TRUE(field(done, "problems").is_array());
  EXPECT_NE(text(done, "txflag_text"), "");
  EXPECT_TRUE(flag(done, "report_here"));
  // If the file cannot be opened the body stays empty and the searches below fail.
  std::ifstream file(text(done, "report_path"));
  std::stringstream body;
  body << file.rdbuf();
  EXPECT_NE(body.str().find("A5 01 5A"), std::string::npos);
  // The serial is in the report because usb_serial was set at the start.
  EXPECT_NE(body.str().find("KX710-0419-2231"), std::string::npos);  // the serial, asked for

  // This puts the report in the station's own outbox and opens nothing outside, so it adds no
  // entry to the calls counted below.
  ASSERT_TRUE(flag(st.test(StationTest::cat_profile_open, "send"), "ok"));
  // A second press, before or after the station took the first, queues no second mail.
  EXPECT_FALSE(flag(st.test(StationTest::cat_profile_open, "send"), "ok"));
  auto outbox = records(st.ask("get_mail_outbox"), "rows");
  ASSERT_EQ(outbox.size(), 1u);
  st.run_ms(500);
  EXPECT_TRUE(flag(st.status(StationTest::cat_profile), "report_sent"));
  // By now the status knows the report was sent, so the refusal can name the outbox as its reason.
  Value again = st.test(StationTest::cat_profile_open, "send");
  EXPECT_FALSE(flag(again, "ok"));
  EXPECT_NE(text(again, "reason").find("outbox already"), std::string::npos);
  EXPECT_EQ(records(st.ask("get_mail_outbox"), "rows").size(), 1u);
  EXPECT_EQ(text(outbox[0], "to"), "RIG1DESK");
  EXPECT_NE(text(outbox[0], "body").find("read the frequency"), std::string::npos);
  ASSERT_TRUE(flag(st.test(StationTest::cat_profile_open, "mail"), "ok"));
  ASSERT_TRUE(flag(st.test(StationTest::cat_profile_open, "report"), "ok"));
  // Only `mail` and `report` go out through the applet's actions, in the order they were asked
  // for.
  ASSERT_EQ(st.actions.calls.size(), 2u);
  EXPECT_TRUE(st.actions.calls[0].starts_with("open_external mailto:rig-reports@pellix.example?"));
  EXPECT_EQ(st.actions.calls[1], "open_external " + text(done, "report_path"));
  EXPECT_TRUE(text(done, "report_path").ends_with(".txt"));
  std::filesystem::remove_all(dir);
}

TEST(CatProfile, NamesEachFunctionThatDidNotAnswerAsDeclared) {
  Station st;
  // A radio keyed by its VOX has no CAT port to profile.
  st.ask("sim_set", Value{{"rig", "ridgeline-r20.ini"}});
  EXPECT_FALSE(flag(st.status(StationTest::cat_profile), "ready"));
  EXPECT_FALSE(flag(st.pressed(StationTest::cat_profile_start, Value::object()), "ok"));

  // A radio that can be profiled but does not answer, so the run finishes with a report saying
  // that CAT is silent.
  st.ask("sim_set", Value{{"rig", "Mystery 9000"}});
  // The result is not needed: the call brings the link up to date on the new radio before the
  // start is tried.
  st.status(StationTest::cat_profile);
  ASSERT_TRUE(flag(st.pressed(StationTest::cat_profile_start, Value{{"key_test", true}}), "ok"));
  st.run_ms(5000);
  Value silent = st.status(StationTest::cat_profile);
  ASSERT_TRUE(flag(silent, "has_report"));
  EXPECT_TRUE(flag(silent, "cat_silent"));
  // The problems are plain strings, not objects, so the array is taken as it is.
  auto problems = field(silent, "problems");
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_NE(problems[0].get<std::string>().find("read the frequency"), std::string::npos);
  EXPECT_NE(text(silent, "txflag_text"), "");
  // A station with no data folder keeps its report in memory: not on this computer.
  EXPECT_FALSE(flag(silent, "report_here"));
  EXPECT_FALSE(flag(st.test(StationTest::cat_profile_open, "report"), "ok"));

  ASSERT_TRUE(flag(st.pressed(StationTest::cat_profile_start, Value::object()), "ok"));
  // Cancelled before the clock moves, so this run leaves no report of its own, and the earlier one
  // must not be lost.
  ASSERT_TRUE(flag(st.test(StationTest::cat_profile_cancel), "ok"));
  Value cancelled = st.status(StationTest::cat_profile);
  EXPECT_FALSE(flag(cancelled, "running"));
  EXPECT_TRUE(flag(cancelled, "has_report"));  // the one from before
  // With no radio at all, the profile is neither ready nor willing to start, even from a press.
  st.ask("sim_set", Value{{"rig", ""}});
  EXPECT_FALSE(flag(st.status(StationTest::cat_profile), "ready"));
  EXPECT_FALSE(flag(st.pressed(StationTest::cat_profile_start, Value::object()), "ok"));
}

}  // namespace
}  // namespace pellix::station
