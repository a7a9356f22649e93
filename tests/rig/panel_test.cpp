/*
 * Checks the panel's free functions, which turn station answers and typed text into the words,
 * permissions and frequencies of the Rig window, with no window or link involved. The tests set
 * inputs beside expected results, mostly in tables, and compare messages word for word, so
 * rewording one in the panel means changing it here too. Band tests fold raw rows with bands() and
 * hand the result on to band_of, covered and band_target. Control tests go from the rig status,
 * the rig file and the grant to a permission with its reason. The last test pushes generated
 * malformed answers through many of the same functions and checks rules that must hold whatever
 * comes in.
 */
#include "panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../support/malformed.h"

using namespace pellix::rig::panel;
using pellix::Value;

namespace {

// Three kinds of refusal stay apart: text that is no number, dots that do not group digits in
// threes, and a readable number out of range. The Refusals table matches each typed text to one of
// them.
const char* NUMBER_MSG = "A frequency is a number, such as 14.074 (MHz) or 146520 (kHz).";
const char* GROUPING_MSG = "Write it as on the radio (7.074.000) or as MHz (7.074).";
const char* RANGE_MSG = "That is outside what any radio tunes (1 kHz to 300 GHz).";

// Where several reasons apply, one is shown. controls() puts this one before LOST, and LOST before
// a missing grant; controls_model() puts the missing grant before this one. The rows with two
// causes at once pin that order.
const char* READ_ONLY =
    "You said never to this radio's setup, so Pellix sends it nothing but keying.";
const char* LOST = "The radio is not answering; Pellix reconnects when it is back.";
// Used for both frequency and mode. Power has a sentence of its own, and the radio's own controls
// use the next one.
const char* NOT_GRANTED_TUNE =
    "Allow this applet to change the radio (Applets window) to tune from here.";
const char* NOT_GRANTED_USE = "Allow this applet to change the radio (Applets window) to use it.";

}  // namespace

// format_hz writes whole hertz in groups of three, and the megahertz group may grow past three
// digits (1294.700.000). short_hz drops trailing zeros but keeps at least three decimals: 7074500
// gives 7.0745, while 7000000 gives 7.000.
TEST(PanelFrequencyText, DialTable) {
  struct Row {
    double hz;
    const char* grouped;
    const char* short_text;
  } rows[] = {
      {14074000, "14.074.000", "14.074 MHz"},       {7074500, "7.074.500", "7.0745 MHz"},
      {7000000, "7.000.000", "7.000 MHz"},          {146520000, "146.520.000", "146.520 MHz"},
      {1294700000, "1294.700.000", "1294.700 MHz"}, {14074321, "14.074.321", "14.074321 MHz"},
      {10000000, "10.000.000", "10.000 MHz"},
  };
  for (const Row& r : rows) {
    // Names the row in a failure, since each row fails on the same source line.
    SCOPED_TRACE(r.hz);
    EXPECT_EQ(format_hz(r.hz), r.grouped);
    EXPECT_EQ(short_hz(r.hz), r.short_text);
  }
}

// The dial must be a number above zero and below 300 GHz: 3e11 itself is refused, while one hertz
// less is still written. Fractions round to the nearest hertz, so 14074000.6 ends in 001.
TEST(PanelFrequencyText, NoDial) {
  struct Row {
    // Held as a Value so that one table can carry numbers, texts and null, as a station answer
    // might.
    Value hz;
    const char* grouped;
  } rows[] = {
      {0.0, "-"},
      {-5.0, "-"},
      {3e11, "-"},
      {1e300, "-"},
      {"fourteen", "-"},
      {Value(), "-"},
      {"14074000", "-"},  // a text is not a number, whatever it reads as
      {"14.074", "-"},
      {14074000.6, "14.074.001"},
      {299999999999.0, "299999.999.999"},
  };
  for (const Row& r : rows) EXPECT_EQ(format_hz(r.hz), r.grouped) << pellix::dump(r.hz);
  EXPECT_EQ(format_hz(std::nan("")), "-");
  // Without a usable frequency short_hz gives words where format_hz gives a dash.
  EXPECT_EQ(short_hz(0), "not known");
  EXPECT_EQ(short_hz(-1), "not known");
  EXPECT_EQ(short_hz(std::nan("")), "not known");
}

