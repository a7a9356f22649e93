// The settings file: what goes in it and comes back, what a file that is not one or holds
// wrong values gives, and the preview of an import against the radio's settings now.
#include <gtest/gtest.h>

#include "fixture.h"
#include "pellix/util.h"
#include "settings_file.h"
#include "settings_preview.h"

namespace pellix::meshcore::testing {
namespace {

// 32 hex characters with both digits and letters, so the tests can shorten it, spoil one character
// or change its case.
const std::string kClubKey = "00112233445566778899aabbccddeeff";

// The station's answer with the channel keys, for the same slots the board is expected to have.
// Slot 2 is empty, and the preview test fills it.
Value board_keys() {
  return Value{{"channels",
                {{{"slot", 0}, {"name", "Public"}, {"key", "8b3387e9c5cdea6ac9e5edbaa115cd72"}},
                 {{"slot", 1}, {"name", "#hamradio"}, {"key", hashtag_key("#hamradio")}},
                 {{"slot", 3}, {"name", "#pellixdata"}, {"key", hashtag_key("#pellixdata")}}}}};
}

// Built anew and returned by value on each call, so a test can edit one copy as the file and
// compare it with an untouched one as the radio.
Settings board() { return settings_from_board(board_status(), board_keys()); }
// 8 channel slots and at most 22 dBm. The reasons expected below follow from these: "slots 0 to 7"
// and "-9 to 22 dBm".
const BoardLimits kLimits{8, 22};

// A file as written from the board, with one part replaced.
std::string file_with(const std::string& part, Value value) {
  // The part is replaced whole, not merged, while all the others stay as the board gave them. A
  // refusal can then only come from the part under test.
  Value doc = *pellix::parse(write_settings(board()));
  doc[part] = std::move(value);
  return pellix::dump(doc);
}

TEST(SettingsFile, WhatIsWrittenReadsBackTheSame) {
  std::string text = write_settings(board());
  Value doc = *pellix::parse(text);
  EXPECT_EQ(pellix::text(doc, "format"), "pellix-meshcore-settings");
  EXPECT_EQ(pellix::whole(doc, "version"), 1);
  // The file itself names the field that holds secrets, so this list has to match where the keys
  // are written.
  EXPECT_EQ(doc["secret"], Value::array({"channels.key"}));
  EXPECT_EQ(
      doc["radio"],
      (Value{{"freq_mhz", 910.525}, {"bw_khz", 62.5}, {"sf", 7}, {"cr", 5}, {"tx_power_dbm", 20}}));
  EXPECT_EQ(pellix::text(doc["channels"][0], "key"), "8b3387e9c5cdea6ac9e5edbaa115cd72");

  SettingsRead back = read_settings(text, kLimits);
  ASSERT_EQ(back.error, "");
  EXPECT_TRUE(back.refused.empty());
  // The board is compared with its own file, so a value that lost precision or changed its form on
  // the way would show up as a change.
  Preview p = preview_import(board(), back.settings);
  EXPECT_TRUE(p.changes.empty());
  EXPECT_TRUE(p.steps.empty());
  EXPECT_EQ(p.cut_off, "");
  // 4 radio settings, power, name, position, 3 options, 3 channels.
  EXPECT_EQ(p.same, 13);
}

TEST(SettingsFile, WhatIsNotASettingsFileOfThisVersionIsRefusedWhole) {
  // 200 arrays opened and none closed. Deep nesting must end in the ordinary "not a JSON record"
  // error.
  std::string deep(200, '[');
  struct Case {
    std::string text, error;
  };
  // The cases follow the order of the checks: size, JSON record, format, version. The first text
  // is one byte over the limit and all spaces, so it would fail as JSON too; getting the size
  // message shows that the size is looked at first. A version given as text or as 1.5 counts as no
  // version, while a whole 2 is named in the error.
  const Case cases[] = {
      {std::string(kSettingsMaxBytes + 1, ' '),
       "The file is larger than 64 kB: no settings file is that large."},
      {"", "This is not a MeshCore settings file: it is not a JSON record."},
      {"{\"format\": \"pellix-meshcore-settings\"",
       "This is not a MeshCore settings file: it is not a JSON record."},
      {"[1, 2]", "This is not a MeshCore settings file: it is not a JSON record."},
      {deep, "This is not a MeshCore settings file: it is not a JSON record."},
      {"{\"version\": 1}",
       "This is not a MeshCore settings file of Pellix: its format is not named."},
      {"{\"format\": \"other\", \"version\": 1}",
       "This is not a MeshCore settings file of Pellix: its format is not named."},
      {"{\"format\": \"pellix-meshcore-settings\"}",
       "The file gives no version as a whole number."},
      {"{\"format\": \"pellix-meshcore-settings\", \"version\": \"1\"}",
       "The file gives no version as a whole number."},
      {"{\"format\": \"pellix-meshcore-settings\", \"version\": 1.5}",
       "The file gives no version as a whole number."},
      {"{\"format\": \"pellix-meshcore-settings\", \"version\": 2}",
       "The file is of version 2; this Manager reads version 1 only."},
  };
  for (const Case& c : cases) {
    SettingsRead r = read_settings(c.text, kLimits);
    // Only the first 60 characters go in the failure message, as the oversized case would flood
    // the output.
    EXPECT_EQ(r.error, c.error) << c.text.substr(0, 60);
    // A file refused whole must hand back no settings, so a caller cannot import half of it by
    // missing the error.
    EXPECT_FALSE(r.settings.radio || r.settings.name || !r.settings.channels.empty());
  }
}

// Each part is checked as the forms check it; a wrong one is left out and said so, the rest
// is taken.
TEST(SettingsFile, EachWrongPartIsLeftOutWithItsReason) {
  // Valid in every field, so a case that changes one field has one fault. Coding rate 8 sits on
  // its upper limit and must be accepted.
  Value radio{{"freq_mhz", 869.618}, {"bw_khz", 62.5}, {"sf", 8}, {"cr", 8}, {"tx_power_dbm", 14}};
  // Returns a copy of the valid record with one field changed, so the cases do not affect each
  // other. A null value removes the field: with("cr", nullptr) tests a missing coding rate, not
  // one that is null.
  auto with = [&](const char* name, Value v) {
    Value r = radio;
    if (v.is_null())
      r.erase(name);
    else
      r[name] = std::move(v);
    return r;
  };
  Value id{{"name", "N0CALL"}, {"lat", 41.5}, {"lon", -72.25}, {"multi_acks", true}};
  // The same for the identity, where a null longitude leaves a latitude without its partner. That
  // refuses the position as a whole.
  auto id_with = [&](const char* name, Value v) {
    Value r = id;
    if (v.is_null())
      r.erase(name);
    else
      r[name] = std::move(v);
    return r;
  };
  // The refused text is compared in full, so a change to the wording in the reader has to be made
  // here too.
  struct Case {
    std::string part;
    Value value;
    std::string refused;
  };
  // Most numbers lie just past a limit: 2500.1 over 2500 MHz, 6.9 under 7 kHz, 23 over 22 dBm, 32
  // bytes over 31. Others have the wrong type, such as "869.618" as text or true for the coding
  // rate, and get the same reason as a value out of range. The key cases take one character off,
  // leaving 31, or put a "g" in front to make 32 that are not all hex.
  const Case cases[] = {
      {"radio", with("freq_mhz", 2500.1), "Frequency: The radio chip takes 150 to 2500 MHz."},
      {"radio", with("freq_mhz", "869.618"), "Frequency: The radio chip takes 150 to 2500 MHz."},
      {"radio", with("bw_khz", 6.9), "Bandwidth: The radio chip takes 7 to 500 kHz of bandwidth."},
      {"radio", with("sf", 7.5),
       "Spreading factor: Spreading factor is a whole number from 5 to 12."},
      {"radio", with("sf", 13),
       "Spreading factor: Spreading factor is a whole number from 5 to 12."},
      {"radio", with("cr", true), "Coding rate: Coding rate is a whole number from 5 to 8."},
      {"radio", with("cr", nullptr),
       "Radio settings: the file must give all four of frequency, bandwidth, spreading factor and "
       "coding rate."},
      {"radio", "fast", "Radio settings: not a record of settings."},
      {"radio", with("tx_power_dbm", 23),
       "Transmit power: Power is a whole number from -9 to 22 dBm."},
      {"radio", with("tx_power_dbm", -10),
       "Transmit power: Power is a whole number from -9 to 22 dBm."},
      {"identity", id_with("name", "N0\tCALL"),
       "Node name: 1 to 31 bytes, with no control characters."},
      {"identity", id_with("name", std::string(32, 'n')),
       "Node name: 1 to 31 bytes, with no control characters."},
      {"identity", id_with("name", 12), "Node name: 1 to 31 bytes, with no control characters."},
      {"identity", id_with("lat", 90.5),
       "Position: Latitude is -90 to 90 and longitude -180 to 180 degrees."},
      {"identity", id_with("lon", nullptr),
       "Position: Latitude is -90 to 90 and longitude -180 to 180 degrees."},
      {"identity", id_with("multi_acks", "yes"), "Multi-acks: true or false."},
      {"identity", Value::array(), "Identity: not a record of settings."},
      {"channels", Value::object(), "Channels: not a list."},
      {"channels", Value::array({7}), "Channel 1 of the file: not a record."},
      {"channels", Value::array({Value{{"name", "#x1"}}}),
       "Channel 1 of the file: no slot number."},
      {"channels", Value::array({Value{{"slot", 8}, {"name", "#emcomm"}}}),
       "Channel in slot 8: this radio has slots 0 to 7."},
      {"channels", Value::array({Value{{"slot", 4}, {"name", "#"}}}),
       "Channel in slot 4: a name is 2 to 31 bytes, with no control characters."},
      {"channels",
       Value::array({Value{{"slot", 4}, {"name", "Club"}, {"key", kClubKey.substr(1)}}}),
       "Channel in slot 4: a private channel needs a key of 32 hex characters."},
      {"channels",
       Value::array({Value{{"slot", 4}, {"name", "Club"}, {"key", "g" + kClubKey.substr(1)}}}),
       "Channel in slot 4: a private channel needs a key of 32 hex characters."},
      {"channels", Value::array({Value{{"slot", 4}, {"name", "Club"}}}),
       "Channel in slot 4: a private channel needs a key of 32 hex characters."},
      {"channels", Value::array({Value{{"slot", 4}, {"name", "Club"}, {"key", 5}}}),
       "Channel in slot 4: the key is not a text."},
      {"channels", Value::array({Value{{"slot", 4}, {"name", "#emcomm"}, {"key", kClubKey}}}),
       "Channel in slot 4: a #name channel takes its key from its name; the file gives another."},
  };
  for (const Case& c : cases) {
    SettingsRead r = read_settings(file_with(c.part, c.value), kLimits);
    // A wrong part is not an error of the file: error stays empty and the reason goes into
    // refused.
    ASSERT_EQ(r.error, "") << c.refused;
    // One fault gives exactly one line. Without its coding rate the radio part must not also
    // complain about the other three values.
    ASSERT_EQ(r.refused.size(), 1u) << c.refused << " / " << pellix::dump(c.value);
    EXPECT_EQ(r.refused[0], c.refused);
    // What was not wrong is still taken.
    if (c.part != "radio") {
      EXPECT_TRUE(r.settings.radio) << c.refused;
    }
    if (c.part != "identity") {
      EXPECT_TRUE(r.settings.name) << c.refused;
    }
    // Searching with rfind from position 0 only matches at the start, so this picks the two power
    // cases. Power is kept apart from the four radio values, and a bad power must not take them
    // with it.
    if (c.part == "radio" && c.refused.rfind("Transmit", 0) == 0) {
      EXPECT_TRUE(r.settings.radio);
    }
  }
}

TEST(SettingsFile, ChannelsTakenAsTheChannelsPageWouldSendThem) {
  // Slots come as 5, 4, 5, 6, so the list tests sorting and a repeated slot at once. Of the four
  // entries three remain. The first key is kClubKey in upper case, and the derived key of #net is
  // in upper case too: it must still count as the right one and not be refused.
  Value list = Value::array(
      {Value{{"slot", 5}, {"name", "Club"}, {"key", "00112233445566778899AABBCCDDEEFF"}},
       Value{{"slot", 4}, {"name", "#emcomm"}},
       Value{{"slot", 5}, {"name", "Other"}, {"key", kClubKey}},
       Value{{"slot", 6}, {"name", "#net"}, {"key", pellix::util::upper(hashtag_key("#net"))}}});
  SettingsRead r = read_settings(file_with("channels", list), kLimits);
  ASSERT_EQ(r.refused,
            (std::vector<std::string>{"Channel in slot 5: given twice; the first is taken."}));
  ASSERT_EQ(r.settings.channels.size(), 3u);
  EXPECT_EQ(r.settings.channels[0].slot, 4);  // in slot order
  // The entry had no key; the reader filled it in from the name.
  EXPECT_EQ(r.settings.channels[0].key, hashtag_key("#emcomm"));
  EXPECT_EQ(r.settings.channels[1].key, kClubKey);  // lower case
  EXPECT_EQ(r.settings.channels[1].name, "Club");

  Value many = Value::array();
  // One more than the 64 allowed, all for slot 4. The single refusal shows that the length is
  // checked before the entries: otherwise there would be 64 lines about a slot given twice.
  for (int i = 0; i < 65; ++i) many.push_back(Value{{"slot", 4}, {"name", "#a"}});
  r = read_settings(file_with("channels", many), kLimits);
  EXPECT_EQ(r.refused,
            (std::vector<std::string>{"Channels: more than 64 in the file; none taken."}));
  EXPECT_TRUE(r.settings.channels.empty());
}

TEST(SettingsPreview, EachChangeOldToNewAndTheStepsInOrder) {
  // The file is edited as settings and never goes through read_settings, so the channels below
  // keep the order given here instead of being sorted by slot.
  Settings file = board();
  file.name = "N0CALL portable";
  file.multi_acks = true;
  file.radio->freq_mhz = 869.618;
  file.radio->cr = 8;
  file.power_dbm = 14;
  // Four outcomes: slot 1 is the same and gives no line, slot 2 is new, slot 3 differs but is kept
  // for Pellix's traffic, and slot 0 keeps its name with another key.
  file.channels = {{1, "#hamradio", hashtag_key("#hamradio")},
                   {2, "Club", kClubKey},
                   {3, "#other", hashtag_key("#other")},
                   {0, "Public", kClubKey}};
  Preview p = preview_import(board(), file);
  std::vector<std::string> lines;
  for (const Change& c : p.changes) lines.push_back(c.what + ": " + c.now + " -> " + c.next);
  // The lines stand in the order of sending: name, options, channels, power and the radio values
  // last. The coding rate is shown as 4/8 though the setting and the command hold 8.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Node name: \"N0CALL mesh\" -> \"N0CALL portable\"",
                       "Multi-acks: off -> on",
                       "Channel in slot 2: empty -> \"Club\"",
                       "Channel in slot 0: \"Public\" -> \"Public\" with another key",
                       "Transmit power: 20 dBm -> 14 dBm",
                       "Frequency: 910.525 MHz -> 869.618 MHz",
                       "Coding rate: 4/5 -> 4/8",
                   }));
  // The file names another channel for slot 3, but that slot only gets a note: it has no change
  // above and no step below.
  EXPECT_EQ(p.notes, (std::vector<std::string>{
                         "Channel in slot 3 carries Pellix's own traffic: it stays as it is."}));
  // Seven changes become six steps, because frequency and coding rate travel in one radio command
  // with the unchanged bandwidth and spreading factor. The expected text has the parameters in
  // alphabetical order, as dump writes them.
  std::vector<std::string> steps;
  for (const Step& s : p.steps) steps.push_back(s.cmd + " " + pellix::dump(s.params));
  EXPECT_EQ(
      steps,
      (std::vector<std::string>{
          "set_meshcore_name {\"name\":\"N0CALL portable\"}",
          "set_meshcore_options {\"multi_acks\":true}",
          "set_meshcore_channel {\"key\":\"" + kClubKey + "\",\"name\":\"Club\",\"slot\":2}",
          "set_meshcore_channel {\"key\":\"" + kClubKey + "\",\"name\":\"Public\",\"slot\":0}",
          "set_meshcore_tx_power {\"dbm\":14}",
          "set_meshcore_radio {\"bw_khz\":62.5,\"cr\":8,\"freq_mhz\":869.618,\"sf\":7}",
      }));
  EXPECT_EQ(p.steps.back().label, "Radio settings");
  EXPECT_EQ(p.steps.back().what, "Radio settings");
  // The radio step is among these changes, so the warning has to be there.
  EXPECT_NE(p.cut_off.find("other nodes on the mesh stay on the old settings"), std::string::npos);
  // The keys are secrets: no line of the preview shows one.
  for (const std::string& l : lines) EXPECT_EQ(l.find(kClubKey), std::string::npos) << l;
}

