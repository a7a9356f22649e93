/*
 * Holds the fixed data that the simulated radio goes by: two rig files and the band table, each
 * built on first use and unchanged afterwards. A rig file joins what a radio can do with the
 * record shown to the operator, its controls and their first settings. Lookups by name hand out
 * pointers into the one list, which stay valid for the rest of the program. The band table turns a
 * frequency into the mode customary there, which decides FM when a radio reports no mode.
 */
#include "rig_files.h"

#include "pellix/util.h"

namespace pellix::station {

namespace {

// The value is what a command must send and what is kept; the words are for display. Values may be
// numbers or text, and need_control() compares them as they are, so the text "1" does not choose
// the number 1.
Value values(std::initializer_list<std::pair<Value, const char*>> list) {
  Value out = Value::array();
  for (const auto& [v, words] : list) out.push_back(Value{{"value", v}, {"words", words}});
  return out;
}

// The caps and the record have to agree, since the commands use both: the caps say whether the
// frequency or mode can be set at all, then `rig_freq_ranges` and `cat_modes` say to what. The
// power limits come from the caps alone.
RigFile kestrel() {
  RigFile f;
  f.ini = "kestrel-kx710.ini";
  f.name = "Kestrel KX-710";
  RigCaps& c = f.caps;
  c.read_freq = c.set_freq = c.read_mode = c.set_mode = true;
  c.read_power = c.set_power = c.read_swr = c.read_alc = c.read_po = true;
  c.ptt_read = true;
  c.key_tier = "cat-validated";
  c.backend = "cat";
  c.sides = true;
  c.power_min_w = 5;
  c.power_max_w = 100;
  c.power_max_vhf_w = 50;
  f.record = Value{
      {"rig_ini", f.ini},
      {"rig_name", f.name},
      {"rig_about",
       "A 100 W transceiver for 160 m to 6 m, with 50 W on 2 m and 70 cm, two receivers (A "
       "and B) and a built-in antenna tuner. Pellix reads and sets its frequency, mode and "
       "power over its USB port and keys it by command."},
      {"cat_modes", "usb,lsb,data-usb,data-lsb,fm,data-fm,am,cw,cwr"},
      {"rig_freq_ranges",
       Value::array({Value::array({1800000, 54000000}), Value::array({144000000, 148000000}),
                     Value::array({420000000, 450000000})})},
      {"manual_settings",
       Value::array(
           {Value{{"setting", "CAT speed"},
                  {"value_text", "19200 baud"},
                  {"menu_path", "MENU > Setup > USB > CAT speed"},
                  {"why", "Pellix talks to the radio at this speed."}},
            Value{{"setting", "USB audio input level"},
                  {"value_text", "40%"},
                  {"menu_path", "MENU > Setup > USB > Audio in level"},
                  {"why", "Higher levels overdrive the transmitter and splatter."}},
            Value{{"setting", "DATA mode source"},
                  {"value_text", "USB"},
                  {"menu_path", "MENU > Setup > USB > Data source"},
                  {"why", "In the data modes the radio takes its sound from Pellix."}},
            Value{
                {"setting", "Transceive"}, {"value_text", "ON"}, {"menu_path", ""}, {"why", ""}}})},
      {"rig_tested", "on the air"},
      {"rig_tested_note", "frequency, mode, power and the tuner, by two stations"}};
  // Some ids and values here have meaning in the code of the simulated radio: `tuner` with "on"
  // lowers its SWR readings, and `preamp` with 2 is turned into 1 above 100 MHz. `transmits` sends
  // a control to press_control() instead of set_control().
  f.controls = Value::array(
      {Value{{"id", "tuner"},
             {"kind", "switch"},
             {"label", "Antenna tuner"},
             {"about", "The radio's own tuner, between it and the antenna."},
             {"values", values({{"off", "off"}, {"on", "on"}})}},
       Value{{"id", "preamp"},
             {"kind", "choice"},
             {"label", "Preamplifier"},
             {"values", values({{0, "off"}, {1, "P.AMP 1"}, {2, "P.AMP 2"}})}},
       Value{{"id", "att"},
             {"kind", "switch"},
             {"label", "Attenuator"},
             {"values", values({{"off", "off"}, {"on", "20 dB"}})}},
       Value{{"id", "agc"},
             {"kind", "choice"},
             {"label", "AGC"},
             {"values", values({{"fast", "fast"}, {"mid", "mid"}, {"slow", "slow"}})}},
       Value{{"id", "nb"},
             {"kind", "switch"},
             {"label", "Noise blanker"},
             {"about", "Its rig file can switch it but not read it."},
             {"values", values({{"off", "off"}, {"on", "on"}})}},
       Value{{"id", "tune"},
             {"kind", "action"},
             {"label", "Tune"},
             {"transmits", true},
             {"about", "The radio sends a 10 W carrier while its tuner matches the antenna."},
             {"values", values({{1, "Tune the antenna"}})}}});
  // Used until settings for this radio have been stored, so each value must be one that its
  // control lists. `nb` has no entry because it cannot be read, `tune` because an action has no
  // setting.
  f.initial = Value{{"tuner", "on"}, {"preamp", 1}, {"att", "off"}, {"agc", "mid"}};
  f.unread = {"nb"};
  return f;
}

// The caps stay at their defaults, so nothing can be read or set by command and the keying is by
// VOX. Its frequency is known only as the operator states it, through set_stated().
RigFile ridgeline() {
  RigFile f;
  f.ini = "ridgeline-r20.ini";
  f.name = "Ridgeline R-20";
  f.record =
      Value{{"rig_ini", f.ini},
            {"rig_name", f.name},
            {"rig_about",
             "A 20 W HF transceiver with no computer control. Pellix keys it through its VOX and "
             "goes by the frequency you tell it."},
            {"cat_modes", ""},
            {"rig_freq_ranges", Value::array({Value::array({1800000, 30000000})})},
            {"manual_settings",
             Value::array({Value{{"setting", "VOX"},
                                 {"value_text", "ON, gain 50, delay 0.3 s"},
                                 {"menu_path", "VOX key, hold for menu"},
                                 {"why", "The sound from Pellix keys the transmitter."}},
                           Value{{"setting", "Mode"},
                                 {"value_text", "USB"},
                                 {"menu_path", "MODE key"},
                                 {"why", "Pellix's data signals ride on USB."}}})},
            {"rig_tested", "on the bench"},
            {"rig_tested_note", ""}};
  f.controls = Value::array();
  f.initial = Value::object();
  return f;
}

}  // namespace

const std::vector<RigFile>& rig_files() {
  static const std::vector<RigFile> files = {kestrel(), ridgeline()};
  return files;
}

// Either name finds the file, and the first match wins, so no two entries should share a name.
const RigFile* find_rig_file(const std::string& name) {
  for (const RigFile& f : rig_files())
    if (util::iequals(f.ini, name) || util::iequals(f.name, name)) return &f;
  return nullptr;
}

const Value& band_rows() {
  static const Value rows = [] {
    struct Row {
      const char* band;
      int64_t lo, hi;
      const char* mode;
    };
    // Both ends of a row count as inside, so neighbouring parts meet one hertz apart: 29500000 is
    // usb and 29500001 is fm. Keep the rows ascending and free of overlap, because the lookup
    // takes the first that fits.
    const Row table[] = {
        {"160 m", 1800000, 2000000, "usb"},       {"80 m", 3500000, 4000000, "usb"},
        {"60 m", 5330500, 5406500, "usb"},        {"40 m", 7000000, 7300000, "usb"},
        {"30 m", 10100000, 10150000, "usb"},      {"20 m", 14000000, 14350000, "usb"},
        {"17 m", 18068000, 18168000, "usb"},      {"15 m", 21000000, 21450000, "usb"},
        {"12 m", 24890000, 24990000, "usb"},      {"10 m", 28000000, 29500000, "usb"},
        {"10 m", 29500001, 29700000, "fm"},       {"6 m", 50000000, 51000000, "usb"},
        {"6 m", 51000001, 54000000, "fm"},        {"4 m", 70000000, 70500000, "usb"},
        {"2 m", 144000000, 144500000, "usb"},     {"2 m", 144500001, 148000000, "fm"},
        {"1.25 m", 222000000, 222250000, "usb"},  {"1.25 m", 222250001, 225000000, "fm"},
        {"70 cm", 420000000, 431999999, "fm"},    {"70 cm", 432000000, 433000000, "usb"},
        {"70 cm", 433000001, 450000000, "fm"},    {"33 cm", 902000000, 903000000, "usb"},
        {"33 cm", 903000001, 928000000, "fm"},    {"23 cm", 1240000000, 1295999999, "fm"},
        {"23 cm", 1296000000, 1300000000, "usb"},
    };
    Value out = Value::array();
    for (const Row& r : table)
      out.push_back(Value{{"band", r.band}, {"lo_hz", r.lo}, {"hi_hz", r.hi}, {"mode", r.mode}});
    return out;
  }();
  return rows;
}

// For example 146520000 gives "fm" and 432100000 gives "usb", while 100000000 lies in no row and
// gives "", which fm_answer() treats as not FM.
std::string band_part_mode(double hz) {
  for (const Value& row : band_rows())
    if (number(row, "lo_hz") <= hz && hz <= number(row, "hi_hz")) return text(row, "mode");
  return "";
}

}  // namespace pellix::station