// The unit is inferred when none is typed. A decimal point or comma means MHz; a whole number is
// MHz up to 999, kHz from 1000, and Hz once it is as long as 14074000. So 1296 is 1.296 MHz but
// 1296.2 is 1296.2 MHz. A typed unit overrides this (14.074k is 14074 Hz), except after full dial
// grouping, which already means hertz: 7.074.000k stays 7074000.
TEST(PanelParseFreq, ReadTable) {
  struct Row {
    const char* typed;
    int64_t hz;
  } rows[] = {
      {"14.074", 14074000},
      {"14,074", 14074000},
      {"146.52", 146520000},
      {"7", 7000000},
      {"999", 999000000},
      {"1000", 1000000},
      {"14074", 14074000},
      {"1296", 1296000},
      {"1296.2", 1296200000},
      {"14074000", 14074000},
      {"7.074.000", 7074000},
      {"146.52 MHz", 146520000},
      {"146.52m", 146520000},
      {"146520k", 146520000},
      {"14.074k", 14074},
      {" 14 074 ", 14074000},
      {"7.074.000k", 7074000},
      {"14074000Hz", 14074000},
      {"146520 KHZ", 146520000},
      {"7.", 7000000},
      {".5", 500000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    FreqEntry e = parse_freq(r.typed);
    // ASSERT leaves the test here, so the dereference below never meets an empty result; the rows
    // after a failing one are then not run.
    ASSERT_TRUE(e.hz) << e.message;
    EXPECT_EQ(*e.hz, r.hz);
  }
}

// Each refusal leaves hz empty and says why. With two dots the first group may be short but the
// later ones need exactly three digits, and a third dot is too many. Range is judged after the
// unit is applied: 0.0005 is read as MHz, so 500 Hz, below the 1 kHz floor, and 400000 MHz is 400
// GHz, above the ceiling.
TEST(PanelParseFreq, Refusals) {
  struct Row {
    // A std::string because the last row is built at run time: a 1 with 400 zeros, more than a
    // double can hold. It is refused with a shorter message than NUMBER_MSG.
    std::string typed;
    const char* message;
  } rows[] = {
      {"", "Type a frequency."},
      {" \t ", "Type a frequency."},
      {"7.74.000", GROUPING_MSG},
      {"7.074.00", GROUPING_MSG},
      {"7.074.000.000", GROUPING_MSG},
      {".074.000", GROUPING_MSG},
      {"7.0740.000", GROUPING_MSG},
      {"0.0005", RANGE_MSG},
      {"400000 MHz", RANGE_MSG},
      {"0", RANGE_MSG},
      {"abc", NUMBER_MSG},
      {"-7", NUMBER_MSG},
      {"14.074x", NUMBER_MSG},
      {"mhz", NUMBER_MSG},
      {".", NUMBER_MSG},
      {"1" + std::string(400, '0'), "A frequency is a number, such as 14.074 (MHz)."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    FreqEntry e = parse_freq(r.typed);
    EXPECT_FALSE(e.hz);
    EXPECT_EQ(e.message, r.message);
  }
}

// Both limits are inclusive: 0.1 and 1000 pass, 0.05 and 1001 do not. A comma works as a decimal
// point, and one trailing w in either case is dropped, so "w" alone counts as nothing typed while
// "20ww" is not a number.
TEST(PanelParsePower, ReadAndRefuse) {
  struct Good {
    const char* typed;
    double watts;
  } good[] = {{"20 W", 20},     {"0.5w", 0.5}, {"12,5", 12.5},
              {"1000 W", 1000}, {"0.1", 0.1},  {".5", 0.5}};
  for (const Good& g : good) {
    SCOPED_TRACE(g.typed);
    PowerEntry e = parse_power(g.typed);
    ASSERT_TRUE(e.watts) << e.message;
    EXPECT_DOUBLE_EQ(*e.watts, g.watts);
  }
  struct Bad {
    const char* typed;
    const char* message;
  } bad[] = {
      {"", "Type the power in watts."},
      {"w", "Type the power in watts."},
      {"0.05", "Type a power from 0.1 to 1000 watts."},
      {"1001", "Type a power from 0.1 to 1000 watts."},
      {"abc", "A power is a number of watts, such as 20 or 0.5."},
      {"1.2.3", "A power is a number of watts, such as 20 or 0.5."},
      {"-5", "A power is a number of watts, such as 20 or 0.5."},
      {"20ww", "A power is a number of watts, such as 20 or 0.5."},
      {".", "A power is a number of watts, such as 20 or 0.5."},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.typed);
    PowerEntry e = parse_power(b.typed);
    EXPECT_FALSE(e.watts);
    EXPECT_EQ(e.message, b.message);
  }
}

// The order matters as well as the wording, since the lists are compared whole. 12500 must keep
// its fraction as 12.5 kHz.
TEST(PanelSteps, Labels) {
  std::vector<std::string> usb, fm;
  for (int64_t s : kStepsUsb) usb.push_back(step_label(s));
  for (int64_t s : kStepsFm) fm.push_back(step_label(s));
  EXPECT_EQ(usb,
            (std::vector<std::string>{"10 Hz", "100 Hz", "500 Hz", "1 kHz", "10 kHz", "100 kHz"}));
  EXPECT_EQ(fm, (std::vector<std::string>{"5 kHz", "12.5 kHz", "25 kHz", "100 kHz", "1 MHz"}));
}

// A step lands on the next multiple of the step size in that direction and does not simply add it.
// From 145070000 by 12500, the dial sits at 11605.6 steps, so up gives 11606 x 12500 = 145075000
// and down gives 11605 x 12500 = 145062500. A dial already on a multiple moves a whole step.
// Stepping down from 5 Hz by 10 would reach 0, which means no dial, so it stops at one step, 10.
TEST(PanelSteps, StepTable) {
  struct Row {
    double hz;
    int64_t step, up, down;
  } rows[] = {
      {14074321, 1000, 14075000, 14074000},     {14074000, 1000, 14075000, 14073000},
      {145070000, 12500, 145075000, 145062500}, {5, 10, 10, 10},
      {14074321.9, 1000, 14075000, 14074000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.hz);
    EXPECT_EQ(step(r.hz, r.step, 1), r.up);
    EXPECT_EQ(step(r.hz, r.step, -1), r.down);
  }
  // An unknown dial stays 0 in both directions, so a press cannot invent a frequency.
  EXPECT_EQ(step(0, 1000, 1), 0);
  EXPECT_EQ(step(0, 1000, -1), 0);
  EXPECT_EQ(step(std::nan(""), 1000, 1), 0);
  // A step size of zero or less leaves the dial where it is, cut to whole hertz: 14074000.7 gives
  // 14074000 here, where format_hz would round up.
  EXPECT_EQ(step(14074000, 0, 1), 14074000);
  EXPECT_EQ(step(14074000.7, -5, 1), 14074000);
}

namespace {

// The rows cover the cases the band tests need: 2 m has two parts that share the edge 146000000,
// 70 cm has two parts with a gap from 432 to 435 MHz, and 20 m and 60 m have one part each. The
// rows are not in frequency order, which shows whether bands() keeps the order given.
Value two_metre_rows() {
  return Value::parse(R"([
    {"band": "20 m", "lo_hz": 14000000, "hi_hz": 14350000, "mode": "usb"},
    {"band": "2 m", "lo_hz": 144000000, "hi_hz": 146000000, "mode": "usb"},
    {"band": "2 m", "lo_hz": 146000000, "hi_hz": 148000000, "mode": "fm"},
    {"band": "60 m", "lo_hz": 5351500, "hi_hz": 5366500, "mode": "usb"},
    {"band": "70 cm", "lo_hz": 430000000, "hi_hz": 432000000, "mode": "usb"},
    {"band": "70 cm", "lo_hz": 435000000, "hi_hz": 440000000, "mode": "fm"}
  ])");
}

}  // namespace

