/*
 * Checks how a station's raw answers become the text, tones and row lists of a diagnostics
 * display. Each test stands alone: it passes hand-written or parsed Value objects to functions in
 * pellix::diagnostics::rows and compares exact strings, so a change of wording fails here. Several
 * groups follow a chain: health feeds health_text, counters feeds counters_text, candidates and
 * routes feed relay_text, and history or live lines go through filter and trim to log_text. Times
 * are passed in as arguments, which keeps the expected ages and offsets fixed. The last test sends
 * generated, badly shaped answers through these same chains.
 */
#include "rows.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../support/malformed.h"
#include "pellix/util.h"

using namespace pellix::diagnostics::rows;
using pellix::Value;

// Indexes count from 1 and follow the order of tab_labels: "log" gives 4 and "Log" is the fourth
// label. Moving a label therefore means moving its key too. The keys are not the labels: "health"
// selects "Audio and radio". An unknown or empty key gives a result that tests false.
TEST(RowsTabs, KeysAndLabels) {
  EXPECT_EQ(tab_labels(), (std::vector<std::string>{"Audio and radio", "Radio self test",
                                                    "CAT profile", "Log", "Counters", "Relay"}));
  EXPECT_EQ(tab_index("health"), 1);
  EXPECT_EQ(tab_index("log"), 4);
  EXPECT_EQ(tab_index("relay"), 6);
  EXPECT_FALSE(tab_index("map"));
  EXPECT_FALSE(tab_index(""));
  EXPECT_EQ(show_labels(), (std::vector<std::string>{"Everything", "Information and above",
                                                     "Warnings and errors"}));
}

// The first argument is the answer, the second the error text. With neither, the view is still
// "asking"; an error without an answer gives "failed" and is kept in why.
TEST(RowsHealth, States) {
  EXPECT_EQ(health(std::nullopt, std::nullopt).state, "asking");
  HealthView failed = health(std::nullopt, "timed out");
  EXPECT_EQ(failed.state, "failed");
  EXPECT_EQ(failed.why, "timed out");

  Value verdicts = Value::parse(R"([{"id": "clip", "severity": "warning", "hint": "Lower it."}])");
  // The verdict here is well formed, yet watching being false wins: its row is dropped and the
  // state is not "found".
  HealthView off = health(Value{{"watching", false}, {"verdicts", verdicts}}, std::nullopt);
  EXPECT_EQ(off.state, "not_watched");
  EXPECT_TRUE(off.rows.empty());
  // An answer that is not an object, or that lacks watching, counts as not watched, so missing
  // data is not reported as "clear".
  EXPECT_EQ(health(Value("yes"), std::nullopt).state, "not_watched");
  EXPECT_EQ(health(Value::object(), std::nullopt).state, "not_watched");

  // An empty id, a missing id and a bare number are all dropped. Three entries leave no rows, and
  // the state follows the rows that remain, so it is "clear".
  Value empty_ids = Value::parse(R"([{"id": "", "hint": "x"}, {"hint": "y"}, 7])");
  EXPECT_EQ(health(Value{{"watching", true}, {"verdicts", empty_ids}}, std::nullopt).state,
            "clear");
  EXPECT_EQ(health(Value{{"watching", true}}, std::nullopt).state, "clear");
}

TEST(RowsHealth, Rows) {
  // Four verdicts give three rows. The one with the empty id is dropped, so rows[2] is "late".
  // That entry has no severity or hint, and its counts arrive as text.
  Value answer = Value::parse(R"({"watching": true, "verdicts": [
    {"id": "clip", "severity": "warning", "hint": "Lower the level.", "held": 3, "of": 5},
    {"id": "hum", "severity": "notice", "hint": "Check the ground.", "held": 1, "of": 1},
    {"id": "", "severity": "warning"},
    {"id": "late", "held": "2", "of": "4"}
  ]})");
  HealthView v = health(answer, std::nullopt);
  EXPECT_EQ(v.state, "found");
  // ASSERT ends the test here on a wrong count; the lines below index rows and would otherwise
  // read past the end.
  ASSERT_EQ(v.rows.size(), 3u);
  EXPECT_EQ(v.rows[0].kind, "Warning");
  EXPECT_EQ(tone_name(v.rows[0].tone), "warn");
  EXPECT_EQ(v.rows[0].seen, "seen in 3 of the last 5 checks");
  EXPECT_EQ(v.rows[0].hint, "Lower the level.");
  EXPECT_EQ(v.rows[1].kind, "Notice");
  EXPECT_EQ(tone_name(v.rows[1].tone), "muted");
  // One check held out of one gives no "seen in" text, and health_text then leaves out the
  // parentheses as well.
  EXPECT_EQ(v.rows[1].seen, "");
  EXPECT_EQ(v.rows[2].seen, "seen in 2 of the last 4 checks");
  EXPECT_EQ(v.rows[2].hint, "");

  // A verdict without a severity reads as "Notice". A missing hint still leaves the colon and the
  // space after it, and the last row has no line break.
  EXPECT_EQ(health_text(v),
            "Audio and radio\n"
            "Warning (seen in 3 of the last 5 checks): Lower the level.\n"
            "Notice: Check the ground.\n"
            "Notice (seen in 2 of the last 4 checks): ");
}

