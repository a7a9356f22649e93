// Updates at the simulated station: the view the link keeps, one row's update through its
// steps, the check, the scheduled check, the rig files' choices and a restart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <sqlite3.h>

#include "daemon_harness.h"
#include "pellix/station/sim.h"
#include "pellix/util.h"

namespace pellix::station {
namespace {

using testing::access;
using testing::RecordingActions;

// Runs a simulated station in the test's own process and drives it by hand: time moves when a test
// advances the ManualClock, and the station's work shows after a poll. Commands go out through
// ask, which holds the press mark for the length of one request, while link->update goes through
// without it. Tests then read the outcome back from the link's view with row, or from the
// list_rig_updates answer with rig. Passing the same directory and clock to a second Station plays
// a restart, and the first one must be destroyed before that.
struct Station {
  explicit Station(std::string dir = "", std::shared_ptr<ManualClock> c = nullptr)
      : clock(c ? c : std::make_shared<ManualClock>()) {
    SimOptions o;
    o.traffic = false;
    o.clock = clock;
    o.data_dir = std::move(dir);
    o.log = [](const std::string&) {};
    station = in_process(o);
    link = station->link_for(access("updates", {}, &press), actions);
    events = std::make_shared<int>(0);
    // The listener holds its own share of the counter and nothing of this struct, so an event that
    // arrives late still counts into live memory.
    auto counter = events;
    listener = link->on("updates", [counter](const Value&) { ++*counter; });
    station->poll();
  }
  // Sends one command as if the operator had pressed for it and returns its result. The callback
  // writes to locals of this function, so the answer has to come during the request or the poll
  // below. If none comes, the result stays null and the error reads "refused"; a command that
  // succeeds leaves the error empty.
  Value ask(const std::string& cmd, const Value& params = Value::object(),
            std::string* error = nullptr) {
    Value result;
    std::string err = "refused";
    press.set = true;
    link->request(cmd, params, [&](const Value& r, const std::string& e) {
      result = r;
      err = e;
    });
    // The mark is taken back at once, so a later request made directly on the link counts as
    // unpressed.
    press.set = false;
    station->poll();
    if (error) *error = err;
    return result;
  }
  // Goes in steps of one second with a poll after each, because one big jump would give the
  // station a single poll and stamp everything with the final time. Work that ends at 4.5 s is
  // noticed by the poll at 5 s.
  void run(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock->advance(1000);
      station->poll();
    }
  }
  // Searches a fresh view on each call, so a Value kept from an earlier call does not follow later
  // changes. An id that is not in the list gives null.
  Value row(const char* list, const std::string& id) {
    for (const Value& r : records(link->updates(), list))
      if (text(r, "id") == id) return r;
    return nullptr;
  }
  // Rig files are looked up in the answer to a command and not in the link's view, so each call
  // also polls the station once. The clock does not move.
  Value rig(const std::string& file) {
    for (const Value& r : records(ask("list_rig_updates"), "rigs"))
      if (text(r, "rig_file") == file) return r;
    return nullptr;
  }