// Six rows become four bands, in the order each name first appears. A folded band runs from the
// low edge of its first part to the high edge of its last and keeps the parts, because the mode
// can differ between them.
TEST(PanelBands, FoldRowsByName) {
  auto b = bands(two_metre_rows());
  // Stops the test before the indexing below could run past a shorter list.
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].name, "20 m");
  EXPECT_EQ(b[1].name, "2 m");
  EXPECT_EQ(b[1].lo, 144000000);
  EXPECT_EQ(b[1].hi, 148000000);
  ASSERT_EQ(b[1].parts.size(), 2u);
  EXPECT_EQ(b[1].parts[1].mode, "fm");
  EXPECT_EQ(b[2].name, "60 m");
  EXPECT_TRUE(bands(Value::array()).empty());
  // An answer that is not a list gives no bands instead of an error.
  EXPECT_TRUE(bands(Value("rows")).empty());
}

// The lookup yields the band's name and, when the dial is inside one of its parts, that part's
// usual mode.
TEST(PanelBands, BandUnderTheDial) {
  auto b = bands(two_metre_rows());
  auto at = band_of(b, 147000000);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->name, "2 m");
  EXPECT_EQ(at->mode, "fm");
  at = band_of(b, 146000000);  // the shared edge belongs to the first part
  ASSERT_TRUE(at);
  EXPECT_EQ(at->mode, "usb");
  at = band_of(b, 433000000);  // a gap between the parts of one band
  ASSERT_TRUE(at);
  EXPECT_EQ(at->name, "70 cm");
  // The name is still known in the gap, but no part covers 433 MHz, so there is no usual mode to
  // compare the radio with.
  EXPECT_FALSE(at->mode);
  EXPECT_FALSE(band_of(b, 100000000));
  EXPECT_FALSE(band_of(b, 0));
  // NaN compares false with everything, so it must come out as no band, as zero does.
  EXPECT_FALSE(band_of(b, std::nan("")));
}

// Keeps the bands the radio's ranges reach, in their original order. An overlap is enough: the
// range from 147.5 to 150 MHz touches just the top of 2 m, and the band is kept whole.
TEST(PanelBands, CoveredByTheRigFile) {
  auto b = bands(two_metre_rows());
  auto names = [](const std::vector<Band>& list) {
    std::vector<std::string> out;
    for (const Band& x : list) out.push_back(x.name);
    return out;
  };
  EXPECT_EQ(names(covered(b, Value::parse("[[1800000, 30000000]]"))),
            (std::vector<std::string>{"20 m", "60 m"}));
  EXPECT_EQ(names(covered(b, Value::parse("[[1800000, 30000000], [147500000, 150000000]]"))),
            (std::vector<std::string>{"20 m", "2 m", "60 m"}));
  // Without any ranges nothing is known about the radio's reach, so every band stays; filtering
  // here would leave the operator with no bands at all.
  EXPECT_EQ(covered(b, Value()).size(), 4u);
  EXPECT_EQ(covered(b, Value::array()).size(), 4u);
  // Ranges that cannot be read are no ranges at all.
  EXPECT_EQ(covered(b, Value::parse(R"([["x"], 7, {"lo": 1}])")).size(), 4u);
}

// A band button goes to the last frequency used there if it lies in the band, and otherwise to the
// planned one. If neither fits there is no target: 60 m has none here until a last frequency is
// given.
TEST(PanelBands, Target) {
  auto b = bands(two_metre_rows());
  const Band& twenty = b[0];
  const Band& sixty = b[2];
  EXPECT_EQ(band_target(twenty, {}), 14125000);
  EXPECT_EQ(band_target(twenty, {{"20 m", 14074000}}), 14074000);
  // A last frequency outside the band (the table changed) is passed over for the plan.
  EXPECT_EQ(band_target(twenty, {{"20 m", 7074000}}), 14125000);
  EXPECT_FALSE(band_target(sixty, {}));
  EXPECT_EQ(band_target(sixty, {{"60 m", 5357000}}), 5357000);
  Band odd{"2 m", 144000000, 144500000, {}};  // the plan's 145.070 lies outside
  EXPECT_FALSE(band_target(odd, {}));
  EXPECT_EQ(kPlan.size(), 15u);
  EXPECT_EQ(plan_hz("1.25 m"), 223580000);
  // The plan does not name every band the station may list, so callers must handle an empty
  // result.
  EXPECT_FALSE(plan_hz("4 m"));
}