TEST(SettingsPreview, WhatCutsThisNodeOffTheMesh) {
  RadioSettings now{910.525, 62.5, 7, 5};
  struct Case {
    RadioSettings next;
    bool cuts;
  };
  // A difference in any one of the four values cuts the node off, however small: 910.5251 against
  // 910.525 is only 0.0001 MHz and still counts. Equal values do not.
  const Case cases[] = {{{910.525, 62.5, 7, 5}, false},
                        {{910.5251, 62.5, 7, 5}, true},
                        {{910.525, 125, 7, 5}, true},
                        {{910.525, 62.5, 8, 5}, true},
                        {{910.525, 62.5, 7, 6}, true}};
  for (const Case& c : cases) EXPECT_EQ(cuts_off(now, c.next), c.cuts) << c.next.freq_mhz;

  // Power, name and channels alone leave the node on its mesh.
  Settings file = board();
  file.power_dbm = 10;
  file.name = "Other";
  // The list now holds slot 4 alone, so the board's own three channels are missing from the file.
  file.channels = {{4, "#emcomm", hashtag_key("#emcomm")}};
  Preview p = preview_import(board(), file);
  EXPECT_EQ(p.cut_off, "");
  // One step each for the name, the channel in slot 4 and the power. The radio values are equal
  // and add none.
  EXPECT_EQ(p.steps.size(), 3u);
  // A channel missing from the file is not cleared on the radio. The preview says so for each of
  // the three, and none of them adds a step.
  EXPECT_EQ(p.notes,
            (std::vector<std::string>{
                "Channel in slot 0 (\"Public\") is not in the file: it stays as it is.",
                "Channel in slot 1 (\"#hamradio\") is not in the file: it stays as it is.",
                "Channel in slot 3 (\"#pellixdata\") is not in the file: it stays as it is."}));
}

}  // namespace
}  // namespace pellix::meshcore::testing
