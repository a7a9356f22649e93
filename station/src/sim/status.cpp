// The station's own facts and the simulation's switches.
#include "../link/records.h"
#include "pellix/util.h"
#include "rig_files.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

// Answers requests for the station's facts, its mail server record and its net, and lets a client
// read and change the simulation's switches. The mail server and net records live in the key-value
// store, with a built-in record standing in when the stored value is not one; the other facts are
// fields of the Impl. sim_set checks the whole request, applies it, saves, sends the notices and
// answers with what sim_get builds. The handlers set up at the end hold the Impl by reference, so
// it must outlive them.
Value mailserver(SimStation::Impl& s) {
  Value m = s.kv("mailserver");
  if (!is_record(m)) m = Value{{"registered", true}, {"server", "mail.pellix.test"}};
  return m;
}

Value net(SimStation::Impl& s) {
  Value n = s.kv("net");
  if (!is_record(n)) n = Value{{"net_name", "EMCOMM"}, {"number", 4}, {"role", "member"}};
  return n;
}

// An empty name passes, because the loop has nothing to refuse; sim_set relies on that to store a
// station that is in no net. Lower case fails, so the caller raises the name to upper case first:
// "emcomm" gets through as "EMCOMM", while "EM-COMM" does not.
bool valid_net_name(const std::string& name) {
  if (name.size() > 8) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

Value get_status(SimStation::Impl& s, Call& c) {
  return Value{{"posture", s.posture()},
               {"callsign", s.call},
               {"grid", s.grid},
               {"session", c.session},
               {"seats", static_cast<int64_t>(s.seats.size())},
               {"tx_inhibited", s.tx_inhibited},
               {"transmitting", s.transmitting},
               {"rig", s.rig},
               {"uptime_ms", s.now() - s.started_ms}};
}

Value sim_get(SimStation::Impl& s) {
  Value v{{"tx_inhibited", s.tx_inhibited},
          {"rig", s.rig},
          {"registered", flag(mailserver(s), "registered")},
          {"net", net(s)},
          {"multi_operator", s.multi_operator},
          {"callsign", s.call},
          {"grid", s.grid},
          {"traffic", s.traffic},
          {"seats", static_cast<int64_t>(s.seats.size())},
          {"test_switches", s.test_switches}};
  // These go in last, so a key that is already in the record would be replaced by the meshcore
  // value.
  const Value mc = meshcore_switches(s);
  for (auto& [k, val] : mc.items()) v[k] = val;
  // The radios the station has rig files for, so a client offers them by name.
  Value files = Value::array();
  for (const RigFile& f : rig_files())
    files.push_back(Value{{"rig_file", f.ini}, {"rig_name", f.name}});
  v["rig_files"] = files;
  return v;
}

// Checks every switch first, so a bad one changes nothing.
Value sim_set(SimStation::Impl& s, Call& c) {
  static const char* known[] = {"tx_inhibited",
                                "rig",
                                "registered",
                                "net",
                                "multi_operator",
                                "callsign",
                                "grid",
                                "traffic",
                                "meshcore_connected",
                                "meshcore_contacts",
                                "meshcore_advert"};
  for (auto& [k, v] : c.params.items()) {
    bool ok = false;
    for (const char* name : known) ok = ok || k == name;
    // The key comes from the client, so only its first 40 bytes at most go into the error text.
    if (!ok) throw CommandError("no such switch: " + util::cut_utf8(k, 40));
    if (!s.test_switches && k != "tx_inhibited" && k != "rig") {
      throw CommandError("`" + k + "` is a switch for tests (pellix-station --test)");
    }
    // These carry text or a record and get their own checks below. What falls through to the last
    // test must be a boolean, which is why the get<bool>() calls further down cannot throw halfway
    // through the changes.
    if (k == "net" || k == "rig" || k == "callsign" || k == "grid" || k == "meshcore_advert")
      continue;
    if (k == "meshcore_contacts") {
      need_whole(c.params, "meshcore_contacts", 0, meshcore_contacts_max());
      continue;
    }
    if (!v.is_boolean()) throw CommandError("`" + k + "` must be true or false");
  }
  std::string new_call, new_net;
  if (c.params.contains("callsign")) {
    new_call = util::upper(need_text(c.params, "callsign", 12));
    if (!valid_callsign(new_call)) throw CommandError("not a callsign: " + new_call);
  }
  if (c.params.contains("net")) {
    const Value& n = c.params["net"];
    // The net may be sent as a plain string or as a record with a net_name.
    new_net = n.is_string() ? n.get<std::string>() : text(n, "net_name");
    new_net = util::upper(new_net);
    if (!valid_net_name(new_net)) throw CommandError("a net name is A-Z and 0-9, at most 8");
  }
  std::string new_rig = c.params.contains("rig") ? need_text(c.params, "rig", 64, true) : "";
  // For the grid and the advert an empty string means there is nothing to change. The rig is
  // applied whenever its key is present.
  std::string new_grid = c.params.contains("grid") ? need_text(c.params, "grid", 8) : "";
  std::string advert =
      c.params.contains("meshcore_advert") ? need_text(c.params, "meshcore_advert", 31) : "";
  if (c.params.contains("rig") && s.opt.rig.kind != RigOption::Kind::simulated)
    throw CommandError("the radio is the station's --rig option while a real one is in use");

  // Two notices are gathered while the changes go in: state_moved leads to push_state,
  // station_moved to a "station" event. A new callsign sets both, a new grid only the first, and
  // traffic neither.
  bool station_moved = false, state_moved = false;
  if (c.params.contains("tx_inhibited")) {
    s.tx_inhibited = c.params["tx_inhibited"].get<bool>();
    station_moved = state_moved = true;
  }
  if (c.params.contains("rig")) {
    s.rig = new_rig;
    station_moved = true;
  }
  if (c.params.contains("multi_operator")) {
    s.multi_operator = c.params["multi_operator"].get<bool>();
    station_moved = true;
  }
  if (c.params.contains("traffic")) s.traffic = c.params["traffic"].get<bool>();
  if (!new_call.empty()) {
    s.call = new_call;
    station_moved = state_moved = true;
  }
  if (!new_grid.empty()) {
    s.grid = new_grid;
    state_moved = true;
  }
  if (c.params.contains("registered")) {
    // The whole record is read and written back, so the server name survives a change of the
    // registered flag.
    Value m = mailserver(s);
    m["registered"] = c.params["registered"].get<bool>();
    s.kv_put("mailserver", m);
    station_moved = true;
  }
  if (c.params.contains("net")) {
    const Value& n = c.params["net"];
    // With no name this still stores a record, with number 0 and an empty role, so net() returns
    // it and does not fall back to the EMCOMM default.
    Value rec{{"net_name", new_net},
              {"number", new_net.empty() ? 0 : whole(n, "number", 1)},
              {"role", new_net.empty() ? "" : text(n, "role", "member")}};
    s.kv_put("net", rec);
    s.emit("net", Value::object());
  }
  if (c.params.contains("meshcore_connected")) {
    meshcore_switch(s, c.params["meshcore_connected"].get<bool>());
  }
  if (c.params.contains("meshcore_contacts"))
    meshcore_contacts_switch(s, whole(c.params, "meshcore_contacts"));
  if (!advert.empty()) meshcore_advert_switch(s, advert);
  // Saving waits until every switch is in place, and the two gathered notices follow it.
  s.save_switches();
  if (state_moved) s.push_state();
  if (station_moved) s.emit("station", Value::object());
  return sim_get(s);
}

}  // namespace

void install_status(SimStation::Impl& s) {
  s.handlers["get_status"] = [&s](Call& c) { return get_status(s, c); };
  s.handlers["get_mailserver_status"] = [&s](Call&) {
    Value m = mailserver(s);
    return Value{{"registered", flag(m, "registered")}, {"server", text(m, "server")}};
  };
  s.handlers["get_net"] = [&s](Call&) { return net(s); };
  s.handlers["sim_get"] = [&s](Call&) { return sim_get(s); };
  s.handlers["sim_set"] = [&s](Call& c) { return sim_set(s, c); };
}

}  // namespace pellix::station