// A mode without a label of its own is shown as it came, as with rtty. An empty mode and the word
// "unknown" both read as not known.
TEST(PanelModes, Labels) {
  struct Row {
    const char* mode;
    const char* label;
  } rows[] = {{"usb", "USB"},
              {"lsb", "LSB"},
              {"data-usb", "USB data"},
              {"data-lsb", "LSB data"},
              {"fm", "FM"},
              {"data-fm", "FM data"},
              {"am", "AM"},
              {"cw", "CW"},
              {"cwr", "CW reverse"},
              {"rtty", "rtty"},
              {"", "not known"},
              {"unknown", "not known"}};
  for (const Row& r : rows) EXPECT_EQ(mode_label(r.mode), r.label) << r.mode;
}

// The result follows the panel's own order, data modes before their voice mode, whatever order the
// rig file uses. Duplicates, empty entries and names the panel does not offer are dropped; entries
// are not trimmed.
TEST(PanelModes, OrderedList) {
  using L = std::vector<std::string>;
  EXPECT_EQ(modes("cw,fm,usb,data-usb"), (L{"data-usb", "usb", "fm", "cw"}));
  EXPECT_EQ(modes("usb, fm"), (L{"usb"}));  // " fm" is no mode
  EXPECT_EQ(modes("fm,fm,rtty,,cwr"), (L{"fm", "cwr"}));
  EXPECT_EQ(modes(""), L{});
}

// Both CAT tiers read the same to the operator. A missing tier, or no status at all, is worded as
// VOX.
TEST(PanelKeying, Words) {
  struct Row {
    Value rig;
    const char* words;
  } rows[] = {
      {{{"key_tier", "cat-validated"}}, "by a command to the radio"},
      {{{"key_tier", "cat-writeonly"}}, "by a command to the radio"},
      {{{"key_tier", "line"}}, "by a keying line (RTS or DTR)"},
      {{{"key_tier", "vox"}}, "by the radio's VOX (the sound itself keys it)"},
      {Value::object(), "by the radio's VOX (the sound itself keys it)"},
      {Value(), "by the radio's VOX (the sound itself keys it)"},
  };
  for (const Row& r : rows) EXPECT_EQ(keying_words(r.rig), r.words) << r.rig.dump();
}

// Two permissions and one reason come out together. set_freq means Pellix may tune the radio;
// state_freq means the operator may tell it the dial, which needs a grant and a radio whose
// frequency cannot be read. In the last row "yes" and 1 are not true: a capability counts only as
// a real boolean, so a malformed status cannot enable tuning.
TEST(PanelControls, Frequency) {
  Value file = {{"cat_modes", "usb,fm"}};
  struct Row {
    Value rig;
    bool granted;
    bool set_freq, state_freq;
    // An empty optional means there is nothing to explain. It is compared whole, so an unexpected
    // reason fails as surely as a missing one.
    std::optional<std::string> why;
  } rows[] = {
      {{{"can_read_freq", true}, {"can_set_freq", true}}, true, true, false, std::nullopt},
      // can set but not read: both tuned and told
      {{{"can_set_freq", true}}, true, true, true, std::nullopt},
      {Value::object(), true, false, true,
       "Turn the dial on the radio, then tell Pellix where it is below."},
      {Value::object(), false, false, false,
       "Turn the dial on the radio, then tell Pellix where it is below."},
      {{{"can_read_freq", true}},
       true,
       false,
       false,
       "Turn the dial on the radio: its rig file reads the frequency but cannot set it."},
      {{{"can_read_freq", true},
        {"can_set_freq", true},
        {"cat_read_only", true},
        {"device_lost", true}},
       true,
       false,
       false,
       READ_ONLY},
      {{{"can_read_freq", true}, {"can_set_freq", true}, {"device_lost", true}},
       false,
       false,
       false,
       LOST},
      {{{"can_read_freq", true}, {"can_set_freq", true}}, false, false, false, NOT_GRANTED_TUNE},
      {{{"can_read_freq", "yes"}, {"can_set_freq", 1}},
       true,
       false,
       true,
       "Turn the dial on the radio, then tell Pellix where it is below."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rig.dump() + (r.granted ? " granted" : ""));
    Controls c = controls(r.rig, file, r.granted);
    EXPECT_EQ(c.set_freq, r.set_freq);
    EXPECT_EQ(c.state_freq, r.state_freq);
    EXPECT_EQ(c.freq_why, r.why);
  }
}