// Views are built by hand, so the text for each state is checked apart from health. The braces
// fill state, why and rows in that order, so reordering those fields breaks this table.
TEST(RowsHealth, Text) {
  struct Row {
    HealthView view;
    const char* text;
  } rows[] = {
      {{"asking", "", {}}, "Audio and radio\nAsking the station..."},
      {{"failed", "busy", {}}, "Audio and radio\nThe station did not answer: busy"},
      {{"not_watched", "", {}}, "Audio and radio\nNot watched in this build (simulated air)."},
      {{"clear", "", {}},
       "Audio and radio\nNo problems found with this station's audio or radio control."},
  };
  for (const Row& r : rows) EXPECT_EQ(health_text(r.view), r.text) << r.view.state;
}

// When idle, the test is manual if the operator wants it or if can_read_meter is not true. Once it
// is running or awaiting, variant decides and the wish is ignored: a running "auto" test with want
// set still gives false.
TEST(RowsSelfTest, Manual) {
  struct Row {
    Value st;
    bool want, manual;
  } rows[] = {
      {{{"can_read_meter", true}}, false, false},
      {{{"can_read_meter", true}}, true, true},
      {Value::object(), false, true},  // Pellix cannot read the meter
      {{{"running", true}, {"variant", "manual"}, {"can_read_meter", true}}, false, true},
      {{{"running", true}, {"variant", "auto"}}, true, false},
      {{{"awaiting", true}, {"variant", "manual"}, {"can_read_meter", true}}, false, true},
  };
  for (const Row& r : rows) EXPECT_EQ(self_test_manual(r.st, r.want), r.manual) << r.st.dump();
}

TEST(RowsSelfTest, WarningAndExplanation) {
  const std::string head30 =
      "Transmits at the radio's lowest power for about 30 seconds: use a dummy load or an antenna "
      "on a clear frequency.";
  const std::string head10 =
      "Transmits at the radio's lowest power for about 10 seconds: use a dummy load or an antenna "
      "on a clear frequency.";
  // Here the third argument is true but the second is false, and the text still says the rig file
  // does not let Pellix set the power.
  EXPECT_EQ(self_test_warning(true, false, true),
            head30 +
                " Set the radio to its lowest power first: this rig file does not let Pellix set "
                "it.");
  // This case and the next differ in the third argument alone: false asks the operator to lower
  // the power, true says Pellix lowers it and puts it back.
  EXPECT_EQ(self_test_warning(false, true, false),
            head10 +
                " Set the radio to its lowest power first: Pellix checks it and stops if it is "
                "higher. Pellix changes no setting on the radio.");
  EXPECT_EQ(self_test_warning(false, true, true),
            head10 +
                " Pellix turns the radio's power to its lowest setting for the test and puts it "
                "back after.");
  // True gives the text for an operator who reads the meter by eye and types the values in; false
  // the one where the station reads the meter itself.
  EXPECT_EQ(self_test_explain(true),
            "The station identifies, then plays each tone for 1.5 seconds with a pause after it. "
            "Watch the radio's ALC meter (or its power meter) and note the reading for each tone; "
            "you type them in afterwards.");
  EXPECT_EQ(self_test_explain(false),
            "The station identifies, then plays each tone for one second and reads the radio's "
            "power meter (and its ALC meter) four times a tone. A tone that reads less than half "
            "of the 1000 Hz tone is too attenuated.");
}

