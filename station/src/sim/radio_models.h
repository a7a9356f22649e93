// The radios of the simulated station's rig files as the radio tests meet them: what the
// rig file lets the station do, how the transmit filter passes tones, and what the radio
// answers over CAT.
#pragma once

#include <string>
#include <vector>

namespace pellix::station {

struct CatFunction {
  std::string name;      // "read the frequency"
  std::string sent;      // the bytes sent, in hex
  std::string expected;  // the answer the rig file expects ("" none, ".." any byte)
  std::string received;  // what the radio answered ("" nothing)
  bool ok = true;        // it answered as the rig file says
  // Measured on the radio (Hamlib) rather than walked from a rig file:
  bool measured = false;
  std::string outcome;  // "works", "fails" or "not offered"
  std::string error;    // Hamlib's error, when it fails
  double ms = -1;       // the reply time
};

struct HowTo {
  std::string label, text;
};

struct RigModel {
  std::string radio_name;  // "Icom IC-7300"
  std::string rig_file;    // "icom-ic7300.rig"
  std::string port;        // the CAT port
  std::string usb_serial;  // the port's USB serial number
  int baud = 0;            // 0: the radio answered at no line speed
  bool can_read_meter = false;
  bool can_lower_power = false;
  bool can_read_power = false;
  double power_min_w = 0;
  int phone_volume = 100;          // percent, as the radio starts
  double low_hz = 0, high_hz = 0;  // the transmit passband
  std::vector<HowTo> howto;
  std::vector<CatFunction> functions;
  CatFunction key_on, key_off;  // the key test's commands
  bool measured = false;        // the CAT profile measures the radio itself (Hamlib)
  std::string unavailable;      // why a real radio cannot be tested now ("" it can)
};

// The model for the station's `rig` switch (a rig file's name, or its radio's); a radio of
// no rig file answers nothing over CAT.
RigModel rig_model(const std::string& rig);

// How much of a tone at hz the transmit filter lets through, 0 to 1.
double passband(const RigModel& m, double hz);

}  // namespace pellix::station
