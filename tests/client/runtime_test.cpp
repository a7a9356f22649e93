/*
 * Checks the parts of the client's runtime that touch the disk, the clock and the applets'
 * requests. The file tests share a fixture that gives each test an empty folder, then plant
 * damaged, oversized or special files and look both at what the code returns and at what is left
 * on disk. The timer and notice tests pass the time in by hand, so they need no sleeping. One test
 * sends the same bad arguments to the real classes and to FakeRuntime and compares the refusals
 * word for word.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "pellix/testing/fake_runtime.h"
#include "runtime/applet_files.h"
#include "runtime/atomic_file.h"
#include "runtime/log_lines.h"
#include "runtime/notices.h"
#include "runtime/settings.h"
#include "runtime/state_file.h"
#include "runtime/synth.h"
#include "runtime/timers.h"

namespace pellix::client {
namespace {

namespace fs = std::filesystem;

// Fixture behind StateFileTest, PermissionsTest and FilesTest, which are aliases of it so that
// each suite reports under its own name.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes running side by side out of each
    // other's folders.
    dir = fs::temp_directory_path() /
          ("pellix-rt-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that was killed may have left under the same process id.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Replaces the whole file. The stream is a temporary, so the text is flushed and the file closed
  // when the statement ends.
  void put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // Reads up to 1 MiB. A failed read turns into a marker text, so a comparison fails with
  // something readable instead of throwing.
  std::string get(const fs::path& p) { return read_file(p, 1 << 20).value_or("<unreadable>"); }
  fs::path dir;
};

using StateFileTest = TempDir;

// Each text must load as the defaults with saved false, and must not stand in the way of the next
// save.
TEST_F(StateFileTest, DamagedOrForeignFilesGiveTheDefaults) {
  const Value defaults{{"tab", 1}, {"name", "world"}};
  struct Case {
    const char* what;
    const char* text;  // null: no file
  } cases[] = {
      {"missing", nullptr},
      {"empty", ""},
      {"truncated", R"({"format":"pellix-applet-state","version":0,"state":{"tab":)"},
      {"not json", "\x01\x02garbage"},
      {"a list", "[1,2,3]"},
      {"foreign record", R"({"tab":5,"name":"x"})"},
      {"state not a record", R"({"format":"pellix-applet-state","version":0,"state":7})"},
      {"another version", R"({"format":"pellix-applet-state","version":3,"state":{"tab":5}})"},
      {"version as text", R"({"format":"pellix-applet-state","version":"0","state":{"tab":5}})"},
  };
  for (const Case& c : cases) {
    // The file is named after its case, which is how the checks at the end find "truncated" and
    // "foreign record" again.
    fs::path p = dir / (std::string(c.what) + ".json");
    if (c.text) put(p, c.text);
    StateFile file(p);
    LoadedState got = file.load(defaults, 0);
    EXPECT_EQ(got.value, defaults) << c.what;
    EXPECT_FALSE(got.saved) << c.what;

    // The next save replaces it whole, leaving no temporary file.
    Value changed = got.value;
    changed["tab"] = 2;
    ASSERT_TRUE(file.save(changed, 0)) << c.what;
    // The defaults passed here still say tab 1, so a 2 can only have come from the file.
    LoadedState again = file.load(defaults, 0);
    EXPECT_TRUE(again.saved) << c.what;
    EXPECT_EQ(again.value["tab"], 2) << c.what;
  }
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << e.path();
  }
  // What could not be read is kept for the operator.
  EXPECT_TRUE(fs::exists(dir / "truncated.json.bad"));
  // The kept copy must match byte for byte, not be a rewritten form of what was parsed.
  EXPECT_EQ(get(dir / "foreign record.json.bad"), R"({"tab":5,"name":"x"})");
}

// The saved value wins over the default (tab 4, not 1), a saved key that the defaults lack is kept
// (mutes), and a default that the file lacks is filled in (filter).
TEST_F(StateFileTest, SavedRecordComesBackWithNewDefaultsFilledIn) {
  StateFile file(dir / "chat.json");
  ASSERT_TRUE(file.save(Value{{"tab", 4}, {"mutes", {"a", "b"}}}, 2));
  LoadedState got = file.load(Value{{"tab", 1}, {"filter", ""}}, 2);
  EXPECT_TRUE(got.saved);
  EXPECT_EQ(got.value["tab"], 4);
  EXPECT_EQ(got.value["mutes"], (Value{"a", "b"}));
  EXPECT_EQ(got.value["filter"], "");
  // The version stands beside the state in the file's outer record, not inside it.
  EXPECT_EQ(parse(get(dir / "chat.json")).value()["version"], 2);
}

// nested(3) is "[[[]]]": valid JSON whose only trouble is its depth.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Runs `load` on a thread of its own; a read stuck on a FIFO is freed by opening its other
// end, so the test fails instead of hanging.
template <class Fn>
bool finishes(Fn load, const fs::path& fifo) {
  // The async policy forces a real thread. A deferred task would not start until waited on, and
  // wait_for() would then not report it ready.
  auto done = std::async(std::launch::async, load);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
  int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  done.wait();
  if (w >= 0) close(w);
  return false;
}

TEST_F(StateFileTest, WhatIsNoPlainFileIsMovedAsideUnread) {
  const Value defaults{{"tab", 1}};
  // Nested past the bound: no tree is built, so nothing recurses through it.
  fs::path deep = dir / "deep.json";
  // The 200000 levels take about 400 KB, below the 1 MiB read used for the comparison, so the kept
  // copy can be checked whole.
  std::string deep_text =
      R"({"format":"pellix-applet-state","version":0,"state":{"x":)" + nested(200000) + "}}";
  put(deep, deep_text);
  LoadedState got = StateFile(deep).load(defaults, 0);
  EXPECT_EQ(got.value, defaults);
  EXPECT_NE(got.problem.find("nested deeper than 64 levels"), std::string::npos) << got.problem;
  EXPECT_EQ(read_file(dir / "deep.json.bad", 1 << 20), deep_text);

  // A FIFO is refused at once rather than waited on, as state and as an applet's file.
  fs::path fifo = dir / "fifo.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The lambda writes to `got` by reference; finishes() returns after the load has ended, so
  // reading it below does not race.
  ASSERT_TRUE(finishes([&] { got = StateFile(fifo).load(defaults, 0); }, fifo));
  EXPECT_EQ(got.value, defaults);
  EXPECT_NE(got.problem.find("not a regular file"), std::string::npos) << got.problem;
  // symlink_status looks at the entry without opening it; opening the FIFO to check it could block
  // the test itself.
  EXPECT_EQ(fs::symlink_status(dir / "fifo.json.bad").type(), fs::file_type::fifo);
  fs::create_directories(dir / "files");
  fs::path applet_fifo = dir / "files" / "pipe";
  ASSERT_EQ(mkfifo(applet_fifo.c_str(), 0600), 0);
  FileResult r;
  ASSERT_TRUE(finishes([&] { r = AppletFiles(dir / "files").read("pipe"); }, applet_fifo));
  // An applet's read of a FIFO has to come back as a failed result, not as empty text.
  EXPECT_FALSE(r.ok);

  // A link is moved aside itself: its target is neither read nor copied.
  fs::path target = dir / "elsewhere";
  put(target, "x");
  // Four times the limit, so a load that followed the link would meet a file too big to read and
  // report something other than the link.
  fs::resize_file(target, StateFile::kMaxBytes * 4);
  fs::create_symlink(target, dir / "link.json");
  got = StateFile(dir / "link.json").load(defaults, 0);
  EXPECT_NE(got.problem.find("symbolic link"), std::string::npos) << got.problem;
  // status() would follow the link and describe the target, so the entry itself is asked for.
  EXPECT_EQ(fs::symlink_status(dir / "link.json.bad").type(), fs::file_type::symlink);
  EXPECT_EQ(fs::file_size(target), StateFile::kMaxBytes * 4);
}

TEST_F(StateFileTest, ASaveNeverWritesThroughWhatIsPlantedAtItsTemporaryName) {
  fs::path path = dir / "chat.json";
  fs::path tmp = path;
  // Builds the name that save() is expected to use, with this process's id. If that scheme
  // changes, change it here too, or the test plants its links where no save goes.
  tmp += ".tmp." + std::to_string(getpid());
  fs::path victim = dir / "victim";
  put(victim, "precious");
  // Both names now share one file, so a save that opened the temporary name and wrote in place
  // would overwrite the victim.
  fs::create_hard_link(victim, tmp);
  ASSERT_TRUE(StateFile(path).save(Value{{"tab", 3}}, 0));
  EXPECT_EQ(get(victim), "precious");
  // create_symlink throws if the name is taken, so this line also relies on the first save having
  // cleared its temporary file.
  fs::create_symlink(victim, tmp);  // a stale link in its place is replaced too
  ASSERT_TRUE(StateFile(path).save(Value{{"tab", 4}}, 0));
  EXPECT_EQ(get(victim), "precious");
  EXPECT_EQ(StateFile(path).load(Value::object(), 0).value["tab"], 4);
  // A plain exists() follows links and would miss one whose target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
}

TEST(Timers, FireInOrderOnAManualClock) {
  double now = 100;
  // The clock is a variable that the test moves; time passes when run() sets it.
  Timers timers([&] { return now; });
  std::vector<std::string> fired;
  auto run = [&](double to) {
    now = to;
    // run_due() hands each due callback to this function, which here simply calls it.
    timers.run_due([](const std::function<void()>& fn) { fn(); });
  };
  // The handle is dropped and the timer still fires: letting go of a handle does not cancel it.
  timers.after(0.3, [&] { fired.push_back("a0.3"); });
  Handle every = timers.every(0.2, [&] { fired.push_back("e"); });
  timers.after(0.1, [&] { fired.push_back("b0.1"); });
  timers.after(0.2, [&] { fired.push_back("c0.2"); });  // due with the first "e": made later
  Handle cancelled = timers.after(0.25, [&] { fired.push_back("never"); });
  cancelled.cancel();

  run(100.05);
  EXPECT_TRUE(fired.empty());
  EXPECT_DOUBLE_EQ(*timers.next_due(), 100.1);
  run(100.45);
  // Due times in order: b at 100.1, e and c at 100.2, a at 100.3, e again at 100.4. The cancelled
  // one at 100.25 is absent, and the tie at 100.2 goes to the timer made first.
  EXPECT_EQ(fired, (std::vector<std::string>{"b0.1", "e", "c0.2", "a0.3", "e"}));

  fired.clear();
  every.cancel();
  run(101.0);
  EXPECT_TRUE(fired.empty());
  // Fired one-shots and cancelled timers must both be gone, not merely silent.
  EXPECT_EQ(timers.size(), 0u);
}

TEST(Timers, PauseHoldsAndCallbacksMayChangeTimers) {
  double now = 0;
  Timers timers([&] { return now; });
  std::vector<std::string> fired;
  auto run = [&](double to) {
    now = to;
    timers.run_due([](const std::function<void()>& fn) { fn(); });
  };
  // Declared ahead of the timer because the callback captures it by reference to cancel itself.
  Handle self;
  self = timers.every(1, [&] {
    fired.push_back("tick");
    self.cancel();  // a timer may cancel itself
    timers.after(0.5, [&] { fired.push_back("later"); });
  });
  timers.pause();
  run(5);
  EXPECT_TRUE(fired.empty());
  // While paused there is no next due time at all, so a caller has nothing to wake for.
  EXPECT_FALSE(timers.next_due());
  timers.resume();  // keeps the second it had left
  // Paused at 0 with 1 s left and resumed at 5, the tick is due at 6. The "later" made inside it
  // counts from there and is due at 6.5.
  run(5.9);
  EXPECT_TRUE(fired.empty());
  run(6.0);
  EXPECT_EQ(fired, (std::vector<std::string>{"tick"}));
  run(6.5);
  EXPECT_EQ(fired, (std::vector<std::string>{"tick", "later"}));

  // A repeating timer far behind fires once, not once per missed period.
  fired.clear();
  timers.every(0.1, [&] { fired.push_back("e"); });
  run(60);
  EXPECT_EQ(fired.size(), 1u);
  // Periods below the least are held to it.
  Timers fast([&] { return now; });
  int n = 0;
  fast.every(0, [&] { ++n; });
  now += 0.005;
  fast.run_due([](const std::function<void()>& fn) { fn(); });
  // A period of 0 is raised to a least one longer than the 5 ms that passed, so nothing has fired
  // yet.
  EXPECT_EQ(n, 0);
}

using PermissionsTest = TempDir;

TEST_F(PermissionsTest, AskedOnceAndKeptAcrossRuns) {
  fs::path path = dir / "settings.json";
  std::vector<std::string> asks = {"background", "station_chat", "teleport"};
  {
    // The braces end the first Settings before the file is read again, so the later answers come
    // from disk.
    Settings settings(path);
    Permissions p(settings);
    // Unknown entries are never asked and never granted.
    EXPECT_EQ(p.unanswered("chat", asks), (std::vector<std::string>{"background", "station_chat"}));
    // answer() gives an optional: this checks that there is no answer, not that the answer is no.
    // A stored refusal is compared with false, as further down.
    EXPECT_FALSE(p.answer("chat", "background"));
    p.set("chat", "background", true);
    p.set("chat", "station_chat", false);
    EXPECT_TRUE(p.unanswered("chat", asks).empty());
  }
  Settings again(path);
  Permissions p(again);
  EXPECT_TRUE(p.unanswered("chat", asks).empty());
  EXPECT_EQ(p.answer("chat", "background"), true);
  EXPECT_EQ(p.answer("chat", "station_chat"), false);
  // Answers are kept per applet; what chat was granted says nothing about rig.
  EXPECT_FALSE(p.answer("rig", "background"));
  // Changed later from the Applets list.
  p.set("chat", "station_chat", true);
  // Read while the earlier Settings is still alive, so set() itself must have written the file
  // rather than leaving it to a destructor.
  Settings third(path);
  EXPECT_EQ(Permissions(third).answer("chat", "station_chat"), true);
  ASSERT_NE(ask_info("rig_control"), nullptr);
  EXPECT_EQ(ask_info("teleport"), nullptr);
}

TEST_F(PermissionsTest, DamagedSettingsStartAfreshAndAreKeptAside) {
  fs::path path = dir / "settings.json";
  fs::path bad = dir / "settings.json.bad";
  const std::string damaged[] = {
      "{\"permissions\": ", "[1, 2]",
      R"({"windows":{"x":)" + nested(20000) + "}}",  // once saved back as 400 MB
  };
  for (const std::string& text : damaged) {
    // Removes the copy from the round before, so the comparison below sees what this round set
    // aside.
    fs::remove(bad);
    put(path, text);
    Settings settings(path);
    EXPECT_NE(settings.problem().find("kept as " + bad.string()), std::string::npos)
        << settings.problem();
    EXPECT_EQ(read_file(bad, 1 << 20), text);
    Permissions p(settings);
    EXPECT_FALSE(p.answer("chat", "background"));
    p.set("chat", "background", false);
    // The file must hold the one new answer and nothing carried over from the damaged text.
    EXPECT_LT(fs::file_size(path), 200u);
    Settings again(path);
    // Once saved, the file reads cleanly and the problem is not reported a second time.
    EXPECT_EQ(again.problem(), "");
    EXPECT_EQ(Permissions(again).answer("chat", "background"), false);
    EXPECT_EQ(read_file(bad, 1 << 20), text) << "the next save leaves it be";
  }
  // Held to the size it is read back at, as state files are.
  Settings big(path);
  // The string alone reaches the limit, so with the JSON around it the record is over.
  big.part("windows")["x"] = std::string(Settings::kMaxBytes, 'x');
  EXPECT_FALSE(big.save());
  // A refused save loses nothing: the answer is still in memory, and the small file from before is
  // still on disk.
  EXPECT_EQ(Permissions(big).answer("chat", "background"), false);
  EXPECT_LT(fs::file_size(path), 200u);
}

using FilesTest = TempDir;

TEST_F(FilesTest, EscapingNamesAreRefusedWithAReason) {
  AppletFiles files(dir / "toolbox");
  // The name with a NUL is given its length, since a plain literal would end at the NUL and test
  // just "a". The last entry is refused for its length.
  const std::string names[] = {"",
                               "../secret",
                               "a/b",
                               "/etc/passwd",
                               "..",
                               "a..b",
                               ".hidden",
                               "a\\b",
                               std::string("a\0b", 3),
                               "line\nbreak",
                               std::string(200, 'x')};
  for (const std::string& name : names) {
    FileResult w = files.write(name, "text");
    EXPECT_FALSE(w.ok) << name;
    EXPECT_FALSE(w.error.empty()) << name;
    FileResult r = files.read(name);
    EXPECT_FALSE(r.ok) << name;
    // Reading and writing must give the same reason, so an applet is told the same thing whichever
    // it tries.
    EXPECT_EQ(r.error, w.error) << name;
  }
  EXPECT_NE(files.write("../x", "t").error.find("separator"), std::string::npos);
  EXPECT_NE(files.write(".x", "t").error.find("dot"), std::string::npos);
  // This is where "../secret" would have landed from inside the toolbox folder.
  EXPECT_FALSE(fs::exists(dir / "secret"));
}

TEST_F(FilesTest, PlainNamesRoundTripWithinBounds) {
  AppletFiles files(dir / "toolbox");
  FileResult missing = files.read("note.txt");
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.empty());
  ASSERT_TRUE(files.write("note.txt", "hello\nworld").ok);
  EXPECT_EQ(files.read("note.txt").text, "hello\nworld");
  // An empty file is a good result with empty text, unlike a missing one, which fails with a
  // reason. Callers must look at ok, not at the text.
  ASSERT_TRUE(files.write("note.txt", "").ok);
  FileResult empty = files.read("note.txt");
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.text, "");
  EXPECT_TRUE(fs::exists(dir / "toolbox" / "note.txt"));

  // One byte over the limit is refused; exactly the limit is accepted in the loop below.
  EXPECT_FALSE(files.write("big", std::string(AppletFiles::kMaxFile + 1, 'x')).ok);
  std::string mb(AppletFiles::kMaxFile, 'x');
  int written = 0;
  // note.txt is empty by now and "big" was refused, so neither uses up the total. The first 16
  // files fit and the last four are turned away.
  for (int i = 0; i < 20; ++i) written += files.write("f" + std::to_string(i), mb).ok;
  EXPECT_EQ(written, 16);  // 16 MB in all
  // A link planted in the folder is not followed.
  fs::create_symlink("/etc/hostname", dir / "toolbox" / "link");
  EXPECT_FALSE(files.read("link").ok);
}

// A file of secrets is its user's alone, even where a readable one stood; the list shows
// plain files alone, as read() takes them.
TEST_F(FilesTest, PrivateWritesAndTheList) {
  AppletFiles files(dir / "meshcore");
  EXPECT_TRUE(files.list().empty());  // no folder yet
  ASSERT_TRUE(files.write("b.json", "{}").ok);
  // Masks the mode to its permission bits, so the comparisons below are exact.
  auto mode = [&](const char* name) {
    return fs::status(dir / "meshcore" / name).permissions() & fs::perms::all;
  };
  // The plain write must leave others able to read, or the private write over it would have
  // nothing to tighten.
  EXPECT_NE(mode("b.json") & fs::perms::others_read, fs::perms::none);
  ASSERT_TRUE(files.write_private("b.json", "{\"key\":1}").ok);
  EXPECT_EQ(mode("b.json"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(files.read("b.json").text, "{\"key\":1}");
  ASSERT_TRUE(files.write_private("a.json", "{}").ok);
  EXPECT_EQ(mode("a.json"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(files.write_private("../a.json", "{}").ok);

  fs::create_directory(dir / "meshcore" / "folder");
  fs::create_symlink("/etc/hostname", dir / "meshcore" / "link");
  { std::ofstream(dir / "meshcore" / ".hidden") << "x"; }
  // The folder, the link and the dot file are left out, and the names come sorted: a.json is first
  // although it was written last.
  EXPECT_EQ(files.list(), (std::vector<std::string>{"a.json", "b.json"}));
}

TEST(LogLines, BoundedAndSplitIntoLines) {
  LogLines log(3);
  log.add("one\ntwo\n", 1);
  log.add(std::string(5000, 'x'), 2);
  log.add("three", 3);
  log.add("four", 4);
  // The five lines are one, two, the long one, three and four; a trailing newline adds no empty
  // line. With room for three, the first two are dropped.
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[0].text.size(), LogLines::kMaxLine);
  EXPECT_EQ(log.lines()[2].text, "four");
  // count() goes on counting lines that have been dropped, so it can tell a reader that something
  // new came even when the log is full.
  EXPECT_EQ(log.count(), 5u);
}

TEST(Notices, ToastsExpireAndKeysReplace) {
  Notices notices;
  Notification n;
  n.title = "N1ABC";
  n.body = "hello";
  // 47 bytes is the longest key accepted, as the refusal test further down shows.
  n.key = std::string(47, 'k');
  const Notice& first = notices.post("chat", n, 10);
  EXPECT_EQ(first.n.key, n.key);
  n.body = "hello again";
  notices.post("chat", n, 11);  // same key: replaces
  notices.post("rig", n, 12);   // another applet's is its own
  EXPECT_EQ(notices.all().size(), 2u);
  EXPECT_EQ(notices.toasts(12).size(), 2u);
  // The replaced notice is timed from its second post at 11, not from the first at 10, so it is
  // the next to expire.
  EXPECT_DOUBLE_EQ(notices.next_change(12), 11 + Notices::kToastSeconds);
  // Half a second after chat's toast ends, the one posted at 12 still has half a second to go.
  EXPECT_EQ(notices.toasts(11 + Notices::kToastSeconds + 0.5).size(), 1u);
  notices.mark_read(notices.all().front().id);
  EXPECT_EQ(notices.unread(), 1);
  EXPECT_EQ(notices.all().front().n.body, "hello again");
  notices.mark_all_read();  // the list was seen
  EXPECT_EQ(notices.unread(), 0);
}

TEST(Notices, TheListSaysWhenEachCame) {
  const int64_t t = 1780000000000;  // 2026-05-28 20:26:40 UTC
  EXPECT_EQ(notice_time(t, t + 60000, 0), "20:26");
  EXPECT_EQ(notice_time(t, t, 2 * 3600000), "22:26");                // the local time
  EXPECT_EQ(notice_time(t, t + 5 * 3600000, 0), "28 May 20:26");     // seen the next day
  EXPECT_EQ(notice_time(t, t + 3 * 3600000, 4 * 3600000), "00:26");  // both past midnight
  // At 21 hours behind, the notice falls on 27 May 23:26 and now is 28 May 02:26, so the date is
  // shown. Whether the days differ is judged in local time, not UTC.
  EXPECT_EQ(notice_time(t, t + 3 * 3600000, -21 * 3600000), "27 May 23:26");
  // A time of 0 means unknown and gives no text rather than a date in 1970.
  EXPECT_EQ(notice_time(0, t, 0), "");
  Notices notices;
  EXPECT_EQ(notices.post("chat", Notification{}, 1, t).posted_ms, t);
}

// The client's runtime and the tests' FakeRuntime refuse the same things in the same words.
TEST(RuntimeRefusals, LongKeysAndTimersWithoutAPeriodAsTheTestRuntimeDoes) {
  // Turns a refusal into its text, and acceptance into an empty string. Another type of exception
  // is not caught and fails the test.
  auto refusal = [](const std::function<void()>& call) -> std::string {
    try {
      call();
      return "";
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
  };
  // A key merged with others by its first 47 bytes would open the wrong thread on a click.
  for (size_t bytes : {size_t{0}, size_t{47}, size_t{48}, size_t{300}}) {
    SCOPED_TRACE(bytes);
    Notification n{"message", "title", "body", std::string(bytes, 'k')};
    Notices notices;
    testing::FakeRuntime fake;
    std::string client = refusal([&] { notices.post("chat", n, 1); });
    std::string test = refusal([&] { fake.notify(n); });
    EXPECT_EQ(client, test);
    EXPECT_EQ(client.empty(), bytes <= 47) << client;
    // A refused post must leave the list as it was, with no half-made notice.
    EXPECT_EQ(notices.all().size(), bytes <= 47 ? 1u : 0u);
  }
  const double nan = std::nan(""), inf = INFINITY;
  for (double secs : {inf, -inf, nan, -1.0, -0.001, 0.0, 0.5}) {
    SCOPED_TRACE(secs);
    // Zero is accepted for both kinds of timer; what is refused is a negative, infinite or NaN
    // time.
    bool refused = !std::isfinite(secs) || secs < 0;
    for (bool repeat : {false, true}) {
      double now = 0;
      Timers timers([&] { return now; });
      testing::FakeRuntime fake;
      int fired = 0;
      auto fn = [&] { ++fired; };
      std::string client =
          refusal([&] { repeat ? timers.every(secs, fn) : timers.after(secs, fn); });
      std::string test = refusal([&] { repeat ? fake.every(secs, fn) : fake.after(secs, fn); });
      EXPECT_EQ(client, test);
      EXPECT_EQ(!client.empty(), refused) << client;
      // A refused timer never fires (an infinite one used to fire at once, or at 100 Hz).
      now = 1;
      timers.run_due([](const std::function<void()>& f) { f(); });
      fake.advance(1);
      // Both runtimes add to the same counter, so a refused time must have left both silent.
      EXPECT_EQ(fired == 0, refused);
    }
  }
}

TEST(Synth, EverySoundIsMadeAndBounded) {
  for (const char* name : {"shot", "thud", "explosion", "bell", "chime", "rise"}) {
    std::vector<float> s = synth(name, 22050);
    // More than a tenth of a second of samples at this rate.
    ASSERT_GT(s.size(), 22050u / 10) << name;
    float peak = 0;
    for (float v : s) {
      // Checked before the maximum: std::max(peak, NaN) keeps peak, so a NaN would otherwise pass
      // unnoticed.
      ASSERT_TRUE(std::isfinite(v)) << name;
      peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.5f) << name;
    // Samples beyond 1 would leave the usual range for float audio and could clip.
    EXPECT_LE(peak, 1.0f) << name;
    EXPECT_LT(std::fabs(s.front()), 0.01f) << name;  // no click at the start
  }
  EXPECT_TRUE(synth("trumpet").empty());
}

}  // namespace
}  // namespace pellix::client
