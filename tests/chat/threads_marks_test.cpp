// Marks of our lines and of late heard lines, and what a line allows.
#include <gtest/gtest.h>

#include "threads.h"

namespace threads = pellix::chat::threads;
using threads::Line;

static std::string clock_words(int64_t ms) { return "T" + std::to_string(ms); }
static const threads::Clock CLOCK = clock_words;

static Line ours(const char* link, const char* mark_or_state, int64_t tries = 0) {
  Line l;
  l.link = link;
  l.mine = true;
  l.id = 5;
  l.to = "W1AW";
  l.text = "hello";
  l.tries = tries;
  if (l.link == "air")
    l.mark = mark_or_state;
  else
    l.state = mark_or_state;
  return l;
}

TEST(Mark, OnAirLadder) {
  struct Case {
    Line line;
    const char* label;
    const char* tone;
    const char* tip_start;
  } cases[] = {
      {ours("air", "queued"), "waiting", "muted", "Waiting its turn to go out."},
      {ours("air", "acked"), "delivered", "ok", "Delivered: the station you addressed"},
      {ours("air", "retry", 1), "trying again 1", "warn", "Not acknowledged yet: tried once."},
      {ours("air", "retry", 3), "trying again 3", "warn", "Not acknowledged yet: tried 3 times."},
      {ours("air", "retry", 150), "trying again 99", "warn",
       "Not acknowledged yet: tried 150 times."},
      {ours("air", "failed"), "not sent", "alert", "Not sent: the station could not send"},
      {ours("air", "handed_on"), "with a relay", "link", "With another station"},
  };
  for (const Case& c : cases) {
    auto m = threads::mark(c.line);
    ASSERT_TRUE(m) << c.label;
    EXPECT_EQ(m->label, c.label);
    EXPECT_EQ(tone_name(m->tone), c.tone) << c.label;
    EXPECT_EQ(m->tip.rfind(c.tip_start, 0), 0u) << m->tip;
  }
}

TEST(Mark, HandedOnSaysWhoHoldsIt) {
  Line l = ours("air", "handed_on");
  l.state = "deposited";
  EXPECT_EQ(threads::mark(l)->label, "with mail server");
  EXPECT_EQ(tone_name(threads::mark(l)->tone), "link");
  l.state = "transferred";
  EXPECT_EQ(threads::mark(l)->label, "with a gateway");
  l.state = "pending";
  EXPECT_EQ(threads::mark(l)->label, "with a relay");
}

TEST(Mark, MeshCoreStates) {
  struct Case {
    Line line;
    std::optional<std::string> label, tip;
  } cases[] = {
      {ours("mc", "sending", 1), "on air", "On the air now, through the MeshCore radio."},
      {ours("mc", "sending", 2), "trying again 2", "Not confirmed yet: tried 2 times."},
      {ours("mc", "awaiting_ack", 3), "trying again 3", "Not confirmed yet: tried 3 times."},
      {ours("mc", "awaiting_ack", 1), "waiting for answer", {}},
      {ours("mc", "failed"), "not sent", "Not sent: the radio could not send it."},
      {ours("mc", "lost"), {}, {}},
  };
  for (const Case& c : cases) {
    auto m = threads::mark(c.line);
    EXPECT_EQ(m.has_value(), c.label.has_value());
    if (!m) continue;
    EXPECT_EQ(m->label, *c.label);
    if (c.tip) {
      EXPECT_EQ(m->tip, *c.tip);
    }
  }
  Line failed = ours("mc", "failed");
  failed.error = "no route";
  EXPECT_EQ(threads::mark(failed)->tip, "Not sent: no route");
  EXPECT_EQ(tone_name(threads::mark(failed)->tone), "alert");
}

TEST(Mark, NoneForOtherLinksAndUnknownMarks) {
  for (const char* link : {"inet", "seat"}) {
    Line l = ours(link, "sent");
    EXPECT_FALSE(threads::mark(l, 0, CLOCK)) << link;
    EXPECT_FALSE(threads::working(l));
    EXPECT_FALSE(threads::undelivered(l));
    EXPECT_FALSE(threads::resendable(l));
  }
  Line odd = ours("air", "vanished");
  EXPECT_FALSE(threads::mark(odd, 0, CLOCK));
  EXPECT_FALSE(threads::line_words(&odd, 0, CLOCK, std::nullopt, true));
  Line absent = ours("air", "queued");
  absent.mark.reset();
  EXPECT_FALSE(threads::mark(absent));
}

TEST(TriesWords, InWords) {
  EXPECT_EQ(threads::tries_words("tried %d %s.", 1), "tried once.");
  EXPECT_EQ(threads::tries_words("tried %d %s.", 0), "tried 0 times.");
  EXPECT_EQ(threads::tries_words("tried %d %s.", 12), "tried 12 times.");
  EXPECT_EQ(threads::tries_words("Nothing to fill %s", 3), "Nothing to fill %s");
}