// Setting the mode needs both can_set_mode in the status and at least one known mode in the rig
// file. The cases below take these away, then the grant, then the connection, and check which
// reason is left.
TEST(PanelControls, ModeAndPower) {
  Value file = {{"cat_modes", "fm,usb,data-usb"}};
  Value rig = {{"can_read_freq", true},
               {"can_set_freq", true},
               {"can_set_mode", true},
               {"can_set_power", true}};
  Controls c = controls(rig, file, true);
  EXPECT_EQ(c.modes, (std::vector<std::string>{"data-usb", "usb", "fm"}));
  EXPECT_TRUE(c.set_mode);
  EXPECT_FALSE(c.mode_why);
  EXPECT_TRUE(c.set_power);
  EXPECT_FALSE(c.power_why);

  c = controls(rig, Value(), true);  // no rig file: no modes to set
  EXPECT_FALSE(c.set_mode);
  EXPECT_EQ(c.mode_why, "Set the mode on the radio.");

  c = controls(rig, file, false);
  EXPECT_EQ(c.mode_why, NOT_GRANTED_TUNE);
  EXPECT_EQ(c.power_why,
            "Allow this applet to change the radio (Applets window) to set the power from here.");

  Value lost = rig;
  // The copy keeps its grant and its abilities, so the lost connection alone causes the refusals.
  // Adding cat_read_only below then shows that the standing choice outranks the passing fault.
  lost["device_lost"] = true;
  c = controls(lost, file, true);
  EXPECT_EQ(c.mode_why, LOST);
  EXPECT_EQ(c.power_why, LOST);
  lost["cat_read_only"] = true;
  EXPECT_EQ(controls(lost, file, true).power_why, READ_ONLY);

  // A radio that sets its mode but not its frequency is refused the mode for the mode's own
  // reason, never told to turn the dial.
  Value no_tune = {{"can_set_mode", true}};
  c = controls(no_tune, file, false);
  EXPECT_EQ(c.freq_why, "Turn the dial on the radio, then tell Pellix where it is below.");
  EXPECT_EQ(c.mode_why, NOT_GRANTED_TUNE);

  Value no_power = {{"can_set_mode", false}};
  c = controls(no_power, file, true);
  EXPECT_EQ(c.mode_why, "Set the mode on the radio.");
  EXPECT_FALSE(c.set_power);
  EXPECT_FALSE(c.power_why);  // nothing to refuse: the rig file cannot set the power
}

// These flags decide which facts the radio section shows, and an empty status is the baseline.
// no_file follows rig_ini in the status: the rig file argument is empty in all three calls, yet
// the flag changes.
TEST(PanelControls, RadioSection) {
  Controls c = controls(Value(), Value(), true);
  EXPECT_FALSE(c.sides);
  EXPECT_FALSE(c.meters_note);
  EXPECT_TRUE(c.keyed_known);  // an absent key tier is not VOX
  EXPECT_TRUE(c.no_file);

  Value rig = {{"tx_side", "a"},      {"can_read_power", true}, {"can_read_swr", true},
               {"can_read_po", true}, {"key_tier", "vox"},      {"rig_ini", "ic7300.ini"}};
  c = controls(rig, Value(), true);
  EXPECT_TRUE(c.sides);
  EXPECT_TRUE(c.power);
  EXPECT_TRUE(c.swr);
  EXPECT_EQ(c.meters_note,
            "The radio's ALC and output meters are read during Tune and the radio self test "
            "(Settings > Radio).");
  // With VOX the station cannot tell whether the radio is keyed unless it can read PTT, so adding
  // ptt_read below turns this flag true.
  EXPECT_FALSE(c.keyed_known);
  EXPECT_FALSE(c.no_file);
  rig["ptt_read"] = true;
  rig.erase("tx_side");
  // Either tx_side or split is enough to show the sides, even when split says "off".
  rig["split"] = "off";
  c = controls(rig, Value(), true);
  EXPECT_TRUE(c.keyed_known);
  EXPECT_TRUE(c.sides);
}

namespace {

// Builds a control with nvalues options: value 0 with words "w0", value 1 with "w1" and so on. It
// sets neither known nor value, so a control counts as not read until a test fills them in.
Value control(const std::string& id, const std::string& kind, int nvalues = 2) {
  Value c = {{"id", id}, {"kind", kind}, {"label", "Label " + id}, {"values", Value::array()}};
  for (int i = 0; i < nvalues; ++i)
    c["values"].push_back({{"value", i}, {"words", "w" + std::to_string(i)}});
  return c;
}

// Wraps a list as the station's answer, with a matching count. Initializers in braces run left to
// right, so size() is taken before the list is moved away; swapping the two entries would count a
// moved-from list.
Value answer(Value controls_list) {
  return {{"count", controls_list.size()}, {"controls", std::move(controls_list)}};
}

}  // namespace

// There is a model only when the count is above zero and the list holds at least one object. A
// count of 0 wins over a filled list, a missing count is treated the same way, and three stray
// entries make no model. The text "1" is still accepted as a count.
TEST(PanelControlsModel, NoneWithoutControls) {
  Value list = Value::array({control("a", "switch")});
  EXPECT_FALSE(controls_model(Value(), Value(), true));
  EXPECT_FALSE(controls_model(Value("x"), Value(), true));
  EXPECT_FALSE(controls_model({{"count", 0}, {"controls", list}}, Value(), true));
  EXPECT_FALSE(controls_model({{"controls", list}}, Value(), true));
  EXPECT_FALSE(controls_model({{"count", 1}, {"controls", "a"}}, Value(), true));
  EXPECT_FALSE(controls_model({{"count", 2}, {"controls", {1, "two", nullptr}}}, Value(), true));
  EXPECT_TRUE(controls_model({{"count", "1"}, {"controls", list}}, Value(), true));
}

TEST(PanelControlsModel, Caps) {
  Value list = Value::array();
  // Seventeen controls with nine options each go one past both caps. Controls "0" to "15" remain,
  // each with options w0 to w7.
  for (int i = 0; i < 17; ++i) list.push_back(control(std::to_string(i), "choice", 9));
  list.insert(list.begin(), 42);  // stray entries are skipped, not counted
  auto m = controls_model(answer(list), Value(), true);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->items.size(), 16u);
  EXPECT_EQ(m->items[0].id, "0");
  EXPECT_EQ(m->items[15].id, "15");
  EXPECT_EQ(m->items[0].options.size(), 8u);
  EXPECT_EQ(m->items[0].options[7].words, "w7");
}

