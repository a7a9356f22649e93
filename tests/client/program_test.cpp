/*
 * Checks the client's redraw timing, command line, About lines, radio list, window places and
 * contact log. The redraw tests run without a screen: simulate() walks a clock in small steps,
 * hands events to a RedrawPolicy, asks whether a frame is due, and reports back with drew() what
 * that frame changed, so the policy's next decision rests on the frame before. The other tests
 * call their functions directly with small records and compare the results. The contact log test
 * also uses a folder under the system's temporary directory and removes it at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/about.h"
#include "app/contact_log.h"
#include "app/options.h"
#include "app/redraw.h"
#include "app/rig_choices.h"
#include "app/window_places.h"

namespace pellix::client {
namespace {

// The program's loop against the policy, on simulated time: events are handed over as they
// come, a frame is drawn whenever one is due, and it counts as presented when its picture
// differs from the one before (what the backend decides).
enum class Picture { still, after_input, moving };
// `at` is in seconds on the simulated clock. simulate() takes whatever is neither 'i' nor 'n' as a
// key change: 'h' holds, anything else releases.
struct Event {
  double at;
  char kind;  // 'i' input, 'n' news, 'h' a key goes down, 'u' it goes up
};
// min_gap starts huge so that a run with fewer than two frames, which has no gap to measure, still
// passes the lower bound checked later.
struct Frames {
  std::vector<double> drawn;
  int presented = 0;
  double min_gap = 1e9;
};

// Takes the events by value because it sorts them; the table's lists, joined by hand, need not be
// in order. `rate` is what is asked for at each drawn frame, and 0 asks for nothing.
Frames simulate(double display, double rate, Picture picture, std::vector<Event> events,
                double seconds) {
  RedrawPolicy p(display);
  std::sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.at < b.at; });
  Frames run;
  size_t next = 0;
  bool fresh_input = false;
  // Half-millisecond steps round each wait up to the next step. A 60 Hz period of 16.67 ms is met
  // at 17 ms, which gives 59 frames in a second, and this is why the table holds ranges instead of
  // exact counts.
  for (double t = 0; t < seconds; t += 0.0005) {
    // Events up to this instant go in before due() is asked, so a frame drawn now already answers
    // them.
    for (; next < events.size() && events[next].at <= t; ++next) {
      switch (events[next].kind) {
        case 'i':
          p.input(t);
          fresh_input = true;
          break;
        case 'n':
          p.news(t);
          break;
        default:
          p.held(events[next].kind == 'h');
      }
    }
    if (!p.due(t)) continue;
    // The first frame counts as changed, having nothing before it to equal. With after_input, one
    // frame differs per input or group of inputs; news does not make the picture differ.
    bool changed = run.drawn.empty() || picture == Picture::moving ||
                   (picture == Picture::after_input && fresh_input);
    // Spent by this frame: the one that follows shows the same picture, and is what lets an
    // after_input run settle.
    fresh_input = false;
    // Measured before the push, while back() is still the previous frame.
    if (!run.drawn.empty()) run.min_gap = std::min(run.min_gap, t - run.drawn.back());
    run.drawn.push_back(t);
    run.presented += changed;
    // Without this report the policy would know neither when the last frame was nor whether its
    // picture changed, and so whether another is needed to settle.
    p.drew(t, rate, changed);
  }
  return run;
}

// Evenly spaced events from `from` up to but not including `to`: every(1, 6, 1, 'n') gives five,
// at 1, 2, 3, 4 and 5.
std::vector<Event> every(double from, double to, double per_second, char kind) {
  std::vector<Event> out;
  for (double t = from; t < to; t += 1 / per_second) out.push_back({t, kind});
  return out;
}

TEST(RedrawPolicy, DrawsWhatIsAskedNeverFasterThanTheDisplay) {
  struct Case {
    const char* what;
    double display, rate;
    Picture picture;
    std::vector<Event> events;
    double seconds;
    // Both drawn bounds are inclusive; presented is matched exactly.
    int drawn_min, drawn_max, presented;  // -1: every frame drawn
  };
  // The counts include the start: a still picture costs two frames, the first and its settling. So
  // news at 1 to 5 s makes 2 + 5 = 7 frames, and a click that changes the picture makes 2 + 2 = 4,
  // of which the first and the click's are presented. A moving picture settles twice, so the start
  // costs three, the click three more, 6 in all.
  const std::vector<Case> cases = {
      {"nothing asked: the first frame and its settling", 60, 0, Picture::still, {}, 10, 2, 2, 1},
      {"applets ask 2 a second: drawn, not presented", 60, 2, Picture::still, {}, 10, 20, 21, 1},
      {"an applet asks 1000: the display's 60", 60, 1000, Picture::moving, {}, 1, 59, 61, -1},
      {"a 144 Hz display allows 144", 144, 1000, Picture::still, {}, 1, 142, 145, 1},
      {"an unknown display rate: 60", 0, 1000, Picture::still, {}, 1, 59, 61, 1},
      {"pointer at 200 events a second: one frame a display refresh", 60, 0, Picture::still,
       every(1, 2, 200, 'i'), 3, 58, 62, 1},
      {"a click that changes nothing: one frame, no settling",
       60,
       0,
       Picture::still,
       {{1, 'i'}},
       3,
       3,
       3,
       1},
      {"a click that changes the picture: one more frame to settle",
       60,
       0,
       Picture::after_input,
       {{1, 'i'}},
       3,
       4,
       4,
       2},
      {"an animation nobody asked a rate for settles at most twice",
       60,
       0,
       Picture::moving,
       {{1, 'i'}},
       3,
       6,
       6,
       6},
      {"a key held a second with nothing changing: 30 frames",
       60,
       0,
       Picture::still,
       {{0.5, 'h'}, {1.5, 'u'}},
       3,
       30,
       32,
       1},
      {"a key held on a 24 Hz display: 24 frames",
       24,
       0,
       Picture::still,
       {{0.5, 'h'}, {1.5, 'u'}},
       3,
       24,
       26,
       1},
      {"a burst of station news for 0.1 s: at most 15 frames a second", 60, 0, Picture::still,
       every(1, 1.1, 1000, 'n'), 3, 4, 5, 1},
      {"news once a second: a frame each, none to settle", 60, 0, Picture::still,
       every(1, 6, 1, 'n'), 7, 7, 7, 1},
  };
  for (const Case& c : cases) {
    Frames run = simulate(c.display, c.rate, c.picture, c.events, c.seconds);
    int drawn = static_cast<int>(run.drawn.size());
    EXPECT_GE(drawn, c.drawn_min) << c.what;
    EXPECT_LE(drawn, c.drawn_max) << c.what;
    EXPECT_EQ(run.presented, c.presented < 0 ? drawn : c.presented) << c.what;
    // A display rate of 0 means unknown, and the gap is then held to the policy's default rate.
    double display = c.display > 0 ? c.display : RedrawPolicy::kDefaultRate;
    // The slack covers rounding in t, which is a sum of many small steps.
    EXPECT_GE(run.min_gap, 1 / display - 1e-9) << c.what;
  }
}

TEST(RedrawPolicy, CanvasesAreDrawnForNewsAndAtTheRateTheirWindowAsks) {
  struct Case {
    const char* what;
    bool routine;
    double rate, since;  // the window's rate, seconds since its canvases were drawn
    bool due;
  };
  const Case cases[] = {
      {"news, the first frame or settling: always", false, 0, 0, true},
      {"routine, the window asks nothing", true, 0, 100, false},
      {"routine, 2 a second asked, 0.4 s since", true, 2, 0.4, false},
      {"routine, 2 a second asked, 0.5 s since", true, 2, 0.5, true},
      {"routine, 30 a second asked, a frame period since", true, 30, 1.0 / 30, true},
  };
  for (const Case& c : cases) {
    // The clock stands at 10 and the last draw at 10 - since. For the 1/30 row that subtraction
    // rounds, so the elapsed time may miss a period by a hair and must still count as due.
    EXPECT_EQ(canvases_due(c.routine, 10, c.rate, 10 - c.since), c.due) << c.what;
  }
  // The pointer moving at 60 a second past a window asking 2: its canvases twice a second.
  RedrawPolicy p;
  // These two frames use up the first draw and its settling, so what follows is down to the
  // pointer and the window's rate.
  p.drew(0, 2, false);
  p.drew(0.02, 2, false);
  double drawn_at = 0;
  int drawn = 0;
  for (double t = 1.0 / 60; t < 3; t += 1.0 / 60) {
    p.input(t);
    // The loop steps by exactly one refresh, so rounding could put t just before the due time and
    // lose a frame to the next step; the nudge prevents that.
    if (!p.due(t + 1e-9)) continue;
    // routine() is asked before drew() records this frame and changes the answer.
    if (canvases_due(p.routine(t), t, 2, drawn_at)) {
      drawn_at = t;
      ++drawn;
    }
    p.drew(t, 2, false);
  }
  // Draws fall near 0.5, 1.0, 1.5, 2.0 and 2.5, with 3.0 on the loop's edge, so the count is given
  // one either way.
  EXPECT_NEAR(drawn, 6, 1);
  // News and settling frames are not routine.
  p.news(3.5);
  // Pending news makes the frame non-routine. After it is drawn with a changed picture a settling
  // frame is owed, so 3.52 is not routine either.
  EXPECT_FALSE(p.routine(3.5));
  p.drew(3.5, 0, true);
  EXPECT_FALSE(p.routine(3.52));
}

TEST(RedrawPolicy, InputIsDrawnAtOnceAndNewsSoon) {
  RedrawPolicy p;
  p.drew(0, 0, true);
  p.drew(0.02, 0, false);  // the first frame's settling
  // Infinity means that nothing is waiting to be drawn, so a caller may sleep until an event.
  EXPECT_EQ(p.next(5), std::numeric_limits<double>::infinity());
  p.input(5);
  EXPECT_TRUE(p.due(5));  // long after the last frame: no wait
  p.drew(5, 0, false);
  p.input(5.001);  // right after a frame: the next refresh
  EXPECT_DOUBLE_EQ(p.next(5.001), 5 + 1 / RedrawPolicy::kDefaultRate);
  p.drew(5.02, 0, false);
  p.news(5.03);
  // News waits longer than input: its time is counted from the last frame at 5.02 by the event
  // rate, not by the display's.
  EXPECT_DOUBLE_EQ(p.next(5.03), 5.02 + 1 / RedrawPolicy::kEventRate);
}

TEST(Options, ReadTheCommandLine) {
  std::string error;
  auto o =
      parse_options({"--station", "localhost:7373", "--station-data", "/srv/st", "--data", "/tmp/x",
                     "--open", "chat,,toolbox", "--screenshot", "a.png", "--scale=1.5"},
                    error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->station_host, "localhost");
  EXPECT_EQ(o->station_port, 7373);
  // With no --token-file, the token's path is built from the --station-data folder.
  EXPECT_EQ(o->token_file, "/srv/st/seat.token");
  // The empty item between the two commas is dropped.
  EXPECT_EQ(o->open, (std::vector<std::string>{"chat", "toolbox"}));
  EXPECT_EQ(o->frames, 30);
  EXPECT_FLOAT_EQ(o->scale, 1.5f);
  // The option may be repeated, and each value splits into an applet and a JSON record. In the
  // joined form the first "=" ends the option's name, leaving chat={} as the value.
  auto args = parse_options({"--args", "toolbox={\"tab\":3}", "--args=chat={}"}, error);
  ASSERT_TRUE(args) << error;
  EXPECT_EQ(args->open_args.at("toolbox"), (Value{{"tab", 3}}));
  EXPECT_EQ(args->open_args.at("chat"), Value::object());
  auto v6 = parse_options({"--station", "[::1]:9", "--token-file", "/run/t"}, error);
  ASSERT_TRUE(v6);
  // The brackets keep the address's own colons apart from the port's, and are stripped from the
  // host.
  EXPECT_EQ(v6->station_host, "::1");
  EXPECT_EQ(v6->token_file, "/run/t");
  auto rig = parse_options({"--rig", "rigctld:127.0.0.1:4532"}, error);
  ASSERT_TRUE(rig) << error;
  EXPECT_EQ(rig->rig, "rigctld:127.0.0.1:4532");

  // Each row must be refused with a reason: missing or out-of-range values, options lacking the
  // one they depend on, and --args whose value is no JSON record.
  for (std::vector<std::string> bad :
       {std::vector<std::string>{"--station", "nohost"},
        {"--station", "h:5"},  // no seat token
        {"--token-file", "/run/t"},
        {"--station", "h:0"},
        {"--station", ":5"},
        {"--frames", "3"},
        {"--screenshot", "a.png", "--frames", "x"},
        {"--scale", "9"},
        {"--data"},
        {"--args", "toolbox"},
        {"--args", "toolbox=[3]"},
        {"--args", "toolbox={"},
        {"--args", "={}"},
        {"--rig", "kestrel"},
        {"--rig", "hamlib:1", "--station", "h:7373", "--token-file", "/run/t"},
        {"--what"}}) {
    EXPECT_FALSE(parse_options(bad, error)) << bad[0];
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(parse_options({"--help"}, error)->help);
}

// The About place names both versions and, with a newer Pellix out, how it goes in.
TEST(About, TheProgramsVersionTheStationsAndWhatToDoAboutANewerOne) {
  auto texts = [](const std::vector<AboutLine>& lines) {
    std::vector<std::string> out;
    for (const AboutLine& l : lines) out.push_back(l.text);
    return out;
  };
  // A null record with no error text means the station has not answered yet; with an error text
  // the last line carries the error instead.
  auto asking = about_lines("3.2.0", nullptr, "");
  EXPECT_EQ(texts(asking), (std::vector<std::string>{"This program: Pellix 3.2.0",
                                                     "The station: asking it for its version..."}));
  EXPECT_EQ(about_lines("3.2.0", nullptr, "the station is not connected").back().tone, "error");

  Value out{{"build_version", "3.2.0"},
            {"update_available", true},
            {"newest_version", "3.3.0"},
            {"last_check_utc", 1767225600}};
  auto newer = about_lines("3.2.0", out, "");
  // Stops here if lines are missing, since the checks below index up to the fourth.
  ASSERT_GE(newer.size(), 4u);
  EXPECT_EQ(newer[1].text, "The station: Pellix 3.2.0");
  EXPECT_EQ(newer[2].text, "Pellix 3.3.0 is out.");
  EXPECT_EQ(newer[2].tone, "warn");
  EXPECT_NE(newer[3].text.find("technician's password"), std::string::npos);

  Value current{{"build_version", "3.3.0"}, {"up_to_date", true}};
  // An empty program version is shown as "?" rather than left blank.
  EXPECT_EQ(about_lines("", current, "")[0].text, "This program: Pellix ?");
  EXPECT_EQ(about_lines("", current, "")[2].tone, "ok");
  // A record of the wrong kinds reads as absent: no version, not checked.
  Value odd{{"build_version", 3}, {"update_available", "yes"}};
  EXPECT_EQ(texts(about_lines("1", odd, ""))[1], "The station: Pellix ?");
  EXPECT_EQ(texts(about_lines("1", odd, ""))[2],
            "The station has not checked for a newer Pellix yet.");
}

// The Radio place offers the station's rig files by name, no radio, and keeps a radio in
// use that has no file there.
TEST(RadioPlace, TheRadiosAreTheStationsRigFiles) {
  // Of four entries two are usable: a named one and one with an empty name, listed by its file.
  // The numeric file name and the bare string are skipped.
  Value files = Value::array({Value{{"rig_file", "kestrel-kx710.ini"}, {"rig_name", "Kestrel"}},
                              Value{{"rig_file", "ridgeline-r20.ini"}, {"rig_name", ""}},
                              Value{{"rig_file", 7}}, "junk"});
  // Starts at an index that no choice has, so the check below shows that the call set it.
  int chosen = -2;
  auto list = rig_choices(Value{{"rig", "ridgeline-r20.ini"}, {"rig_files", files}}, chosen);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].label, "No radio");
  EXPECT_EQ(list[1].label, "Kestrel (kestrel-kx710.ini)");
  EXPECT_EQ(list[2].label, "ridgeline-r20.ini");
  EXPECT_EQ(chosen, 2);
  rig_choices(Value{{"rig", ""}, {"rig_files", files}}, chosen);
  EXPECT_EQ(chosen, 0);
  // A rig that matches no file is added after the others, at index 3, so the radio in use stays
  // selected.
  list = rig_choices(Value{{"rig", "Mystery 9000"}, {"rig_files", files}}, chosen);
  EXPECT_EQ(chosen, 3);
  EXPECT_EQ(list[3].rig_file, "Mystery 9000");
}

TEST(WindowPlaces, AKeptPlaceComesBackWithinTheScreen) {
  Value rec = Value::object();
  write_place(rec, {100, 80, 760, 540});
  ASSERT_EQ(read_place(rec), (Place{100, 80, 760, 540}));
  // Zero width, a coordinate as text, a missing height and no record at all each read as no place.
  for (const Value& bad : {Value{{"x", 1}, {"y", 2}, {"w", 0}, {"h", 3}},
                           Value{{"x", "1"}, {"y", 2}, {"w", 3}, {"h", 3}},
                           Value{{"x", 1}, {"y", 2}, {"w", 3}}, Value(nullptr)})
    EXPECT_FALSE(read_place(bad)) << bad;
  // The right edge is 1280 and the bottom 20 + 780 = 800, so a 760 by 540 window can start no
  // further than x 520 and y 260.
  const Place screen{0, 20, 1280, 780};  // below the menu bar
  EXPECT_EQ(clamp_place({100, 80, 760, 540}, screen), (Place{100, 80, 760, 540}));
  // Kept on a bigger screen: moved back, and shrunk only where it cannot fit.
  EXPECT_EQ(clamp_place({1500, 900, 760, 540}, screen), (Place{520, 260, 760, 540}));
  EXPECT_EQ(clamp_place({40, -50, 900, 1200}, screen), (Place{40, 20, 900, 780}));
  // A tiny size is raised to 120 by 80, and the negative x comes back to the left edge.
  EXPECT_EQ(clamp_place({-300, 300, 10, 10}, screen), (Place{0, 300, 120, 80}));
  // A first window at --scale 1.5 (its 640 by 520 content plus the title bar) fits too.
  Place first = clamp_place({24, 40, 640 * 1.5f, 520 * 1.5f + 27}, screen);
  // The height asked is 520 * 1.5 + 27 = 807, over the 780 there is, so it is cut and the window
  // moved up to y 20.
  EXPECT_LE(first.y + first.h, 800);
}

TEST(ContactLog, KeepsWhoWhenAndWhichLinkWithinItsBound) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("pellix-contacts-" + std::to_string(getpid()));
  fs::remove_all(dir);
  // The folder was just removed, so the first add() has to create it. The 400 is the file's bound
  // in bytes.
  ContactLog log(dir / "contact_log.jsonl", 400);
  EXPECT_TRUE(log.add({"W3CALL", 1780000000000, "air"}));
  { std::ofstream(dir / "contact_log.jsonl", std::ios::app) << "not a record\n{\"call\":7}\n"; }
  EXPECT_TRUE(log.add({"K2ABC", 1780000060000, "air"}));
  auto kept = log.read();
  // Four lines are in the file; the plain text and the record whose call is a number are passed
  // over without losing the good one after them.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].call, "W3CALL");
  EXPECT_EQ(kept[1].time_ms, 1780000060000);
  EXPECT_EQ(kept[1].link, "air");
  // Forty records far exceed 400 bytes, so add() has to drop old ones and still report success.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(log.add({"N" + std::to_string(i) + "XY", i, "air"}));
  EXPECT_LE(fs::file_size(dir / "contact_log.jsonl"), 400u);
  EXPECT_EQ(log.read().back().call, "N39XY");  // the newest stays
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pellix::client
