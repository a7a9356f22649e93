// The operator's typed settings: how they are filled from the radio and when they may go.
#include <gtest/gtest.h>

#include "forms.h"

namespace pellix::meshcore {
namespace {

using pellix::Value;

// The values stay text, as an operator would type them, so a row can hold an empty or malformed
// number. Fields not named here keep their defaults.
Forms typed(std::string freq, std::string bw, std::string sf, std::string cr) {
  Forms f;
  f.freq = std::move(freq);
  f.bw = std::move(bw);
  f.sf = std::move(sf);
  f.cr = std::move(cr);
  return f;
}

// The fields are checked in the order frequency, bandwidth, spreading factor, coding rate, and the
// first bad one gives the message. With "910", "500.5", "4", "9" the last three are all wrong, yet
// the bandwidth is reported.
TEST(Forms, RadioSettingsFirstProblemOnly) {
  struct Case {
    Forms f;
    const char* problem;
  };
  const char* freq = "The radio chip takes 150 to 2500 MHz.";
  const char* bw = "The radio chip takes 7 to 500 kHz of bandwidth.";
  const char* sf = "Spreading factor is a whole number from 5 to 12.";
  const char* cr = "Coding rate is a whole number from 5 to 8.";
  // The first two rows put each field once on its lowest and once on its highest allowed value, so
  // both ends of each range are included. Empty text and "1.2.3" count as out of range and get the
  // same message.
  for (const Case& c : std::vector<Case>{{typed("2500", "7", "5", "5"), ""},
                                         {typed("150", "500", "12", "8"), ""},
                                         {typed("2500.1", "7", "5", "5"), freq},
                                         {typed("149.9", "7", "5", "5"), freq},
                                         {typed("", "", "", ""), freq},
                                         {typed("1.2.3", "7", "5", "5"), freq},
                                         {typed("910", "6.9", "5", "5"), bw},
                                         {typed("910", "500.5", "4", "9"), bw},
                                         {typed("910", "62.5", "4", "9"), sf},
                                         {typed("910", "62.5", "13", "5"), sf},
                                         {typed("910", "62.5", "7", "9"), cr},
                                         {typed("910", "62.5", "7", ""), cr}}) {
    RadioCheck check = check_radio(c.f);
    EXPECT_EQ(check.problem, c.problem)
        << c.f.freq << " " << c.f.bw << " " << c.f.sf << " " << c.f.cr;
  }
  // check_radio also returns the parsed numbers, and the question is built from those. Coding rate
  // 8 is written as 4/8.
  RadioCheck ok = check_radio(typed("869.618", "62.5", "8", "8"));
  EXPECT_EQ(
      apply_radio_body(ok.settings),
      "The radio will change to 869.618 MHz, 62.5 kHz bandwidth, spreading factor 8, coding "
      "rate 4/8.\n\nRadios with other settings will no longer hear this one, and the contacts "
      "you have now may not hear you until they use the same settings.");
}

TEST(Forms, APresetOverwritesAllFourAndCustomNone) {
  Forms f = typed("1", "2", "3", "4");
  // Entry 1 is the custom one: it is remembered as the choice but leaves the typed values alone.
  choose_preset(f, 1);
  EXPECT_EQ(f.freq + " " + f.bw + " " + f.sf + " " + f.cr, "1 2 3 4");
  EXPECT_EQ(f.preset, 1);
  choose_preset(f, 5);  // "EU/UK (Narrow)"
  // choose_preset counts from 1 and the list from 0, so choice 5 is preset_items()[4]. Inserting a
  // preset shifts the numbers used here.
  EXPECT_EQ(preset_items()[4], "EU/UK (Narrow)");
  EXPECT_EQ(f.freq + " " + f.bw + " " + f.sf + " " + f.cr, "869.618 62.5 8 8");
  choose_preset(f, 6);  // "Australia": 915.800 shows as 915.8
  EXPECT_EQ(f.freq + " " + f.bw + " " + f.sf + " " + f.cr, "915.8 250 10 5");
  EXPECT_EQ(preset_items().size(), 11u);
}

TEST(Forms, PowerNamePositionAndChannels) {
  EXPECT_EQ(power_problem("-9", 22), "");
  EXPECT_EQ(power_problem("22", 22), "");
  EXPECT_EQ(power_problem("-10", 22), "Power is a whole number from -9 to 22 dBm.");
  EXPECT_EQ(power_problem("23", 22), "Power is a whole number from -9 to 22 dBm.");
  EXPECT_EQ(power_problem("", 22), "Power is a whole number from -9 to 22 dBm.");
  // Without a known maximum there is no upper limit to hold 30 against, but text that is no number
  // is still refused.
  EXPECT_EQ(power_problem("30", std::nullopt), "");
  EXPECT_EQ(power_problem("-", std::nullopt),
            "Power is a whole number from -9 to the radio's maximum dBm.");

  // Control characters are refused as characters, not as bytes: C2 85 is the control character
  // U+0085 in UTF-8, while the second byte of "Ü", 9C, must not count as one.
  EXPECT_TRUE(name_ok(" "));
  EXPECT_TRUE(name_ok("Ünïcode"));
  EXPECT_FALSE(name_ok(""));
  EXPECT_FALSE(name_ok("a\tb"));
  EXPECT_FALSE(name_ok("a\xC2\x85"));

  EXPECT_EQ(position_problem("90", "-180"), "");
  EXPECT_EQ(position_problem("0", "0"), "");
  const char* wrong = "Latitude is -90 to 90 and longitude -180 to 180 degrees.";
  EXPECT_EQ(position_problem("90.1", "0"), wrong);
  EXPECT_EQ(position_problem("0", "180.5"), wrong);
  // An empty field or a lone minus sign must not be read as 0, which would be a valid position.
  EXPECT_EQ(position_problem("", "0"), wrong);
  EXPECT_EQ(position_problem("-", "0"), wrong);

  // A name starting with # goes without a key; another name needs exactly 32 hex digits in either
  // case. One-character names fail both ways, and a false last argument refuses even a good name.
  std::string key(32, 'a');
  EXPECT_TRUE(channel_addable("#x1", "", true));
  EXPECT_TRUE(channel_addable("Club", key, true));
  EXPECT_TRUE(channel_addable("Club", std::string(32, 'F'), true));
  EXPECT_FALSE(channel_addable("#x1", "", false));
  EXPECT_FALSE(channel_addable("#", "", true));
  EXPECT_FALSE(channel_addable("C", key, true));
  EXPECT_FALSE(channel_addable("Club", std::string(31, 'a'), true));
  EXPECT_FALSE(channel_addable("Club", std::string(31, 'a') + "g", true));
}

TEST(Forms, FilledFromTheRadioOnce) {
  Forms f;
  // Each group is filled on its own: this status has a name but no radio values or position, so
  // those two flags stay false and a later status can still fill them.
  fill_from_status(f, Value{{"name", "N0CALL"}});
  EXPECT_FALSE(f.radio_loaded);
  EXPECT_FALSE(f.position_loaded);
  EXPECT_EQ(f.name, "N0CALL");
  Value st{{"freq_mhz", 910.525}, {"bw_khz", 62.5}, {"sf", 7.9},      {"cr", 5},
           {"lat", 41.5},         {"lon", -72.25},  {"name", "other"}};
  fill_from_status(f, st);
  // The fraction of sf 7.9 is cut off, not rounded. The missing power stays empty without holding
  // back the other radio fields, and the name from the first status is not replaced by "other".
  EXPECT_EQ(f.freq + " " + f.bw + " " + f.sf + " " + f.cr + " [" + f.power + "]",
            "910.525 62.5 7 5 []");
  EXPECT_EQ(f.lat + " " + f.lon, "41.5 -72.25");
  EXPECT_EQ(f.name, "N0CALL");
  // Once the radio values are loaded, a newer status must not overwrite what the operator is
  // typing.
  f.freq = "915";
  st["freq_mhz"] = 869.5;
  fill_from_status(f, st);
  EXPECT_EQ(f.freq, "915");
}

}  // namespace
}  // namespace pellix::meshcore