TEST(RowsSelfTest, Tones) {
  // The bar is full at a live value of 0.5: 0.25 / 0.5 gives 0.5, while 0.7 / 0.5 is 1.4 and is
  // cut to 1. Negative values and NaN give 0, so the fill stays within 0 to 1.
  struct Bar {
    double live, fill;
  } bars[] = {{0.25, 0.5}, {0.7, 1}, {-1, 0}, {0, 0}, {0.5, 1}, {std::nan(""), 0}};
  for (const Bar& b : bars) EXPECT_DOUBLE_EQ(tone_bar(b.live), b.fill) << b.live;

  // With the second argument true, the tone's own judged and pass fields choose the mark, and a
  // missing pass counts as "too low". With it false, a mark needs a live value that reads as a
  // number: "0.3" as text will do, "high" gives no mark despite 4 reads. A count of 2.9 is cut to
  // 2, not rounded to 3.
  struct MarkRow {
    Value tone;
    bool judged;
    std::optional<std::string> text, tone_name;
  } marks[] = {
      {{{"judged", false}}, true, "not read", "muted"},
      {{{"judged", true}, {"pass", true}}, true, "pass", "ok"},
      {{{"judged", true}}, true, "too low", "alert"},
      {Value::object(), false, std::nullopt, std::nullopt},
      {{{"live", 0.3}, {"reads", 1}}, false, "1 read", "muted"},
      {{{"live", 0.3}, {"reads", 2.9}}, false, "2 reads", "muted"},
      {{{"live", "0.3"}}, false, "0 reads", "muted"},
      {{{"live", "high"}, {"reads", 4}}, false, std::nullopt, std::nullopt},
  };
  for (const MarkRow& m : marks) {
    SCOPED_TRACE(m.tone.dump());
    auto got = tone_mark(m.tone, m.judged);
    // Both sides must agree on whether there is a mark before *m.text is read below. A mismatch
    // ends the whole test, so later rows do not run.
    ASSERT_EQ(got.has_value(), m.text.has_value());
    if (got) {
      EXPECT_EQ(got->text, *m.text);
      EXPECT_EQ(tone_name(got->tone), *m.tone_name);
    }
  }
}

TEST(RowsSelfTest, EndLines) {
  // Folds tone, role and text into one string per line, so a single list comparison checks all
  // three and the order of the lines.
  auto texts = [](const Value& st) {
    std::vector<std::string> out;
    for (const EndLine& l : self_test_end_lines(st))
      out.push_back(std::string(tone_name(l.tone)) + "|" + l.role + "|" + l.text);
    return out;
  };
  using L = std::vector<std::string>;
  const std::string restore =
      "alert|body|The radio may not have taken its power setting back: check its power before you "
      "transmit.";
  Value done = {{"have_result", true},
                {"ended", "done"},
                {"verdict", "supported"},
                {"result_text", "Passes the full passband."},
                {"result_phone_note", "Phone volume was low."},
                {"meter", "po"}};
  EXPECT_EQ(texts(done), (L{"ok|body|Passes the full passband.", "alert|body|Phone volume was low.",
                            "muted|caption|Judged on the power meter: it reads what goes out."}));
  // The result text stays the same, but the verdict turns its tone from ok to alert. Erasing the
  // phone note removes its line, and "alc" swaps the caption.
  Value failed = done;
  failed["verdict"] = "unsupported";
  failed["meter"] = "alc";
  failed.erase("result_phone_note");
  EXPECT_EQ(texts(failed),
            (L{"alert|body|Passes the full passband.",
               "muted|caption|Judged on the ALC meter: the power meter did not move on the 1000 "
               "Hz tone."}));

  // While a test is awaiting or running, no end line appears, even though the earlier result is
  // still in the answer. The running case shows that this also holds back the restore warning.
  Value waiting = done;
  waiting["awaiting"] = true;
  EXPECT_EQ(texts(waiting), L{});
  Value running = done;
  running["running"] = true;
  running["restore_failed"] = true;
  EXPECT_EQ(texts(running), L{});

  Value cancelled = {{"ended", "cancelled"}, {"end_text", "Cancelled by the operator."}};
  EXPECT_EQ(texts(cancelled), L{"alert|body|Cancelled by the operator."});
  // An ended value of "none" suppresses end_text, unlike "cancelled" above.
  Value none = {{"ended", "none"}, {"end_text", "Never ran."}};
  EXPECT_EQ(texts(none), L{});

  // A result kept while ended is "none" shows result_line as a muted caption, not as a fresh
  // verdict. The restore warning comes last, and the check below shows it needs no other field.
  Value kept = {{"have_result", true},
                {"ended", "none"},
                {"result_line", "Last test: passes."},
                {"restore_failed", true}};
  EXPECT_EQ(texts(kept), (L{"muted|caption|Last test: passes.", restore}));
  EXPECT_EQ(texts(Value{{"restore_failed", true}}), L{restore});
}