// One answer holds a control for each way of reading an item: a known switch, a choice whose value
// fits no option, an unknown kind, an action, an action with nothing in it, and a switch with
// damaged options.
TEST(PanelControlsModel, Items) {
  Value sw = control("agc", "switch");
  sw["known"] = true;
  sw["value"] = 1;
  Value choice = control("ant", "choice", 3);
  choice["known"] = true;
  choice["value"] = 9;                   // matches no option
  Value unread = control("nb", "dial");  // an unknown kind is a switch
  unread["label"] = "";
  Value action = control("tune", "action", 2);
  action["transmits"] = true;
  action["about"] = "Keys for a tune.";
  action["known"] = true;
  Value bare = {{"kind", "action"}};
  Value words = control("w", "switch");
  words["values"] = Value::array({{{"value", "x"}}, {{"words", 5}}, "junk"});

  auto m = controls_model(answer({sw, choice, unread, action, bare, words}), Value(), true);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->items.size(), 6u);
  const ControlItem& a = m->items[0];
  EXPECT_EQ(a.kind, "switch");
  EXPECT_EQ(a.label, "Label agc");
  EXPECT_EQ(a.state, "w1");
  EXPECT_FALSE(a.options[0].current);
  EXPECT_TRUE(a.options[1].current);
  EXPECT_TRUE(a.can);
  EXPECT_FALSE(a.why);

  EXPECT_EQ(m->items[1].kind, "choice");
  // A known value without a matching option is shown as the bare number, and no option is marked
  // current, so the window does not claim a setting the radio is not in.
  EXPECT_EQ(m->items[1].state, "value 9");
  for (const auto& o : m->items[1].options) EXPECT_FALSE(o.current);

  EXPECT_EQ(m->items[2].kind, "switch");
  // An empty label falls back to the id; with neither, as in the bare action further down, it is
  // "?".
  EXPECT_EQ(m->items[2].label, "nb");
  EXPECT_EQ(m->items[2].state, "not read");

  const ControlItem& t = m->items[3];
  EXPECT_EQ(t.kind, "action");
  EXPECT_TRUE(t.transmits);
  EXPECT_EQ(t.about, "Keys for a tune.");
  EXPECT_EQ(t.state, "");
  EXPECT_TRUE(t.options.empty());
  // An action has no state and no options to choose from. Its first value becomes the press, here
  // 0 with "w0", and without values there is no press.
  ASSERT_TRUE(t.press);
  EXPECT_EQ(t.press->value, 0);
  EXPECT_EQ(t.press->words, "w0");

  EXPECT_EQ(m->items[4].label, "?");
  EXPECT_FALSE(m->items[4].press);

  const ControlItem& w = m->items[5];
  // "junk" is skipped because it is not an object. The other two entries stay, each named by
  // whichever field it has.
  ASSERT_EQ(w.options.size(), 2u);
  EXPECT_EQ(w.options[0].words, "x");  // no words: the value
  EXPECT_EQ(w.options[1].words, "5");
}

// Runs a transmitting action and a quiet switch through the same situations, because their reasons
// differ. While the radio is keyed the switch is refused. A tune_block, or another tune still
// waiting, stops the transmitting action alone. During a tune of kind "tuner" the action stays
// available though the radio is on the air.
TEST(PanelControlsModel, Reasons) {
  Value tx = control("tune", "action");
  tx["transmits"] = true;
  Value quiet = control("agc", "switch");
  struct Row {
    const char* name;
    Value res_extra;
    Value rig;
    bool granted;
    std::optional<std::string> tx_why, quiet_why;
    bool tuning;
  } rows[] = {
      {"idle", Value::object(), Value(), true, std::nullopt, std::nullopt, false},
      {"not granted",
       Value::object(),
       {{"cat_read_only", true}},
       false,
       NOT_GRANTED_USE,
       NOT_GRANTED_USE,
       false},
      {"read-only",
       Value::object(),
       {{"cat_read_only", true}, {"device_lost", true}},
       true,
       READ_ONLY,
       READ_ONLY,
       false},
      {"lost", Value::object(), {{"device_lost", true}}, true, LOST, LOST, false},
      {"own tune",
       {{"tune_kind", "tuner"}, {"tune_state", "on_air"}, {"tx_active", true}},
       Value(),
       true,
       std::nullopt,
       "Not while the radio transmits.",
       true},
      {"other tune",
       {{"tune_kind", "test"}, {"tune_state", "waiting"}},
       Value(),
       true,
       "A tune or a test is running.",
       std::nullopt,
       false},
      {"other tune keyed",
       {{"tune_kind", "test"}, {"tune_state", "on_air"}},
       {{"keyed", true}},
       true,
       "Not while the radio transmits.",
       "Not while the radio transmits.",
       false},
      {"blocked",
       {{"tune_block", "the air is busy"}},
       Value(),
       true,
       "Not now: the air is busy.",
       std::nullopt,
       false},
      {"block not text",
       {{"tune_block", 5}, {"tune_state", 7}},
       Value(),
       true,
       std::nullopt,
       std::nullopt,
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Value res = answer({tx, quiet});
    // Lays the row's fields over a fresh answer, which keeps its count and controls.
    res.update(r.res_extra);
    auto m = controls_model(res, r.rig, r.granted);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->items[0].why, r.tx_why);
    EXPECT_EQ(m->items[0].can, !r.tx_why);
    EXPECT_EQ(m->items[1].why, r.quiet_why);
    EXPECT_EQ(m->tuning, r.tuning);
    // Outside the tuner's own tune the state reads "off", even where the answer says "waiting" or
    // "on_air" for a test.
    EXPECT_EQ(m->tune_state, r.tuning ? "on_air" : "off");
  }
  // The tune's answer still says waiting, the rig status already says keyed: on the air.
  Value waiting = answer({tx, quiet});
  waiting.update(Value{{"tune_kind", "tuner"}, {"tune_state", "waiting"}});
  EXPECT_EQ(controls_model(waiting, Value::object(), true)->tune_state, "waiting");
  EXPECT_EQ(controls_model(waiting, Value{{"keyed", true}}, true)->tune_state, "on_air");
}