  // Members are destroyed from the bottom up: the listener goes first, then the link and the
  // station, and last the actions, the press mark and the clock. The link was given the address of
  // press, so press has to stay declared above it.
  std::shared_ptr<ManualClock> clock;
  PressMark press;
  RecordingActions actions;
  std::unique_ptr<StationClient> station;
  std::unique_ptr<Link> link;
  std::shared_ptr<int> events;
  Handle listener;
};

// The process id keeps test runs that go on at the same time apart, and whatever an earlier run
// left under the name is removed. The directory itself is not created here. Each test needs a name
// of its own.
std::string temp_dir(const char* name) {
  auto dir = std::filesystem::temp_directory_path() /
             util::format("pellix-updates-%s-%d", name, static_cast<int>(::getpid()));
  std::filesystem::remove_all(dir);
  return dir.string();
}

TEST(SimUpdates, TheViewComesWithTheLinkAndAnUpdateGoesThroughItsSteps) {
  Station s;
  Value view = s.link->updates();
  EXPECT_EQ(text(field(field(view, "lists"), "applets"), "state"), "ok");
  EXPECT_EQ(text(s.row("applets", "checkers"), "state"), "available");
  EXPECT_EQ(text(s.row("map_packs", "europe-west"), "state"), "available");
  // The simulation's own marks must not show up in the view that applets read.
  for (const Value& r : records(view, "applets")) EXPECT_FALSE(r.contains("sim_fail"));

  // Taken before the press, since the poll in the constructor may have counted events already.
  int before = *s.events;
  ASSERT_TRUE(s.link->update("applet", "checkers").ok);
  s.station->poll();
  EXPECT_GT(*s.events, before);
  EXPECT_EQ(text(s.row("applets", "checkers"), "state"), "downloading");
  EXPECT_TRUE(util::starts_with(text(s.row("applets", "checkers"), "note"), "Downloading 1.2.0"));
  // A second press during the download is refused and does not start another one.
  EXPECT_EQ(s.link->update("applet", "checkers").reason, "it is updating already");
  s.run(6);
  Value done = s.row("applets", "checkers");
  EXPECT_EQ(text(done, "state"), "current");
  EXPECT_EQ(text(done, "have"), "1.2.0");
  // History runs newest first, so the first record belongs to the latest step.
  Value last = records(s.link->updates(), "history").at(0);
  EXPECT_EQ(text(last, "what"), "updated");
  EXPECT_EQ(text(last, "title"), "Checkers");
  // Done 4.5 s after the press, seen at the next whole second.
  EXPECT_EQ(whole(last, "time"), s.clock->now_ms() / 1000 - 1);
}

TEST(SimUpdates, WhatCannotBeUpdatedSaysWhy) {
  Station s;
  // The last case uses an id that exists with a kind that link->update does not take: rig files
  // are installed with the rig_update command instead.
  struct Case {
    const char* kind;
    const char* id;
    const char* reason;
  } cases[] = {{"applet", "chat", "it is up to date"},
               {"applet", "my-macros", "your own copy is used; the list does not change it"},
               {"applet", "band-clock", "it needs a newer Pellix"},
               {"applet", "nothing-here", "the station lists no such row"},
               {"rig", "chat", "there is no such kind of update"}};
  for (const Case& c : cases) {
    // The cases share the same checks, so the id is what tells which one failed.
    SCOPED_TRACE(c.id);
    Done d = s.link->update(c.kind, c.id);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.reason, c.reason);
  }
  // An edited copy goes, with a word of warning.
  Done d = s.link->update("applet", "meshcore");
  // A reason can come with ok set, as a warning, so a caller has to decide by ok and not by
  // whether the reason is empty.
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.reason,
            "MeshCore Manager: your changes give way to 1.3.0; your copy is kept, and the row can "
            "go back to it.");
  // The station's `update` is the link's action, not a command applets send.
  Sent sent = s.link->request("update", Value{{"kind", "applet"}, {"id", "chat"}},
                              [](const Value&, const std::string&) {});
  EXPECT_EQ(sent.code, "unknown");
}

// The simulated download of this applet fails the first time and works the second. The failed row
// keeps its error and still takes a press, and the error is emptied once the update is in.
TEST(SimUpdates, AFailedDownloadSaysWhyAndTryAgainGoesIn) {
  Station s;
  ASSERT_TRUE(s.link->update("applet", "net-logger").ok);
  s.run(6);
  Value r = s.row("applets", "net-logger");
  EXPECT_EQ(text(r, "state"), "failed");
  EXPECT_EQ(text(r, "error"), "the file from the list did not match its checksum");
  Value last = records(s.link->updates(), "history").at(0);
  EXPECT_EQ(text(last, "what"), "failed");
  EXPECT_EQ(text(last, "text"), "the file from the list did not match its checksum");
  ASSERT_TRUE(s.link->update("applet", "net-logger").ok);
  s.run(6);
  EXPECT_EQ(text(s.row("applets", "net-logger"), "state"), "current");
  EXPECT_EQ(text(s.row("applets", "net-logger"), "error"), "");
}