TEST(RowsSelfTest, Readings) {
  using L = std::vector<std::string>;
  // The list is made exactly as long as the count: missing entries become empty strings, extra
  // ones are cut, and a negative count gives an empty list. A blank in the middle keeps its place,
  // so readings stay matched to their tones.
  EXPECT_EQ(readings({"0.5", "", "0.7"}, 4), (L{"0.5", "", "0.7", ""}));
  EXPECT_EQ(readings({"1", "2", "3"}, 2), (L{"1", "2"}));
  EXPECT_EQ(readings({}, 0), L{});
  EXPECT_EQ(readings({"1"}, -3), L{});
  EXPECT_EQ(readings({"4,5", " 7 "}, 2), (L{"4.5", "7"}));

  // One comma or one point may serve as the decimal mark, at either end too, so ",5" is 0.5. Two
  // marks are refused, which is why "1,234.5" is not taken as a thousand. Signs, exponents, inner
  // spaces and a lone mark give no value.
  struct Case {
    const char* typed;
    std::optional<double> value;
  } cases[] = {{"4,5", 4.5},  {"4.5", 4.5},  {" 12 ", 12},    {",5", 0.5}, {"3,", 3},
               {"4.5.6", {}}, {"4,5,6", {}}, {"1,234.5", {}}, {"-1", {}},  {"1e3", {}},
               {"x7", {}},    {",", {}},     {"4 5", {}}};
  for (const Case& c : cases) EXPECT_EQ(reading_value(c.typed), c.value) << c.typed;
  // Typed text and frequencies are paired by position, so the bad entry at index 1 is reported as
  // 300 Hz. Blank entries are not errors.
  EXPECT_EQ(readings_note({"", "4.5.6"}, {1000, 300}),
            "The reading for 300 Hz, \"4.5.6\", is not one number: type it like 4.5 or 4,5.");
  EXPECT_EQ(readings_note({"4,5", ""}, {1000, 300}), "");
}

// The name comes from radio_name, or from rig_file when that is empty or missing. What follows
// depends on the CAT fields: a baud rate, as number or text, a note that no speed was answered,
// the port, or nothing.
TEST(RowsCatProfile, RadioLine) {
  EXPECT_EQ(cat_radio_line({{"radio_name", "IC-7300"}, {"cat_baud", 19200}}),
            "IC-7300, CAT at 19200 baud");
  EXPECT_EQ(cat_radio_line({{"radio_name", ""}, {"rig_file", "ft991.ini"}, {"cat_silent", true}}),
            "ft991.ini: CAT answered at no line speed");
  EXPECT_EQ(cat_radio_line({{"rig_file", "x.ini"}, {"cat_baud", "4800"}}),
            "x.ini, CAT at 4800 baud");
  // A radio with no serial line: its port as the station says it, never "0 baud".
  EXPECT_EQ(cat_radio_line({{"radio_name", "Hamlib Dummy"},
                            {"cat_baud", 0},
                            {"cat_port", "rigctld at 127.0.0.1:4532"}}),
            "Hamlib Dummy, rigctld at 127.0.0.1:4532");
  EXPECT_EQ(cat_radio_line({{"radio_name", "Hamlib Dummy"}}), "Hamlib Dummy");
  // When the name and the port are the same text, it is printed once.
  EXPECT_EQ(cat_radio_line({{"radio_name", "rigctld at 127.0.0.1:4532"},
                            {"cat_port", "rigctld at 127.0.0.1:4532"}}),
            "rigctld at 127.0.0.1:4532");
}