// Decides whether to ask the operator to confirm a stated frequency, and why. The station's
// stated_state is followed when it is a known word: "fresh" raises no age question though the
// statement is 999000 seconds old. Without a known word the panel judges by stated_this_run and
// the age. A radio that reads its own frequency is never asked about.
TEST(PanelStale, Question) {
  const double now = 1000000;
  const char* before = "You said so before the station last started.";
  // Applies when the lift came strictly after the statement: 1001 against 1000 asks, the same
  // second does not. It holds for a "fresh" statement too.
  const char* lifted = "You lifted transmit inhibit after saying so.";
  struct Row {
    const char* name;
    Value rig;
    std::optional<std::string> reason;
  } rows[] = {
      {"absent", Value(), std::nullopt},
      {"no statement", {{"stated_state", "before_start"}}, std::nullopt},
      {"reads freq",
       {{"can_read_freq", true}, {"stated_hz", 7074000}, {"stated_state", "before_start"}},
       std::nullopt},
      {"fresh, lifted after",
       {{"stated_hz", 7074000},
        {"stated_state", "fresh"},
        {"stated_unix", 1000},
        {"tx_inhibit_lifted_unix", 1001}},
       lifted},
      {"fresh, lifted at",
       {{"stated_hz", 7074000},
        {"stated_state", "fresh"},
        {"stated_unix", 1000},
        {"tx_inhibit_lifted_unix", 1000}},
       std::nullopt},
      {"fresh, long ago",
       {{"stated_hz", 7074000}, {"stated_state", "fresh"}, {"stated_unix", 1000}},
       std::nullopt},
      {"before start", {{"stated_hz", 7074000}, {"stated_state", "before_start"}}, before},
      {"old",
       {{"stated_hz", 7074000}, {"stated_state", "old"}, {"stated_unix", now - 5 * 3600}},
       "You said so 5 hours ago."},
      // Without a time the station's "old" must not read as an age counted from 1970.
      {"old, no time",
       {{"stated_hz", 7074000}, {"stated_state", "old"}},
       "You said so a while ago."},
      {"no state, other run", {{"stated_hz", 7074000}, {"stated_unix", now}}, before},
      {"no state, stale",
       {{"stated_hz", 7074000}, {"stated_this_run", true}, {"stated_unix", now - kStaleS}},
       "You said so 4 hours ago."},
      {"no state, not yet stale",
       {{"stated_hz", 7074000}, {"stated_this_run", true}, {"stated_unix", now - kStaleS + 1}},
       std::nullopt},
      {"no state, lifted",
       {{"stated_hz", 7074000},
        {"stated_this_run", true},
        {"stated_unix", now - 60},
        {"tx_inhibit_lifted_unix", now - 30}},
       lifted},
      {"unknown state, no time",
       {{"stated_hz", 7074000}, {"stated_state", "weird"}, {"stated_this_run", true}},
       std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(stale_question(r.rig, now), r.reason);
  }
}

// Units change at 90 seconds, 90 minutes and 48 hours, and counts round to the nearest: 90 s is
// 1.5 minutes, so 2, and 3599 s is 60 minutes, not yet an hour. Negative and NaN ages read as just
// now. Huge ages are capped at 1e12 s, which is 11574074 days, so infinity still gives a finite
// count.
TEST(PanelWords, AgoTable) {
  struct Row {
    double s;
    const char* words;
  } rows[] = {
      {0, "just now"},
      {89, "just now"},
      {89.9, "just now"},
      {90, "2 minutes ago"},
      {3599, "60 minutes ago"},
      {3600, "an hour ago"},
      {5399, "an hour ago"},
      {5400, "2 hours ago"},
      {172799, "48 hours ago"},
      {172800, "2 days ago"},
      {-50, "just now"},
      {std::nan(""), "just now"},
      {1e13, "11574074 days ago"},
      {std::numeric_limits<double>::infinity(), "11574074 days ago"},
  };
  for (const Row& r : rows) EXPECT_EQ(ago(r.s), r.words) << r.s;
}

// Each basis the station reports gets its own sentence. The two waiting ones point to the
// confirmation above, and an empty basis says what is lacking.
TEST(PanelWords, AutoBasis) {
  struct Row {
    const char* basis;
    const char* words;
  } rows[] = {
      {"mode", "Auto goes by the radio's mode."},
      {"frequency", "Auto goes by the band of the frequency the radio reports."},
      {"stated", "Auto goes by the band of the frequency you said."},
      {"stated_before_start",
       "Auto is waiting: you said the frequency before the station last started. Confirm it "
       "above."},
      {"stated_old", "Auto is waiting: you said the frequency a while ago. Confirm it above."},
      {"",
       "Auto has nothing to go by yet: the radio reports no mode, and its frequency is not "
       "known."},
  };
  for (const Row& r : rows) EXPECT_EQ(auto_words(r.basis), r.words) << r.basis;
}

// A hint appears when the band part's usual mode and the radio's are on different sides of the FM
// divide. USB against LSB or CW is no mismatch, and an unknown mode on either side gives no hint.
TEST(PanelWords, ModeHint) {
  using L = std::vector<std::string>;
  auto h = mode_hint("fm", "usb", L{"fm", "data-fm"});
  ASSERT_TRUE(h);
  EXPECT_EQ(h->text, "This part of the band is usually FM; the radio is in USB.");
  // The data form is preferred when the radio offers it, even though "fm" comes first in the list
  // given.
  EXPECT_EQ(h->mode, "data-fm");
  h = mode_hint("fm", "usb", L{});
  ASSERT_TRUE(h);
  // The hint is still shown when the radio has no fitting mode to offer; it just proposes none.
  EXPECT_FALSE(h->mode);
  h = mode_hint("usb", "data-fm", L{"usb", "fm"});
  ASSERT_TRUE(h);
  EXPECT_EQ(h->text, "This part of the band is usually USB; the radio is in FM data.");
  EXPECT_EQ(h->mode, "usb");
  EXPECT_FALSE(mode_hint("usb", "lsb", L{"usb"}));
  EXPECT_FALSE(mode_hint("usb", "cw", L{"usb"}));
  EXPECT_FALSE(mode_hint("fm", "fm", L{"fm"}));
  EXPECT_FALSE(mode_hint(std::nullopt, "usb", L{"fm"}));
  EXPECT_FALSE(mode_hint("fm", "unknown", L{"fm"}));
  EXPECT_FALSE(mode_hint("fm", "", L{"fm"}));
}

// The bar is (swr - 1) / 2 held between 0 and 1, so 1.5 fills a quarter and 3 or more fills it
// all. NaN must become an empty bar, since a plain clamp could let it through.
TEST(PanelWords, SwrFill) {
  struct Row {
    double swr, fill;
  } rows[] = {{0, 0}, {0.5, 0}, {1, 0}, {1.5, 0.25}, {2, 0.5}, {3, 1}, {9, 1}, {std::nan(""), 0}};
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(swr_fill(r.swr), r.fill) << r.swr;
}

// The names and texts given to the generator are ones a station answer uses, such as stated_unix
// and "before_start", so that damaged records can get past the first checks and into the deeper
// code.
TEST(PanelRobust, MalformedAnswers) {
  pellix::test::Malformed gen(
      20240501,
      {"device_lost",
       "cat_read_only",
       "can_read_freq",
       "can_set_freq",
       "can_read_mode",
       "can_set_mode",
       "can_set_power",
       "can_read_power",
       "can_read_swr",
       "can_read_alc",
       "can_read_po",
       "tx_side",
       "split",
       "ptt_read",
       "key_tier",
       "rig_ini",
       "keyed",
       "stated_hz",
       "stated_unix",
       "stated_state",
       "stated_this_run",
       "tx_inhibit_lifted_unix",
       "cat_modes",
       "count",
       "controls",
       "tx_active",
       "tune_state",
       "tune_kind",
       "tune_block",
       "id",
       "kind",
       "label",
       "about",
       "transmits",
       "known",
       "value",
       "values",
       "words",
       "band",
       "lo_hz",
       "hi_hz",
       "mode"},
      {"fresh", "old", "before_start", "tuner", "off", "on_air", "action", "choice", "switch",
       "usb,fm", "usb", "fm", "vox", "line", "2 m", "20 m"});
  auto clean = [](const std::string& s) { EXPECT_FALSE(pellix::test::shows_garbage(s)) << s; };
  for (int i = 0; i < 1000; ++i) {
    // Sometimes the status is any value at all and not a record, so the functions must also cope
    // with text, numbers or null in its place.
    Value rig = gen.pick(5) == 0 ? gen.any() : gen.record();
    Value file = gen.pick(3) == 0 ? gen.any() : gen.record();
    Value res = gen.record();
    // A generated record may hold no list under controls, and controls_model would then give
    // nothing to check. Setting the list and the count apart also lets them disagree.
    if (gen.pick(2)) res["controls"] = gen.list();
    if (gen.pick(2)) res["count"] = gen.any();
    bool granted = gen.pick(2);

    clean(format_hz(gen.any()));
    clean(keying_words(rig));
    Controls c = controls(rig, file, granted);
    for (const auto& t : {c.freq_why, c.mode_why, c.power_why})
      if (t) clean(*t);
    if (auto m = controls_model(res, rig, granted)) {
      EXPECT_LE(m->items.size(), kMaxControls);
      for (const ControlItem& it : m->items) {
        EXPECT_LE(it.options.size(), kMaxOptions);
        // The two must stay exact opposites: a control that is refused without a reason, or
        // allowed with one, would mislead the operator.
        EXPECT_EQ(it.can, !it.why);
        clean(it.state);
        if (it.why) clean(*it.why);
      }
    }
    // A NaN clock is tried as well, because the age computed from it must not end up in the
    // question's text.
    if (auto q = stale_question(rig, gen.pick(2) ? 1e9 : std::nan(""))) clean(*q);

    Value rows = gen.list();
    auto b = bands(rows);
    auto kept = covered(b, gen.any());
    EXPECT_LE(kept.size(), b.size());
    for (const Band& band : b) {
      // A band must be found at its own low edge. Bands with an edge at or below zero, or with
      // their edges reversed, are exempt, since malformed rows can produce them.
      EXPECT_TRUE(band_of(b, band.lo) || !(band.lo > 0 && band.lo <= band.hi));
      // Offers the band's own high edge as the last frequency. No target is a fair answer, but a
      // target must be finite.
      auto t = band_target(band, {{band.name, band.hi}});
      EXPECT_TRUE(!t || std::isfinite(*t));
      // Joined so that one check covers both formatters, on edges that may be nonsense.
      clean(format_hz(band.lo) + short_hz(band.hi));
    }
  }
}
