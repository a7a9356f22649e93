#include "radio_models.h"

#include <cmath>

#include "pellix/util.h"

namespace pellix::station {

namespace {

CatFunction fn(std::string name, std::string sent, std::string expected, std::string received) {
  bool ok = received.size() == expected.size();
  for (size_t i = 0; ok && i < expected.size(); ++i)
    ok = expected[i] == '.' || expected[i] == received[i];
  return {std::move(name), std::move(sent), std::move(expected), std::move(received), ok};
}

RigModel ic7300() {
  RigModel m;
  m.radio_name = "Icom IC-7300";
  m.rig_file = "icom-ic7300.rig";
  m.port = "/dev/ttyUSB0";
  m.usb_serial = "IC-7300 02010937";
  m.baud = 19200;
  m.can_read_meter = true;
  m.can_lower_power = true;
  m.low_hz = 100;
  m.high_hz = 2900;
  m.howto = {{"Meter",
              "Touch the meter on the radio's screen until it shows Po; the station reads it "
              "over CAT."},
             {"Sound", "Set the radio to USB-D with the USB MOD level at about 50%."}};
  const std::string ok = "FE FE E0 94 FB FD";
  m.functions = {
      fn("read the frequency", "FE FE 94 E0 03 FD", "FE FE E0 94 03 .. .. .. .. .. FD",
         "FE FE E0 94 03 00 40 07 14 00 FD"),
      fn("set the frequency", "FE FE 94 E0 05 00 40 07 14 00 FD", ok, ok),
      fn("read the mode", "FE FE 94 E0 04 FD", "FE FE E0 94 04 .. .. FD",
         "FE FE E0 94 04 01 01 FD"),
      fn("set the mode", "FE FE 94 E0 06 01 01 FD", ok, ok),
      fn("read the data mode", "FE FE 94 E0 1A 06 FD", "FE FE E0 94 1A 06 .. .. FD",
         "FE FE E0 94 1A 06 01 01 FD"),
      fn("read the power setting", "FE FE 94 E0 14 0A FD", "FE FE E0 94 14 0A .. .. FD",
         "FE FE E0 94 14 0A 00 00 FD"),
      fn("set the power", "FE FE 94 E0 14 0A 00 00 FD", ok, ok),
      fn("read the S meter", "FE FE 94 E0 15 02 FD", "FE FE E0 94 15 02 .. .. FD",
         "FE FE E0 94 15 02 00 42 FD"),
      fn("read the power meter", "FE FE 94 E0 15 11 FD", "FE FE E0 94 15 11 .. .. FD",
         "FE FE E0 94 15 11 00 00 FD"),
      fn("read the ALC meter", "FE FE 94 E0 15 13 FD", "FE FE E0 94 15 13 .. .. FD",
         "FE FE E0 94 15 13 00 00 FD"),
      fn("read the SWR meter", "FE FE 94 E0 15 12 FD", "FE FE E0 94 15 12 .. .. FD",
         "FE FE E0 94 15 12 00 12 FD"),
      fn("read the transmit flag", "FE FE 94 E0 1C 00 FD", "FE FE E0 94 1C 00 .. FD",
         "FE FE E0 94 1C 00 00 FD"),
  };
  m.key_on = fn("key the radio", "FE FE 94 E0 1C 00 01 FD", ok, ok);
  m.key_off = fn("release the key", "FE FE 94 E0 1C 00 00 FD", ok, ok);
  return m;
}

RigModel ft817() {
  RigModel m;
  m.radio_name = "Yaesu FT-817ND";
  m.rig_file = "yaesu-ft817.rig";
  m.port = "/dev/ttyUSB0";
  m.usb_serial = "A10KQ3VZ";
  m.baud = 4800;
  m.phone_volume = 30;
  m.low_hz = 300;
  m.high_hz = 2700;
  m.howto = {{"Meter",
              "Press F, then choose METER: ALC, so the bars show what the sound card "
              "drives."},
             {"Sound",
              "Use DIG mode with the data jack connected; the MIC gain has no effect "
              "there."}};
  m.functions = {
      fn("read the frequency and mode", "00 00 00 00 03", ".. .. .. .. ..", "01 40 70 00 01"),
      fn("set the frequency", "01 40 70 00 01", "", ""),
      fn("set the mode", "0C 00 00 00 07", "", ""),
      fn("read the receive status", "00 00 00 00 E7", "..", "09"),
      fn("read the transmit status", "00 00 00 00 F7", "..", ""),
      fn("read the power setting", "00 79 00 00 BB", ".. ..", "00"),
  };
  m.key_on = fn("key the radio", "00 00 00 00 08", "..", "00");
  m.key_off = fn("release the key", "00 00 00 00 88", "..", "00");
  return m;
}

// A radio the station knows only by name: its CAT port answers nothing.
RigModel unknown(const std::string& rig) {
  RigModel m;
  m.radio_name = rig;
  m.rig_file = util::lower(rig) + ".rig";
  for (char& c : m.rig_file)
    if (c == ' ' || c == '/') c = '-';
  m.port = "/dev/ttyUSB0";
  m.low_hz = 300;
  m.high_hz = 2700;
  m.howto = {{"Meter", "Set the radio's meter to its power (Po) or its ALC reading."}};
  m.functions = {fn("read the frequency", "(as the rig file says)", "..", ""),
                 fn("read the mode", "(as the rig file says)", "..", ""),
                 fn("read the transmit flag", "(as the rig file says)", "..", "")};
  m.key_on = fn("key the radio", "(as the rig file says)", "", "");
  m.key_off = fn("release the key", "(as the rig file says)", "", "");
  return m;
}

}  // namespace

RigModel rig_model(const std::string& rig) {
  std::string r = util::lower(rig);
  if (r.find("7300") != std::string::npos) return ic7300();
  if (r.find("817") != std::string::npos) return ft817();
  return unknown(rig);
}

double passband(const RigModel& m, double hz) {
  if (hz >= m.low_hz && hz <= m.high_hz) return 1;
  double off = hz < m.low_hz ? m.low_hz - hz : hz - m.high_hz;
  return std::exp(-off / 80);
}

}  // namespace pellix::station