TEST(SimUpdates, CheckFetchesTheListsAndInstallsNothing) {
  Station s;
  // Moves the clock away from the start. A fetch time left from the start would then be 63 s old
  // at the check below, well outside the 3 s it allows.
  s.run(60);
  ASSERT_TRUE(s.link->check_updates().ok);
  s.station->poll();
  EXPECT_EQ(text(field(field(s.link->updates(), "lists"), "map_packs"), "state"), "fetching");
  s.run(3);
  Value lists = field(s.link->updates(), "lists");
  EXPECT_EQ(text(field(lists, "applets"), "state"), "ok");
  EXPECT_GE(whole(field(lists, "applets"), "fetched"), s.clock->now_ms() / 1000 - 3);
  // The new list names a newer Ridgeburst; nothing goes in.
  EXPECT_EQ(text(s.row("applets", "ridgeburst"), "state"), "available");
  EXPECT_EQ(text(s.row("applets", "ridgeburst"), "available"), "2.1.1");
  EXPECT_EQ(text(s.row("applets", "checkers"), "state"), "available");
}

TEST(SimUpdates, TheScheduledCheckLeavesOutMapPacksOwnFilesAndTheRadioInUse) {
  std::string dir = temp_dir("scheduled");
  auto clock = std::make_shared<ManualClock>();
  {
    // The inner block ends this station before the next one opens the same directory. The clock is
    // held outside, so time carries on across the restart.
    Station s(dir, clock);
    int64_t next = whole(field(field(s.link->updates(), "lists"), "applets"), "next_auto");
    EXPECT_EQ(next, whole(s.ask("list_rig_updates"), "next_auto_unix"));
    // next is in seconds and the clock in milliseconds, hence the division. The 10 s on top leave
    // time for the downloads that the scheduled check starts.
    s.run(static_cast<int>(next - clock->now_ms() / 1000) + 10);
    EXPECT_EQ(text(s.row("applets", "checkers"), "state"), "current");
    EXPECT_EQ(text(records(s.link->updates(), "history").at(0), "what"), "updated_automatically");
    EXPECT_EQ(text(s.row("applets", "net-logger"), "state"), "available");  // not with Pellix
    EXPECT_EQ(text(s.row("map_packs", "europe-west"), "state"), "available");
    EXPECT_EQ(text(s.rig("marlin-m100.ini"), "rig_status"), "updated");
    EXPECT_EQ(text(s.rig("heron-hf450.ini"), "rig_status"), "own_copy");
    Value in_use = s.rig("kestrel-kx710.ini");
    EXPECT_TRUE(flag(in_use, "rig_in_use"));
    EXPECT_EQ(text(in_use, "rig_status"), "waiting_in_use");
    // Looks through the whole history, so the result does not depend on the waiting entry being
    // the newest.
    bool waiting = false;
    for (const Value& h : records(s.ask("list_rig_updates"), "rig_history"))
      waiting = waiting ||
                (text(h, "hist_what") == "waiting" && text(h, "hist_file") == "kestrel-kx710.ini");
    EXPECT_TRUE(waiting);
    // The run has set a new time for the one after it.
    EXPECT_GT(whole(s.ask("list_rig_updates"), "next_auto_unix"), next);
  }
  // When the station starts again, the waiting file goes in before the radio is opened.
  Station again(dir, clock);
  Value in_use = again.rig("kestrel-kx710.ini");
  // No time has passed since the restart, so the file went in while the station was starting and
  // not through another scheduled check.
  EXPECT_EQ(text(in_use, "rig_status"), "updated");
  EXPECT_EQ(whole(in_use, "rig_have_version"), 6);
  EXPECT_EQ(text(again.row("applets", "checkers"), "have"), "1.2.0");
  std::filesystem::remove_all(dir);
}

TEST(SimUpdates, AStopDuringADownloadLeavesItFailedWithTheReason) {
  std::string dir = temp_dir("stop");
  auto clock = std::make_shared<ManualClock>();
  {
    Station s(dir, clock);
    ASSERT_TRUE(s.link->update("map_pack", "europe-west").ok);
    s.ask("rig_update", Value{{"rig_file", "marlin-m100.ini"}, {"action", "install"}});
    // One second is too short for either download to end, so both are still under way when the
    // block destroys the station.
    s.run(1);
  }
  Station again(dir, clock);
  Value pack = again.row("map_packs", "europe-west");
  EXPECT_EQ(text(pack, "state"), "failed");
  EXPECT_EQ(text(pack, "error"), "the station stopped during the download");
  EXPECT_EQ(text(again.rig("marlin-m100.ini"), "rig_status"), "failed");
  std::filesystem::remove_all(dir);
}