// A set-aside line to W1AW with its deadline at 100000.
static Line set_aside(const char* why = nullptr, const char* who = nullptr) {
  Line l = ours("air", "relay_wait");
  l.kept_until_ms = 100000;
  if (why) l.wait_why = why;
  if (who) l.wait_for = who;
  return l;
}

TEST(SetAsideMark, NamesOnlyTheStationsReason) {
  struct Case {
    Line line;
    std::optional<double> now;
    const char* label;
    const char* tone;
    const char* tip;
  } cases[] = {
      {set_aside("addressee"), std::nullopt, "waiting for W1AW", "warn",
       "Waiting for W1AW: set aside until W1AW is heard; then it goes straight to W1AW."},
      {set_aside("addressee", "W1AW-2"), std::nullopt, "waiting for W1AW-2", "warn",
       "Waiting for W1AW-2: set aside until W1AW-2 is heard; then it goes straight to W1AW-2."},
      {set_aside("relay"), 5000, "waiting for a relay", "warn",
       "Waiting for a relay: the station asks other stations to carry it to W1AW, again after "
       "a wait. Kept until T100000; given up if no station has carried it by then."},
      {set_aside("relay_report", "K1ABC"), 5000, "with K1ABC", "link",
       "With relay K1ABC: K1ABC took it to carry to W1AW; the station waits for its report "
       "that W1AW has it. Kept until T100000; given up if K1ABC has not reported it delivered "
       "by then."},
      {set_aside("relay_report"), std::nullopt, "with a relay", "link",
       "With relay a relay: a relay took it to carry to W1AW; the station waits for its report "
       "that W1AW has it."},
      {set_aside(), 5000, "waiting", "warn",
       "Set aside: the station asks again after a wait. Kept until T100000; given up if W1AW "
       "is not heard by then."},
      {set_aside(), std::nullopt, "waiting", "warn",
       "Set aside: the station asks again after a wait and keeps the message until it "
       "expires."},
  };
  for (const Case& c : cases) {
    auto m = threads::mark(c.line, c.now, CLOCK);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->label, c.label);
    EXPECT_EQ(tone_name(m->tone), c.tone) << c.label;
    EXPECT_EQ(m->tip, c.tip) << c.label;
  }
}

TEST(SetAsideMark, StationNoteEndsInOneFullStop) {
  Line l = set_aside("addressee");
  l.note = "Waits for the band to open.";
  EXPECT_EQ(threads::mark(l)->tip, "Waiting for W1AW: Waits for the band to open.");
  l.note = "Waits";
  EXPECT_EQ(threads::mark(l)->tip, "Waiting for W1AW: Waits.");
}

TEST(KeptNote, OnlyForAFutureDeadlineToOneStation) {
  Line l = set_aside();
  EXPECT_EQ(threads::kept_note(l, 99999, CLOCK),
            "Kept until T100000; given up if W1AW is not heard by then.");
  EXPECT_FALSE(threads::kept_note(l, 100000, CLOCK));
  EXPECT_FALSE(threads::kept_note(l, std::nullopt, CLOCK));
  EXPECT_FALSE(threads::kept_note(l, 5000, {}));
  l.to = "0CQCQCQ";
  EXPECT_FALSE(threads::kept_note(l, 5000, CLOCK));
  EXPECT_EQ(threads::mark(l, 5000, CLOCK)->tip.find("Kept until"), std::string::npos);
  // a deadline the clock cannot show
  Line far = set_aside();
  far.kept_until_ms = 1e300;
  EXPECT_EQ(threads::kept_note(far, 5000, CLOCK),
            "Kept until --:--; given up if W1AW is not heard by then.");
}

TEST(KeptRecheck, TenReadsPerDeadline) {
  Line l = set_aside();
  const double D = 100000;
  std::optional<threads::Recheck> asked;
  EXPECT_FALSE(threads::kept_recheck(l, D + 5000, asked));
  double now = D + 5001;
  asked = threads::kept_recheck(l, now, asked);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->n, 1);
  EXPECT_EQ(asked->at, D);
  EXPECT_FALSE(threads::kept_recheck(l, now + 29999, asked));
  for (int n = 2; n <= 10; ++n) {
    now += 30000;
    auto again = threads::kept_recheck(l, now, asked);
    ASSERT_TRUE(again) << n;
    EXPECT_EQ(again->n, n);
    asked = again;
  }
  EXPECT_FALSE(threads::kept_recheck(l, now + 1e6, asked));
  // the station names a new deadline: the count starts again
  l.kept_station_ms = 200000;
  auto fresh = threads::kept_recheck(l, now + 1e6, asked);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->n, 1);
  EXPECT_EQ(fresh->at, 200000);
  // only our set-aside lines
  l.mark = "retry";
  EXPECT_FALSE(threads::kept_recheck(l, now + 1e6, std::nullopt));
}

