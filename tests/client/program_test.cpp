#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/about.h"
#include "app/options.h"
#include "app/redraw.h"
#include "app/rig_choices.h"

namespace pellix::client {
namespace {

// Frames drawn in [0, seconds) when the loop draws whenever the policy says one is due.
int frames(RedrawPolicy& p, double seconds, double rate, double from = 0) {
  int n = 0;
  for (double t = from; t < from + seconds; t += 0.001) {
    if (p.due(t)) {
      p.drew(t, rate);
      ++n;
    }
  }
  return n;
}

TEST(RedrawPolicy, DrawsAtTheRateAskedAndOtherwiseSleeps) {
  RedrawPolicy p;
  EXPECT_EQ(frames(p, 10, 0), 1);  // the first frame, then nothing while nothing asks
  EXPECT_EQ(p.next(10), std::numeric_limits<double>::infinity());
  RedrawPolicy paced;
  EXPECT_NEAR(frames(paced, 10, 2), 20, 1);
  RedrawPolicy capped;
  EXPECT_NEAR(frames(capped, 1, 1000), RedrawPolicy::kMaxRate, 2);
}

TEST(RedrawPolicy, InputSettlesAndNewsIsCoalesced) {
  RedrawPolicy p;
  frames(p, 1, 0);
  p.input(1.0);
  // The input frame, one to settle, and one after the pointer rested.
  EXPECT_EQ(frames(p, 2, 0, 1.0), 3);
  for (int i = 0; i < 100; ++i) p.news(3.0 + i * 0.001);  // a burst of station events
  EXPECT_LE(frames(p, 0.1, 0, 3.0), 2);
  EXPECT_EQ(frames(p, 5, 0, 3.1), 0);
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
  EXPECT_EQ(o->token_file, "/srv/st/seat.token");
  EXPECT_EQ(o->open, (std::vector<std::string>{"chat", "toolbox"}));
  EXPECT_EQ(o->frames, 30);
  EXPECT_FLOAT_EQ(o->scale, 1.5f);
  auto args = parse_options({"--args", "toolbox={\"tab\":3}", "--args=chat={}"}, error);
  ASSERT_TRUE(args) << error;
  EXPECT_EQ(args->open_args.at("toolbox"), (Value{{"tab", 3}}));
  EXPECT_EQ(args->open_args.at("chat"), Value::object());
  auto v6 = parse_options({"--station", "[::1]:9", "--token-file", "/run/t"}, error);
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->station_host, "::1");
  EXPECT_EQ(v6->token_file, "/run/t");
  auto rig = parse_options({"--rig", "rigctld:127.0.0.1:4532"}, error);
  ASSERT_TRUE(rig) << error;
  EXPECT_EQ(rig->rig, "rigctld:127.0.0.1:4532");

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
  auto asking = about_lines("3.2.0", nullptr, "");
  EXPECT_EQ(texts(asking), (std::vector<std::string>{"This program: Pellix 3.2.0",
                                                     "The station: asking it for its version..."}));
  EXPECT_EQ(about_lines("3.2.0", nullptr, "the station is not connected").back().tone, "error");

  Value out{{"build_version", "3.2.0"},
            {"update_available", true},
            {"newest_version", "3.3.0"},
            {"last_check_utc", 1767225600}};
  auto newer = about_lines("3.2.0", out, "");
  ASSERT_GE(newer.size(), 4u);
  EXPECT_EQ(newer[1].text, "The station: Pellix 3.2.0");
  EXPECT_EQ(newer[2].text, "Pellix 3.3.0 is out.");
  EXPECT_EQ(newer[2].tone, "warn");
  EXPECT_NE(newer[3].text.find("technician's password"), std::string::npos);

  Value current{{"build_version", "3.3.0"}, {"up_to_date", true}};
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
  Value files = Value::array({Value{{"rig_file", "kestrel-kx710.ini"}, {"rig_name", "Kestrel"}},
                              Value{{"rig_file", "ridgeline-r20.ini"}, {"rig_name", ""}},
                              Value{{"rig_file", 7}}, "junk"});
  int chosen = -2;
  auto list = rig_choices(Value{{"rig", "ridgeline-r20.ini"}, {"rig_files", files}}, chosen);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].label, "No radio");
  EXPECT_EQ(list[1].label, "Kestrel (kestrel-kx710.ini)");
  EXPECT_EQ(list[2].label, "ridgeline-r20.ini");
  EXPECT_EQ(chosen, 2);
  rig_choices(Value{{"rig", ""}, {"rig_files", files}}, chosen);
  EXPECT_EQ(chosen, 0);
  list = rig_choices(Value{{"rig", "Mystery 9000"}, {"rig_files", files}}, chosen);
  EXPECT_EQ(chosen, 3);
  EXPECT_EQ(list[3].rig_file, "Mystery 9000");
}

}  // namespace
}  // namespace pellix::client
