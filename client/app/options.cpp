/*
 * Turns the command line's words into an Options record. parse_options looks each word up in the
 * kOptions table and hands its value to that row's set function, which checks and stores it. Once
 * all words are read, check_together judges the combinations. The first failure ends the parse,
 * with a message for the operator in error and no options returned.
 */
#include "app/options.h"

#include "pellix/station/client.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "pellix/station/secrets.h"

namespace pellix::client {

namespace {

// Empty names are dropped: "chat,,mail," gives "chat" and "mail", and an empty list gives none.
std::vector<std::string> split_names(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  // After a trailing comma start equals the size; substr still allows that and returns an empty
  // name.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
    if (!name.empty()) out.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The whole string must be a number, so "30x", " 30", "+30" and "" are refused. Look at out only
// on success: "30x" returns false but has already written 30 to it.
bool read_int(const std::string& s, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Each option: its name, whether a value follows it, and what it sets (false, with the
// error, when the value will not do).
struct OptionKind {
  const char* name;
  bool takes_value;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  bool (*set)(Options& o, const std::string& value, std::string& error);
};

// Always returns true, so that a table row can store a value and report success in one expression.
template <typename T, typename U>
bool set(T& field, const U& value) {
  field = value;
  return true;
}

bool refuse(std::string& error, std::string why) {
  error = std::move(why);
  return false;
}

// Splits at the last colon, so that an IPv6 address in brackets keeps its own: "[::1]:7300" gives
// host "[::1]" and port 7300, and the brackets are then taken off to leave "::1". Nothing is
// stored until the port has passed, so a refused value leaves the options as they were.
bool set_station(Options& o, const std::string& value, std::string& error) {
  size_t colon = value.rfind(':');
  int port = 0;
  if (colon == std::string::npos || colon == 0 || !read_int(value.substr(colon + 1), port) ||
      port < 1 || port > 65535) {
    error = "--station wants HOST:PORT, not \"" + value + "\"";
    return false;
  }
  o.station_host = value.substr(0, colon);
  if (o.station_host.size() > 2 && o.station_host.front() == '[' && o.station_host.back() == ']') {
    o.station_host = o.station_host.substr(1, o.station_host.size() - 2);
  }
  o.station_port = port;
  return true;
}

// Splits at the first '=', so later ones stay in the record: chat={"a":"x=y"} gives the name
// "chat" and the rest as JSON. The name must not be empty and the JSON must be an object. Giving
// the same name again replaces its earlier record.
bool set_args(Options& o, const std::string& value, std::string& error) {
  size_t at = value.find('=');
  std::optional<Value> rec;
  if (at != std::string::npos && at > 0) rec = parse(std::string_view(value).substr(at + 1));
  if (!rec || !rec->is_object()) {
    error = "--args wants NAME={...}, a name and a JSON record, not \"" + value + "\"";
    return false;
  }
  o.open_args[value.substr(0, at)] = std::move(*rec);
  return true;
}

bool set_scale(Options& o, const std::string& value, std::string& error) {
  char* end = nullptr;
  double s = std::strtod(value.c_str(), &end);
  // end still at the start means no number was read, and a character left at end means something
  // follows it, as in "2x". The isfinite test is needed for "nan", which would slip through both
  // range comparisons.
  if (end == value.c_str() || *end || !std::isfinite(s) || s < 0.5 || s > 4) {
    error = "--scale wants a number from 0.5 to 4";
    return false;
  }
  o.scale = static_cast<float>(s);
  return true;
}

using Arg = const std::string&;
using Error = std::string&;

// A new option needs a row here and its lines in usage(). Names are compared whole, so "--inet"
// does not catch "--inet-insecure". --station-data and --token-file fill the same field, so the
// later one wins.
const OptionKind kOptions[] = {
    {"--help", false, [](Options& o, Arg, Error) { return set(o.help, true); }},
    {"-h", false, [](Options& o, Arg, Error) { return set(o.help, true); }},
    {"--stats", true, [](Options& o, Arg v, Error) { return set(o.stats, v); }},
    {"--quiet", false, [](Options& o, Arg, Error) { return set(o.quiet, true); }},
    {"--inet-insecure", false, [](Options& o, Arg, Error) { return set(o.inet_insecure, true); }},
    {"--inet", true, [](Options& o, Arg v, Error) { return set(o.inet, v); }},
    {"--inet-password-file", true,
     [](Options& o, Arg v, Error) { return set(o.inet_password_file, v); }},
    {"--inet-nickserv-file", true,
     [](Options& o, Arg v, Error) { return set(o.inet_nickserv_file, v); }},
    {"--rig", true,
     [](Options& o, Arg v, Error e) {
       // The parsed rig is only a check here: the text itself is stored, and only if it parsed.
       return station::parse_rig_option(v, e).has_value() && set(o.rig, v);
     }},
    {"--station", true, set_station},
    {"--station-data", true,
     [](Options& o, Arg v, Error) { return set(o.token_file, v + "/" + station::kSeatTokenFile); }},
    {"--token-file", true, [](Options& o, Arg v, Error) { return set(o.token_file, v); }},
    {"--data", true,
     [](Options& o, Arg v, Error e) {
       // An empty data_dir stands for the default folder, so an empty value is refused rather than
       // taken for that.
       if (v.empty()) return refuse(e, "--data needs a folder");
       return set(o.data_dir, v);
     }},
    {"--open", true,
     [](Options& o, Arg v, Error) {
       // Appends, so several --open options add up.
       for (auto& n : split_names(v)) o.open.push_back(n);
       return true;
     }},
    {"--args", true, set_args},
    {"--screenshot", true, [](Options& o, Arg v, Error) { return set(o.screenshot, v); }},
    {"--frames", true,
     [](Options& o, Arg v, Error e) {
       // The lower bound matters to check_together, which reads 0 as "no --frames given".
       if (!read_int(v, o.frames) || o.frames < 1 || o.frames > 100000)
         return refuse(e, "--frames wants a whole number from 1");
       return true;
     }},
    {"--scale", true, set_scale},
    {"--font", true, [](Options& o, Arg v, Error) { return set(o.font, v); }},
    {"--applets", true, [](Options& o, Arg v, Error) { return set(o.applets_dir, v); }},
};

// Returns a pointer into the constant table, or null for an unknown name.
const OptionKind* find_option(const std::string& name) {
  for (const OptionKind& k : kOptions) {
    if (name == k.name) return &k;
  }
  return nullptr;
}

// What goes only with, or never with, another option.
bool check_together(Options& o, std::string& error) {
  // An empty string counts as "not given" in all these checks, so an option set to an empty value
  // is treated as absent.
  if (!o.station_host.empty() && o.token_file.empty()) {
    error = "--station needs the daemon's seat token: --station-data DIR or --token-file FILE";
    return false;
  }
  if (o.station_host.empty() && !o.token_file.empty()) {
    error = "--station-data and --token-file go with --station";
    return false;
  }
  if (!o.rig.empty() && !o.station_host.empty()) {
    error = "--rig is the built-in station's radio: a station daemon takes its own --rig";
    return false;
  }
  // A screenshot without --frames gets 30 frames; this is the one place where the check also
  // changes the options.
  if (!o.screenshot.empty() && o.frames == 0) o.frames = 30;
  if (o.screenshot.empty() && o.frames > 0) {
    error = "--frames goes with --screenshot";
    return false;
  }
  return true;
}

}  // namespace

// The defaults and limits in this text are written by hand: the 30 frames come from check_together
// and the 0.5 to 4 from set_scale, so change them together.
std::string usage() {
  return "Usage: pellix [options]\n"
         "\n"
         "  --station HOST:PORT   use the station daemon there (default: a simulated station\n"
         "                        inside this program)\n"
         "  --station-data DIR    the daemon's data folder, where its seat token is\n"
         "  --token-file FILE     the daemon's seat token (instead of --station-data)\n"
         "  --data DIR            keep settings, applet state and files in DIR\n"
         "                        (default: $XDG_DATA_HOME/pellix or ~/.local/share/pellix)\n"
         "  --open NAME,...       open these applets' windows at the start\n"
         "  --args NAME=RECORD    open NAME's window at the start and hand it the JSON\n"
         "                        record as its opened() arguments\n"
         "  --screenshot FILE     draw --frames frames, save the window as PNG, exit\n"
         "  --frames N            frames to draw before the screenshot (default 30)\n"
         "  --scale X             UI scale for high-density screens (0.5 to 4)\n"
         "  --font FILE           a TrueType font instead of DejaVu Sans\n"
         "  --applets DIR         load the applets from DIR instead of resources/applets\n"
         "  --quiet               the simulated station makes no traffic of its own\n"
         "  --rig hamlib:MODEL[:DEVICE[:BAUD]]\n"
         "  --rig rigctld:HOST:PORT\n"
         "                        the built-in station drives a real radio through Hamlib\n"
         "                        (model 1 is Hamlib's dummy rig; default: simulated radios)\n"
         "  --stats FILE          at exit, write when frames were drawn and presented and\n"
         "                        the applets' draw times (JSON)\n"
         "  --inet URL            the built-in station's internet rooms on an IRC server,\n"
         "                        irc://HOST[:PORT] or ircs://HOST[:PORT]\n"
         "  --inet-insecure       TLS without checking the IRC server's certificate\n"
         "  --inet-password-file FILE, --inet-nickserv-file FILE\n"
         "                        the IRC server's or NickServ's password, in a file only\n"
         "                        you may read\n"
         "  --help                show this\n";
}

// Every element of args is looked up as an option, so the program's own name must not be among
// them.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    std::string name = a;
    size_t eq = a.find('=');
    // Only words starting with "--" are cut at '='. The flag is kept apart from the value, so
    // "--font=" passes an empty value instead of taking the next word.
    bool inline_value = a.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inline_value) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    const OptionKind* kind = find_option(name);
    if (!kind) {
      error = "unknown option " + a;
      return std::nullopt;
    }
    if (kind->takes_value && !inline_value) {
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return std::nullopt;
      }
      // Takes the next word whatever it looks like, and steps past it so that it is not read as an
      // option itself.
      value = args[++i];
    }
    if (!kind->set(o, value, error)) return std::nullopt;
  }
  // Done after the loop, so the order of the options on the command line does not matter.
  if (!check_together(o, error)) return std::nullopt;
  return o;
}

std::string default_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is passed over, as one that is unset or empty is. Without a usable
  // HOME either, the result is a folder relative to the working directory.
  if (xdg && *xdg == '/') return std::string(xdg) + "/pellix";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/pellix";
  return ".pellix";
}

}  // namespace pellix::client
