/*
 * Turns a rig's name into a filled-in RigModel and computes how strongly a tone passes that
 * model's transmit filter. A name found among the rig files gets a model built from its
 * capabilities, with canned CAT exchanges; any other name gets a fallback whose exchanges all
 * fail. Nothing is sent to a port: the replies are fixed text, judged once while the model is
 * built. The filter calculation needs only the model's two band edges.
 */
#include "radio_models.h"

#include <cmath>

#include "pellix/util.h"
#include "rig_files.h"

namespace pellix::station {

namespace {

// Compares the texts character by character, so spacing and letter case count and each '.' stands
// for exactly one character. "A5 83 .. 5A" accepts "A5 83 01 5A", but a reply of another length
// fails before the loop, which also keeps the indexing in range.
CatFunction fn(std::string name, std::string sent, std::string expected, std::string received) {
  bool ok = received.size() == expected.size();
  for (size_t i = 0; ok && i < expected.size(); ++i)
    ok = expected[i] == '.' || expected[i] == received[i];
  CatFunction f;
  // The moves come after the comparison, since they may leave the parameters empty.
  f.name = std::move(name);
  f.sent = std::move(sent);
  f.expected = std::move(expected);
  f.received = std::move(received);
  f.ok = ok;
  return f;
}

// The Kestrel's CAT frames: A5, the command, its bytes, 5A; it answers with the command's
// high bit set.
std::vector<CatFunction> kestrel_functions(const RigCaps& c) {
  const std::string ack = "A5 FB 5A";
  std::vector<CatFunction> out;
  if (c.read_freq)
    out.push_back(
        fn("read the frequency", "A5 01 5A", "A5 81 .. .. .. .. 5A", "A5 81 00 D6 C4 48 5A"));
  if (c.set_freq) out.push_back(fn("set the frequency", "A5 02 00 D6 C4 48 5A", ack, ack));
  if (c.read_mode) out.push_back(fn("read the mode", "A5 03 5A", "A5 83 .. 5A", "A5 83 01 5A"));
  if (c.set_mode) out.push_back(fn("set the mode", "A5 04 01 5A", ack, ack));
  if (c.read_power)
    out.push_back(fn("read the power setting", "A5 05 5A", "A5 85 .. 5A", "A5 85 32 5A"));
  if (c.set_power) out.push_back(fn("set the power", "A5 06 32 5A", ack, ack));
  if (c.read_po)
    out.push_back(fn("read the power meter", "A5 10 5A", "A5 90 .. .. 5A", "A5 90 00 00 5A"));
  if (c.read_alc)
    out.push_back(fn("read the ALC meter", "A5 11 5A", "A5 91 .. .. 5A", "A5 91 00 00 5A"));
  if (c.read_swr)
    out.push_back(fn("read the SWR meter", "A5 12 5A", "A5 92 .. .. 5A", "A5 92 00 0B 5A"));
  if (c.ptt_read)
    out.push_back(fn("read the transmit flag", "A5 20 5A", "A5 A0 .. 5A", "A5 A0 00 5A"));
  // Added whatever the capabilities say, so the list is never empty.
  out.push_back(fn("read the receiver's S meter", "A5 13 5A", "A5 93 .. .. 5A", "A5 93 00 2A 5A"));
  return out;
}

RigModel from_rig_file(const RigFile& f) {
  const RigCaps& c = f.caps;
  RigModel m;
  m.radio_name = f.name;
  m.rig_file = f.ini;
  // Either meter is enough; SWR alone does not count.
  m.can_read_meter = c.read_po || c.read_alc;
  m.can_lower_power = c.set_power;
  m.can_read_power = c.read_power;
  m.power_min_w = c.power_min_w;
  // Any other backend value takes the else branch, leaving functions empty and baud at 0.
  if (c.backend == "cat") {
    m.port = "/dev/ttyUSB0";
    m.usb_serial = "KX710-0419-2231";
    m.baud = 19200;
    m.low_hz = 100;
    m.high_hz = 2900;
    m.howto = {{"Meter",
                "Hold METER until the radio shows Po: the station reads it over CAT, "
                "and it is the one to watch when you read it yourself."},
               {"Sound",
                "Use DATA-USB with the USB audio input level at 40%, as the rig file "
                "asks."}};
    m.functions = kestrel_functions(c);
    m.key_on = fn("key the radio", "A5 21 01 5A", "A5 FB 5A", "A5 FB 5A");
    m.key_off = fn("release the key", "A5 21 00 5A", "A5 FB 5A", "A5 FB 5A");
  } else {
    // Keyed by its VOX, with no computer control: nothing to read, no port to profile.
    m.phone_volume = 30;
    m.low_hz = 300;
    m.high_hz = 2700;
    m.howto = {{"Meter", "Set the meter to ALC and watch it while each tone plays."},
               {"VOX", "Leave the VOX on: the tones key the radio."}};
  }
  return m;
}

// A radio the station knows only by name: its CAT port answers nothing.
RigModel unknown(const std::string& rig) {
  RigModel m;
  m.radio_name = rig;
  // "Foo A/1" becomes "foo-a-1.ini".
  m.rig_file = util::lower(rig) + ".ini";
  for (char& c : m.rig_file)
    if (c == ' ' || c == '/') c = '-';
  m.port = "/dev/ttyUSB0";
  m.low_hz = 300;
  m.high_hz = 2700;
  m.howto = {{"Meter", "Set the radio's meter to its power (Po) or its ALC reading."}};
  // An empty reply cannot match the two characters of "..", so each entry ends with ok false.
  m.functions = {fn("read the frequency", "(as the rig file says)", "..", ""),
                 fn("read the mode", "(as the rig file says)", "..", ""),
                 fn("read the transmit flag", "(as the rig file says)", "..", "")};
  return m;
}

}  // namespace

RigModel rig_model(const std::string& rig) {
  // A null result means no rig file matched.
  if (const RigFile* f = find_rig_file(rig)) return from_rig_file(*f);
  return unknown(rig);
}

double passband(const RigModel& m, double hz) {
  if (hz >= m.low_hz && hz <= m.high_hz) return 1;
  double off = hz < m.low_hz ? m.low_hz - hz : hz - m.high_hz;
  // Falls off exponentially from 1 at the edge: with high_hz 2700, a 2860 Hz tone is 160 Hz
  // outside and gives exp(-2), about 0.14.
  return std::exp(-off / 80);
}

}  // namespace pellix::station