TEST(RowsCounters, EmptyAnswerGivesEverySection) {
  // With no data each section still appears, with zeros or placeholders, so the layout does not
  // depend on what the station reports. One blank line separates sections and none ends the text.
  const char* expected =
      "STATUS\n"
      "MAC state: (none)\n"
      "Convergence phase: (none)\n"
      "Operator present: no\n"
      "TX outstanding: no\n"
      "Send queue depth: 0\n"
      "Last SNR: 0.0 dB\n"
      "Frames received (PHY): 0\n"
      "Frames transmitted (PHY): 0\n"
      "\n"
      "DEFER (BUSY TIME REMAINING)\n"
      "Announce ch 0: 0 ms\n"
      "Announce ch 1: 0 ms\n"
      "Announce ch 2: 0 ms\n"
      "Bulk channel: 0 ms\n"
      "\n"
      "ANNOUNCE CHANNELS (UNREADABLE DETECTIONS, LAST MINUTE)\n"
      "Channels: (not reported by this station)\n"
      "\n"
      "STATIONS\n"
      "Total heard: 0\n"
      "With position: 0\n"
      "Emergency: 0\n"
      "\n"
      "MAC LAYER\n"
      "Frames tx: 0\n"
      "Frames rx: 0\n"
      "ACKs sent: 0\n"
      "ACKs received: 0\n"
      "\n"
      "RELAY\n"
      "Requests received: 0\n"
      "Volunteers sent: 0\n"
      "Accepts received: 0\n"
      "Frames relayed: 0\n"
      "Emergency relayed: 0\n"
      "\n"
      "EMERGENCY CHANNEL\n"
      "Frames decoded: 0\n"
      "Decode failures: 0";
  // An empty object, plain text and fields of the wrong type must all give this same output. The
  // numbers in ann_lanes are not lane objects, so the channels count as not reported.
  EXPECT_EQ(counters_text(counters(Value::object())), expected);
  EXPECT_EQ(counters_text(counters(Value("garbage"))), expected);
  EXPECT_EQ(counters_text(counters(Value{{"status", 5}, {"ann_lanes", {1, 2}}})), expected);
}

TEST(RowsCounters, Values) {
  // Mixes number forms on purpose: -4.26 shows as -4.3 dB, 12.6 rounds to 13, 40.4 to 40, and the
  // queue depth is text. ann1_busy_ms is left out and must show as 0 ms.
  Value d = Value::parse(R"({
    "status": {"mac_state": "idle", "operator_present": true, "tx_outstanding": true,
               "send_queue_depth": "3", "last_snr_db": -4.26, "frames_rx": 12.6,
               "nav": {"ann0_busy_ms": 120, "ann2_busy_ms": 40.4, "bulk_busy_ms": 900}},
    "ann_lanes": [{"lane_hz": 1500, "lane_fails": 2},
                  {"lane_hz": 2100.4, "lane_fails": 7, "lane_saturated": true}],
    "stations": {"total": 14, "with_position": 9},
    "relay": {"frames_relayed": 5}
  })");
  std::vector<std::string> got;
  // Rows are flattened to "label=value" without the headings; the checks below look for single
  // rows and do not test their order.
  for (const CounterRow& r : counters(d))
    if (!r.heading) got.push_back(r.label + "=" + r.value);
  auto has = [&](const std::string& s) {
    return std::find(got.begin(), got.end(), s) != got.end();
  };
  for (const char* s :
       {"MAC state=idle", "Operator present=yes", "TX outstanding=yes (awaiting reply)",
        "Send queue depth=3", "Last SNR=-4.3 dB", "Frames received (PHY)=13",
        "Announce ch 0=120 ms", "Announce ch 1=0 ms", "Announce ch 2=40 ms", "Bulk channel=900 ms",
        "1500 Hz=2", "2100 Hz=7  (occupied: not waited for before sending)", "Total heard=14",
        "With position=9", "Frames relayed=5"})
    EXPECT_TRUE(has(s)) << s;
  EXPECT_FALSE(has("Channels=(not reported by this station)"));
}