TEST(SimUpdates, RigFileChoices) {
  Station s;
  Value answer = s.ask("list_rig_updates");
  EXPECT_EQ(text(answer, "manifest_state"), "ok");
  EXPECT_EQ(whole(answer, "rigs_listed"), 6);
  EXPECT_EQ(whole(answer, "rigs_current"), 1);
  EXPECT_FALSE(field(s.rig("tern-t7.ini"), "rig_have_version").is_number());

  Value r = s.ask("rig_update", Value{{"rig_file", "marlin-m100.ini"}, {"action", "install"}});
  EXPECT_EQ(text(r, "message"), "Marlin M-100: downloading version 7.");
  EXPECT_EQ(text(s.rig("marlin-m100.ini"), "rig_download"), "fetching");
  s.run(3);
  Value marlin = s.rig("marlin-m100.ini");
  EXPECT_EQ(text(marlin, "rig_status"), "updated");
  EXPECT_EQ(whole(marlin, "rig_updated_version"), 7);
  EXPECT_GT(whole(marlin, "rig_updated_unix"), 0);

  // Keeping the own copy is not final: use_new is still accepted afterwards, and the own copy is
  // then moved to another name instead of being overwritten.
  r = s.ask("rig_update", Value{{"rig_file", "heron-hf450.ini"}, {"action", "keep_mine"}});
  EXPECT_EQ(text(r, "message"), "Heron HF-450: your own copy stays.");
  EXPECT_EQ(text(s.rig("heron-hf450.ini"), "rig_status"), "own_kept");
  s.ask("rig_update", Value{{"rig_file", "heron-hf450.ini"}, {"action", "use_new"}});
  s.run(3);
  EXPECT_EQ(text(s.rig("heron-hf450.ini"), "rig_from"), "update");
  Value hist = records(s.ask("list_rig_updates"), "rig_history").at(0);
  EXPECT_EQ(text(hist, "hist_what"), "own_moved");
  EXPECT_EQ(text(hist, "hist_note"), "your copy is kept as heron-hf450-custom.ini");

  // The first case counts on the install above, which left nothing newer for this radio, so the
  // table has to stay after it.
  struct Bad {
    Value params;
    const char* error;
  } bad[] = {{{{"rig_file", "marlin-m100.ini"}, {"action", "install"}},
              "Marlin M-100 has nothing to install"},
             {{{"rig_file", "nope.ini"}, {"action", "install"}}, "no such rig file: nope.ini"},
             {{{"rig_file", "marlin-m100.ini"}, {"action", "explode"}},
              "`action` is \"install\", \"keep_mine\" or \"use_new\""},
             {{{"rig_file", 5}, {"action", "install"}}, "`rig_file` must be a text"}};
  for (const Bad& b : bad) {
    std::string error;
    s.ask("rig_update", b.params, &error);
    EXPECT_EQ(error, b.error);
  }
}