TEST(LateMark, ThirtySecondsOrMore) {
  Line l;
  l.link = "air";
  l.written_ms = 1000;
  l.arrived_ms = 1000 + 29999;
  EXPECT_FALSE(threads::late_mark(l, CLOCK));
  l.arrived_ms = 1000 + 30000;
  auto m = threads::late_mark(l, CLOCK);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->label, "arrived T31000");
  EXPECT_EQ(tone_name(m->tone), "muted");
  EXPECT_EQ(m->tip, "written T1000 \xc2\xb7 arrived T31000");
  EXPECT_EQ(threads::mark(l, std::nullopt, CLOCK)->label, "arrived T31000");
  EXPECT_FALSE(threads::late_mark(l, {}));
  l.mine = true;
  EXPECT_FALSE(threads::late_mark(l, CLOCK));
}

TEST(LineClasses, ByMarkAndState) {
  struct Case {
    Line line;
    bool working, undelivered, resendable, mailable, expired;
  } cases[] = {
      {ours("air", "queued"), true, false, false, false, false},
      {ours("air", "relay_wait"), true, false, false, false, false},
      {ours("air", "gave_up"), false, true, true, true, true},
      {ours("air", "failed"), false, true, true, true, false},
      {ours("air", "interrupted"), false, true, true, true, false},
      // stopped by the operator: may go again, wants no attention
      {ours("air", "aborted"), false, false, true, true, false},
      {ours("air", "acked"), false, false, false, false, false},
      {ours("mc", "waiting_link"), true, false, false, false, false},
      {ours("mc", "failed"), false, true, false, false, false},
  };
  for (const Case& c : cases) {
    std::string what = c.line.link + "/" + c.line.mark.value_or(c.line.state.value_or(""));
    EXPECT_EQ(threads::working(c.line), c.working) << what;
    EXPECT_EQ(threads::undelivered(c.line), c.undelivered) << what;
    EXPECT_EQ(threads::resendable(c.line), c.resendable) << what;
    EXPECT_EQ(threads::mailable(c.line), c.mailable) << what;
    EXPECT_EQ(threads::expired(c.line), c.expired) << what;
    Line heard = c.line;
    heard.mine = false;
    EXPECT_FALSE(threads::working(heard) || threads::undelivered(heard) ||
                 threads::resendable(heard))
        << what;
  }
  Line to_all = ours("air", "gave_up");
  to_all.to = "0CQCQCQ";
  EXPECT_TRUE(threads::resendable(to_all));
  EXPECT_FALSE(threads::mailable(to_all));
  EXPECT_FALSE(threads::expired(to_all));
  to_all.text = "";
  EXPECT_FALSE(threads::resendable(to_all));
}

TEST(LineClasses, StoppableNeedsBothIds) {
  Line l = ours("air", "retry");
  EXPECT_FALSE(threads::stoppable(l));
  l.outbox_id = 7;
  EXPECT_TRUE(threads::stoppable(l));
  l.id = 0;
  EXPECT_FALSE(threads::stoppable(l));
}

TEST(LineWords, UnderTheLog) {
  Line stop = ours("air", "retry", 2);
  stop.outbox_id = 7;
  EXPECT_EQ(*threads::line_words(&stop, 0, CLOCK, std::nullopt, true),
            threads::mark(stop)->tip + " Its menu has Stop sending.");
  EXPECT_EQ(*threads::line_words(&stop, 0, CLOCK, std::nullopt, false), threads::mark(stop)->tip);

  Line gave_up = ours("air", "gave_up");
  EXPECT_EQ(*threads::line_words(&gave_up, 0, CLOCK, std::nullopt, true),
            "Gave up: nobody answered in time. It may still have arrived. Its menu has Send "
            "again and Send as mail.");
  gave_up.to = "0ARES";
  EXPECT_EQ(*threads::line_words(&gave_up, 0, CLOCK, std::nullopt, true),
            "Gave up: nobody answered in time. It may still have arrived. Its menu has Send "
            "again.");

  Line late;
  late.link = "air";
  late.written_ms = 0.5;
  late.arrived_ms = 40000;
  EXPECT_EQ(*threads::line_words(&late, 0, CLOCK, "heard once", true),
            "written T0 \xc2\xb7 arrived T40000. heard once");
  EXPECT_EQ(*threads::line_words(&late, 0, CLOCK, std::nullopt, true),
            "written T0 \xc2\xb7 arrived T40000.");
  late.arrived_ms = 1000;
  EXPECT_EQ(threads::line_words(&late, 0, CLOCK, "heard once", true), "heard once");
  EXPECT_FALSE(threads::line_words(&late, 0, CLOCK, std::nullopt, true));
  EXPECT_FALSE(threads::line_words(nullptr, 0, CLOCK, "x", true));
}