TEST(RowsRelay, AgoAndRows) {
  // ago_s takes seconds. Zero, negative and NaN times mean "never", and a time ahead of now gives
  // "just now" instead of a negative age.
  const double now = 1700000000;
  EXPECT_EQ(ago_s(0, now), "never");
  EXPECT_EQ(ago_s(-5, now), "never");
  EXPECT_EQ(ago_s(std::nan(""), now), "never");
  EXPECT_EQ(ago_s(now - 300, now), "5 minutes ago");
  EXPECT_EQ(ago_s(now + 300, now), "just now");

  // 1699999700 is 300 seconds before now, hence "5 minutes ago". The stray string is skipped, an
  // empty grid becomes "-", and a positive SNR carries a plus sign.
  Value cands = Value::parse(R"({"candidates": [
    {"callsign": "K1ABC", "grid": "FN42", "last_snr_db": 3, "last_heard": 1699999700},
    {"callsign": "W2XYZ", "grid": "", "last_snr_db": -12.34, "last_heard": 0},
    "stray"
  ]})");
  auto c = candidates(cands, now);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], (SheetRow{"K1ABC", "FN42", "+3.0 dB", "5 minutes ago"}));
  EXPECT_EQ(c[1], (SheetRow{"W2XYZ", "-", "-12.3 dB", "never"}));

  // last_used_ms is in milliseconds, unlike last_heard. 1699996400000 / 1000 is 3600 seconds
  // before now, so the row says "an hour ago".
  Value rts = Value::parse(R"({"routes": [
    {"dest": "K1ABC", "via": "N3Q", "uses": 4, "last_used_ms": 1699996400000}
  ]})");
  auto r = routes(rts, now);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], (SheetRow{"K1ABC", "N3Q", "4", "an hour ago"}));

  EXPECT_EQ(relay_text(c, r),
            "RELAY CANDIDATES\n"
            "K1ABC  FN42  +3.0 dB  5 minutes ago\n"
            "W2XYZ  -  -12.3 dB  never\n"
            "\n"
            "LEARNED ROUTES\n"
            "K1ABC via N3Q  x4  last an hour ago");
  EXPECT_EQ(relay_text({}, {}), "RELAY CANDIDATES\nNone\n\nLEARNED ROUTES\nNone");
  EXPECT_TRUE(candidates(Value::object(), now).empty());
  EXPECT_TRUE(routes(Value{{"routes", "none"}}, now).empty());
}

TEST(RowsLog, Levels) {
  // Letter case does not matter, "Warning" equals "warn", and an unknown or empty level falls back
  // to INFO with rank 2. The label is the standard form, not the text received.
  struct Row {
    const char* level;
    int rank;
    const char* label;
    const char* tone;
  } rows[] = {
      {"debug", 1, "DEBUG", "muted"},  {"info", 2, "INFO", "normal"},
      {"warn", 3, "WARN", "warn"},     {"Warning", 3, "WARN", "warn"},
      {"ERROR", 4, "ERROR", "alert"},  {"fatal", 5, "FATAL", "alert"},
      {"notice", 2, "INFO", "normal"}, {"", 2, "INFO", "normal"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    EXPECT_EQ(level_rank(r.level), r.rank);
    LogLine l = line(7, 1000, r.level, "rig", "hello");
    EXPECT_EQ(l.rank, r.rank);
    EXPECT_EQ(l.mark.text, r.label);
    EXPECT_EQ(tone_name(l.mark.tone), r.tone);
    // Debug lines, rank 1, are the only dimmed ones.
    EXPECT_EQ(l.dim, r.rank == 1);
  }
  LogLine l = line(42, 5, "info", "", "text");
  // The key is "l" plus the sequence number, so lines need distinct numbers to have distinct keys.
  // An empty category leaves who unset.
  EXPECT_EQ(l.key, "l42");
  EXPECT_FALSE(l.who);
  EXPECT_EQ(line(1, 5, "info", "mac", "x").who, "mac");
}

TEST(RowsLog, HistoryOffsets) {
  // The offset maps station uptime to wall time: 1000000 - 5000 = 995000, so the line at 4000
  // lands on 999000. Numbering starts one above the 10 passed in, and the stray 3 uses up no
  // number, which leaves seq at 12.
  Value latest = Value::parse(R"({"latest_ms": 5000, "lines": [
    {"t_ms": 4000, "level": "warn", "cat": "rig", "message": "slow"},
    3,
    {"t_ms": 5000, "message": "last"}
  ]})");
  History h = history(latest, 1000000, 10);
  EXPECT_EQ(h.offset, 995000);
  EXPECT_EQ(h.seq, 12);
  ASSERT_EQ(h.lines.size(), 2u);
  EXPECT_EQ(h.lines[0].time_ms, 999000);
  EXPECT_EQ(h.lines[0].key, "l11");
  EXPECT_EQ(h.lines[0].rank, 3);
  EXPECT_EQ(h.lines[1].time_ms, 1000000);
  EXPECT_EQ(h.lines[1].key, "l12");

  // now_ms is preferred over latest_ms: 1000000 - 6000 = 994000. It may be text, but if it does
  // not read as a number, latest_ms is used again.
  Value both = {{"now_ms", 6000}, {"latest_ms", 5000}, {"lines", Value::array()}};
  EXPECT_EQ(history(both, 1000000, 0).offset, 994000);
  Value text_now = {{"now_ms", "6000"}, {"latest_ms", 5000}};
  EXPECT_EQ(history(text_now, 1000000, 0).offset, 994000);
  Value bad_now = {{"now_ms", "soon"}, {"latest_ms", 5000}};
  EXPECT_EQ(history(bad_now, 1000000, 0).offset, 995000);
  // With no usable answer nothing is subtracted, so the offset is the wall time itself and seq
  // comes back unchanged.
  History none = history(Value(), 1000000, 3);
  EXPECT_EQ(none.offset, 1000000);
  EXPECT_EQ(none.seq, 3);
  EXPECT_TRUE(none.lines.empty());
}