TEST(SimUpdates, AnUpdateKeepsTheVersionItReplacedAndGoesBackToIt) {
  Station s;
  ASSERT_TRUE(s.link->update("applet", "checkers").ok);
  s.run(6);
  Value row = s.row("applets", "checkers");
  ASSERT_EQ(text(row, "have"), "1.2.0");
  EXPECT_EQ(text(row, "previous"), "1.1.0");

  std::string error;
  s.ask("update_back", Value{{"kind", "applet"}, {"id", "checkers"}}, &error);
  EXPECT_EQ(error, "");
  row = s.row("applets", "checkers");
  EXPECT_EQ(text(row, "have"), "1.1.0");
  EXPECT_EQ(text(row, "available"), "1.2.0");
  EXPECT_EQ(text(row, "state"), "available");
  EXPECT_FALSE(flag(row, "automatic"));  // it waits for a press, not the scheduled check
  EXPECT_EQ(text(row, "note"), "You went back from 1.2.0; it waits until you press Update.");
  // Going back uses up the kept version, so there is no second step back until another update has
  // replaced something.
  EXPECT_FALSE(row.contains("previous"));
  Value hist = records(s.link->updates(), "history").at(0);
  EXPECT_EQ(text(hist, "what"), "went_back");
  EXPECT_EQ(text(hist, "text"), "1.1.0");

  // A rig file goes back the same way, and the radio's newer file is offered again.
  s.ask("rig_update", Value{{"rig_file", "marlin-m100.ini"}, {"action", "install"}});
  s.run(3);
  EXPECT_EQ(whole(s.rig("marlin-m100.ini"), "rig_previous_version"), 6);
  Value r = s.ask("update_back", Value{{"kind", "rig"}, {"id", "marlin-m100.ini"}}, &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(text(r, "message"), "Marlin M-100: back to version 6.");
  Value marlin = s.rig("marlin-m100.ini");
  EXPECT_EQ(whole(marlin, "rig_have_version"), 6);
  EXPECT_EQ(whole(marlin, "rig_new_version"), 7);
  EXPECT_EQ(text(marlin, "rig_status"), "available");
  // This is the rig file's counterpart of the applet's automatic flag being off.
  EXPECT_TRUE(flag(marlin, "rig_held"));
  EXPECT_FALSE(marlin.contains("rig_previous_version"));
  Value rig_hist = records(s.ask("list_rig_updates"), "rig_history").at(0);
  EXPECT_EQ(text(rig_hist, "hist_what"), "went_back");
  EXPECT_EQ(whole(rig_hist, "hist_version"), 6);

  // The scheduled check leaves both where the operator put them.
  int64_t next = whole(field(field(s.link->updates(), "lists"), "applets"), "next_auto");
  // Passes the scheduled time with the same margin as the scheduled test, where both of these
  // items were updated.
  s.run(static_cast<int>(next - s.clock->now_ms() / 1000) + 10);
  EXPECT_EQ(text(s.row("applets", "checkers"), "have"), "1.1.0");
  EXPECT_EQ(whole(s.rig("marlin-m100.ini"), "rig_have_version"), 6);

  // A press takes the newer one again, and it updates by itself from then on.
  ASSERT_TRUE(s.link->update("applet", "checkers").ok);
  s.run(6);
  row = s.row("applets", "checkers");
  EXPECT_EQ(text(row, "have"), "1.2.0");
  EXPECT_TRUE(flag(row, "automatic"));
  EXPECT_EQ(text(row, "previous"), "1.1.0");

  // Chat and the Tern have had no update in this test, so nothing is kept for them; the other
  // cases name an unknown id or kind.
  struct Bad {
    Value params;
    const char* error;
  } bad[] = {
      {{{"kind", "applet"}, {"id", "chat"}}, "no version before the update is kept for Chat"},
      {{{"kind", "applet"}, {"id", "nope"}}, "no such applet: nope"},
      {{{"kind", "rig"}, {"id", "tern-t7.ini"}},
       "no version before the update is kept for Tern T-7"},
      {{{"kind", "rig"}, {"id", "nope.ini"}}, "no such rig file: nope.ini"},
      {{{"kind", "theme"}, {"id", "x"}}, "`kind` is \"applet\", \"map_pack\" or \"rig\""},
  };
  for (const Bad& b : bad) {
    s.ask("update_back", b.params, &error);
    EXPECT_EQ(error, b.error);
  }
}

// An edited copy has its own way back (Go back to my copy), so its update keeps no other.
TEST(SimUpdates, AnEditedCopysUpdateKeepsOnlyTheOperatorsCopy) {
  Station s;
  ASSERT_TRUE(s.link->update("applet", "meshcore").ok);
  s.run(6);
  Value row = s.row("applets", "meshcore");
  EXPECT_EQ(text(row, "backup"), "1.2.0");
  EXPECT_FALSE(row.contains("previous"));
}

TEST(SimUpdates, TheKeptCopyOutlivesARestartButGoesBackOnlyIfItsDigestHolds) {
  std::string dir = temp_dir("back");
  auto clock = std::make_shared<ManualClock>();
  {
    Station s(dir, clock);
    ASSERT_TRUE(s.link->update("applet", "checkers").ok);
    s.run(6);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/station.sqlite").c_str(), &db), SQLITE_OK);
  // Changes the kept bytes and leaves the row's other columns as they were, so the copy no longer
  // fits its recorded digest.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE update_kept SET bytes = 'eA==' WHERE what = 'applet:checkers'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  Station again(dir, clock);
  // The row still offers the way back although the bytes have changed; the mismatch comes out when
  // going back is tried.
  EXPECT_EQ(text(again.row("applets", "checkers"), "previous"), "1.1.0");
  std::string error;
  again.ask("update_back", Value{{"kind", "applet"}, {"id", "checkers"}}, &error);
  EXPECT_EQ(error,
            "Checkers: the kept copy of 1.1.0 does not match the one that was installed (its "
            "SHA-256 differs), so it stays out");
  // A refused way back leaves the installed version in place.
  EXPECT_EQ(text(again.row("applets", "checkers"), "have"), "1.2.0");
  std::filesystem::remove_all(dir);
}

TEST(SimUpdates, RigUpdateOnlyOnAPress) {
  Station s;
  // Sent directly and not through ask, so the press mark is unset. The refusal is in the returned
  // Sent at once.
  Sent sent =
      s.link->request("rig_update", Value{{"rig_file", "marlin-m100.ini"}, {"action", "install"}},
                      [](const Value&, const std::string&) {});
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.code, "press");
}

TEST(SimUpdates, TheReleaseCheckMovesItsTime) {
  Station s;
  Value before = s.ask("get_release_status");
  EXPECT_EQ(text(before, "build_version"), "3.2.0");
  EXPECT_TRUE(flag(before, "update_available"));
  s.run(100);
  // Starts as something other than empty, so the check below proves that the command answered
  // without an error.
  std::string error = "x";
  s.ask("release_check_now", Value::object(), &error);
  EXPECT_EQ(error, "");
  s.ask("release_check_now", Value::object(), &error);
  EXPECT_EQ(error, "a version check is running already");
  s.run(3);
  Value after = s.ask("get_release_status");
  // The stamp equals the present time, so the check ended at the third poll: later than 2 s and no
  // later than 3 s after it began.
  EXPECT_EQ(whole(after, "last_check_utc"), s.clock->now_ms() / 1000);  // seen at 103 s
  EXPECT_TRUE(flag(after, "last_check_ok"));
  EXPECT_FALSE(after.contains("sim_checking"));
}

TEST(SimUpdates, TheViewReachesEverySeatOfADaemon) {
  testing::Daemon d({"--call", "K1UPD", "--no-traffic"});
  RecordingActions actions;
  TcpOptions o;
  o.log = [](const std::string&) {};
  auto one = tcp("127.0.0.1", d.port(), d.seat(o)), two = tcp("127.0.0.1", d.port(), d.seat(o));
  auto link_one = one->link_for(access("updates"), actions);
  auto link_two = two->link_for(access("updates"), actions);
  // Gives an empty text while the row has not arrived, which lets the waits below tell a link that
  // is ready from one that has its view too.
  auto state_at = [](Link& link) {
    for (const Value& r : records(link.updates(), "applets"))
      if (text(r, "id") == "checkers") return text(r, "state");
    return std::string();
  };
  ASSERT_TRUE(
      testing::pump_until(*one, [&] { return one->ready() && !state_at(*link_one).empty(); }));
  ASSERT_TRUE(
      testing::pump_until(*two, [&] { return two->ready() && !state_at(*link_two).empty(); }));
  EXPECT_EQ(state_at(*link_two), "available");
  ASSERT_TRUE(link_one->update("applet", "checkers").ok);
  // The press was made at the other seat, so this change can reach the second one only through the
  // daemon.
  EXPECT_TRUE(testing::pump_until(*two, [&] { return state_at(*link_two) == "downloading"; }));
  // Going back is answered by the station over the daemon, like every update command.
  PressMark press{.set = true};
  auto pressing = one->link_for(access("updates", {}, &press), actions);
  std::string back_error;
  // An empty error means success, so it is stored as "ok"; otherwise the wait below could not tell
  // success from no answer yet.
  pressing->request("update_back", Value{{"kind", "applet"}, {"id", "chat"}},
                    [&](const Value&, const std::string& e) { back_error = e.empty() ? "ok" : e; });
  EXPECT_TRUE(testing::pump_until(*one, [&] { return !back_error.empty(); }));
  EXPECT_EQ(back_error, "no version before the update is kept for Chat");
  // The same in the other direction: the second seat asks for the check and the first one sees the
  // list being fetched.
  ASSERT_TRUE(link_two->check_updates().ok);
  EXPECT_TRUE(testing::pump_until(*one, [&] {
    return text(field(field(link_one->updates(), "lists"), "applets"), "state") == "fetching";
  }));
}

}  // namespace
}  // namespace pellix::station