TEST(RowsLog, Live) {
  Value ev = {{"uptime_ms", 7000},
              {"time_ms", 1700000000123},
              {"level", "error"},
              {"cat", "audio"},
              {"message", "lost the device"}};
  LogLine before = live(ev, std::nullopt, 5);  // before any history: the event's own time
  EXPECT_EQ(before.time_ms, 1700000000123);
  EXPECT_EQ(before.key, "l5");
  EXPECT_EQ(before.who, "audio");
  // With an offset from history, the uptime is used: 7000 + 995000 = 1002000. That puts live lines
  // on the same time base as the history. Without uptime_ms the event's time_ms is used, and with
  // neither the time is 0. Unlike history, live uses the sequence number exactly as given.
  EXPECT_EQ(live(ev, 995000, 6).time_ms, 1002000);
  ev.erase("uptime_ms");
  EXPECT_EQ(live(ev, 995000, 6).time_ms, 1700000000123);
  EXPECT_EQ(live(Value(), 995000, 6).time_ms, 0);
}

TEST(RowsLog, Filter) {
  // "rig" occurs as a whole category, inside a message with other capitals, and inside the longer
  // category "rigctl", so one search covers all three.
  std::vector<LogLine> lines = {
      line(1, 0, "info", "rig", "tuned"),     line(2, 0, "warn", "audio", "Rig keyed late"),
      line(3, 0, "debug", "mac", "frame"),    line(4, 0, "error", "", "a.b failed"),
      line(5, 0, "info", "rigctl", "polled"),
  };
  auto keys = [](const std::vector<LogLine>& ls) {
    std::vector<std::string> out;
    for (const LogLine& l : ls) out.push_back(l.key);
    return out;
  };
  using L = std::vector<std::string>;
  EXPECT_EQ(keys(filter(lines, 1, "")), (L{"l1", "l2", "l3", "l4", "l5"}));
  EXPECT_EQ(keys(filter(lines, 2, "")), (L{"l1", "l2", "l4", "l5"}));
  // The search text is trimmed, ignores case and matches any part of the category or the message.
  // The rank is a lower limit and both tests must pass, so raising it to 3 leaves l2 alone.
  EXPECT_EQ(keys(filter(lines, 1, "  RIG ")), (L{"l1", "l2", "l5"}));
  EXPECT_EQ(keys(filter(lines, 3, "  RIG ")), (L{"l2"}));
  EXPECT_EQ(keys(filter(lines, 1, "a.b")), (L{"l4"}));  // plain characters, no pattern
  EXPECT_EQ(keys(filter(lines, 1, "a*")), L{});
}

TEST(RowsLog, Trim) {
  std::vector<LogLine> lines;
  for (int i = 1; i <= 600; ++i) lines.push_back(line(i, i, "info", "", "x"));
  // trim shortens the vector in place and returns that same vector. It drops from the front: 600 -
  // 512 = 88 lines go, so l89 is now the oldest. A limit above the current size changes nothing.
  std::vector<LogLine>& same = trim(lines, 512);
  EXPECT_EQ(&same, &lines);
  ASSERT_EQ(lines.size(), 512u);
  EXPECT_EQ(lines.front().key, "l89");
  EXPECT_EQ(lines.back().key, "l600");
  trim(lines, 600);
  EXPECT_EQ(lines.size(), 512u);
  trim(lines, 0);
  EXPECT_TRUE(lines.empty());
}

TEST(RowsLog, Text) {
  const int64_t t = 1700000000000;
  std::vector<LogLine> lines = {line(1, t, "warn", "rig", "slow"),
                                line(2, t + 1000, "info", "", "plain")};
  // The expected times come from the same clock helper, so no time of day is written into the
  // test. The second line has no category, and its gap must not be doubled.
  std::string clock0 = pellix::util::clock(t, true);
  std::string clock1 = pellix::util::clock(t + 1000, true);
  EXPECT_EQ(log_text(lines), clock0 + "  WARN  rig  slow\n" + clock1 + "  INFO  plain");
  EXPECT_EQ(log_text({}), "");
}

TEST(RowsRobust, MalformedAnswers) {
  // The first list holds field names that the answers above use, the second values that select
  // branches, such as "manual" or "alc". A new field or value belongs here too if malformed data
  // is to reach it.
  pellix::test::Malformed gen(
      777,
      {"watching",
       "verdicts",
       "id",
       "severity",
       "hint",
       "held",
       "of",
       "running",
       "awaiting",
       "variant",
       "can_read_meter",
       "live",
       "reads",
       "judged",
       "pass",
       "have_result",
       "ended",
       "verdict",
       "result_text",
       "result_phone_note",
       "meter",
       "end_text",
       "result_line",
       "restore_failed",
       "radio_name",
       "rig_file",
       "cat_silent",
       "cat_baud",
       "status",
       "nav",
       "mac_state",
       "convergence_phase",
       "last_snr_db",
       "ann0_busy_ms",
       "ann_lanes",
       "lane_hz",
       "lane_fails",
       "lane_saturated",
       "stations",
       "total",
       "relay",
       "candidates",
       "callsign",
       "grid",
       "last_heard",
       "routes",
       "dest",
       "via",
       "uses",
       "last_used_ms",
       "now_ms",
       "latest_ms",
       "lines",
       "t_ms",
       "level",
       "cat",
       "message",
       "uptime_ms",
       "time_ms"},
      {"warning", "manual", "done", "none", "po", "alc", "supported", "debug", "WARN", "error"});
  auto clean = [](const std::string& s) { EXPECT_FALSE(pellix::test::shows_garbage(s)) << s; };
  // Besides an ordinary time, these include NaN and 1e300, which no 64-bit integer can hold. The
  // age code must cope with them before any conversion to an integer.
  const double nows[] = {1.7e9, 0, -1, 1e300, std::nan("")};
  for (int i = 0; i < 1000; ++i) {
    Value a = gen.pick(6) == 0 ? gen.any() : gen.record();
    double now = nows[gen.pick(std::size(nows))];

    HealthView v = health(gen.pick(4) ? std::optional<Value>(a) : std::nullopt, std::nullopt);
    clean(health_text(v));
    // The result is ignored on purpose; this only shows that the call gets through odd input
    // without throwing.
    self_test_manual(a, gen.pick(2));
    if (auto m = tone_mark(a, gen.pick(2))) clean(m->text);
    for (const EndLine& l : self_test_end_lines(a)) clean(l.text);
    clean(cat_radio_line(a));
    clean(counters_text(counters(a)));
    clean(relay_text(candidates(a, now), routes(a, now)));

    History h = history(a, gen.pick(2) ? 1700000000000 : 0, i);
    // history may only count upwards from the number it is given, or keys could repeat.
    EXPECT_GE(h.seq, i);
    h.lines.push_back(live(a, gen.pick(2) ? std::optional<int64_t>(h.offset) : std::nullopt, 0));
    // Adding 1 turns the pick into a rank from 1 to 5, the range level_rank gives above.
    auto shown = filter(h.lines, gen.pick(5) + 1, gen.pick(2) ? "" : "a");
    EXPECT_LE(shown.size(), h.lines.size());
    // trim changes h.lines itself, so the size check below depends on this line having run.
    clean(log_text(trim(h.lines, 3)));
    EXPECT_LE(h.lines.size(), 3u);
  }
}
