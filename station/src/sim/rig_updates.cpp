// Rig files at the station: the list of rig files with each file's status, the operator's
// choices for a file, and the scheduled check, which installs new versions by itself but
// leaves out the file of the radio in use and any file the operator edited.
#include "pellix/util.h"
#include "rig_files.h"
#include "station_impl.h"
#include "updates_store.h"

namespace pellix::station {

namespace {

constexpr int64_t kFetchMs = 2000;     // fetching the list of rig files
constexpr int64_t kDownloadMs = 2000;  // one rig file
constexpr size_t kFileMax = 120;

// --- the list ---

Value manifest(SimStation::Impl& s) {
  Value m = s.kv("rig_manifest");
  if (is_record(m)) return m;
  m = Value{{"manifest_state", "ok"},
            {"manifest_error", ""},
            {"manifest_unix", s.now() / 1000 - 7200},
            {"next_auto_unix", 0},
            {"release_catalog", true}};
  s.kv_put("rig_manifest", m);
  return m;
}

// The station names its radio by the rig file or by the radio's name.
bool in_use(SimStation::Impl& s, const Value& row) {
  return !s.rig.empty() && (util::iequals(text(row, "rig_file"), s.rig) ||
                            util::iequals(text(row, "rig_name"), s.rig));
}

std::string name_of(const Value& row) {
  std::string name = text(row, "rig_name");
  return name.empty() ? text(row, "rig_file") : name;
}

Value shown(SimStation::Impl& s, const Value& row) {
  Value r = shown_row(row);
  r["rig_in_use"] = in_use(s, row);
  return r;
}

Value list_answer(SimStation::Impl& s) {
  Value m = manifest(s);
  Value rigs = Value::array();
  int64_t current = 0;
  for (const Value& row : rig_rows(s)) {
    std::string status = text(row, "rig_status");
    if (status == "current" || status == "updated") ++current;
    rigs.push_back(shown(s, row));
  }
  Value out = shown_row(m);
  out["rigs"] = rigs;
  out["rigs_listed"] = static_cast<int64_t>(rigs.size());
  out["rigs_current"] = current;
  out["rig_history"] = history_of(s, "rig");
  return out;
}

void add_history(SimStation::Impl& s, const Value& row, const std::string& what, int64_t version,
                 const std::string& note = "") {
  put_history(s, "rig",
              Value{{"hist_what", what},
                    {"hist_name", text(row, "rig_name")},
                    {"hist_file", text(row, "rig_file")},
                    {"hist_version", version},
                    {"hist_note", note},
                    {"hist_unix", s.now() / 1000}});
}

std::string custom_name(const Value& row) {
  std::string base = text(row, "rig_file");
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".ini") == 0)
    base.resize(base.size() - 4);
  return base + "-custom.ini";
}

// --- downloads ---

// What a finished download becomes: installed now, waiting for the radio, or the new file
// beside the operator's own copy.
enum class Then { install, wait, use_new };

std::string what_of(const Value& row) { return "rig:" + text(row, "rig_file"); }

std::string installed_sha256(const Value& row) {
  std::string d = text(row, "sim_sha256");
  return d.empty() ? util::sha256(sim_copy_bytes(what_of(row),
                                                 std::to_string(whole(row, "rig_have_version"))))
                   : d;
}

// The file a new version replaces is kept, so the operator can go back to it; not the
// operator's own file (it is kept beside as the custom copy) nor one of a version the lists
// do not know.
void keep_replaced(SimStation::Impl& s, Value& r, int64_t v) {
  int64_t old = whole(r, "rig_have_version", -1);
  std::string from = text(r, "rig_from");
  if (old > 0 && old != v && from != "station" && r.contains("rig_have_version")) {
    std::string version = std::to_string(old);
    keep_copy(s, what_of(r), {version, installed_sha256(r), sim_copy_bytes(what_of(r), version)});
    r["rig_previous_version"] = old;
    r["sim_previous_from"] = from;
  } else {
    r.erase("rig_previous_version");
    r.erase("sim_previous_from");
    drop_kept_copy(s, what_of(r));
  }
  r.erase("rig_held");
}

void installed(SimStation::Impl& s, Value& r, int64_t v) {
  keep_replaced(s, r, v);
  r["sim_sha256"] = util::sha256(sim_copy_bytes(what_of(r), std::to_string(v)));
  r["rig_status"] = "updated";
  r["rig_have_version"] = v;
  r["rig_updated_version"] = v;
  r["rig_updated_unix"] = s.now() / 1000;
  r["rig_from"] = "update";
  r["rig_error"] = "";
  if (in_use(s, r)) s.log("the radio is opened again with " + text(r, "rig_file"));
}

void finish(SimStation::Impl& s, const std::string& file, Then then) {
  auto row = rig_row(s, file);
  if (!row || text(*row, "rig_status") != "downloading") return;
  Value r = *row;
  r["rig_download"] = "";
  int64_t v = whole(r, "rig_new_version");
  if (std::string fail = text(r, "sim_fail"); !fail.empty()) {
    r.erase("sim_fail");  // the simulation fails it once
    r["rig_status"] = "failed";
    r["rig_error"] = fail;
    add_history(s, r, "failed", v, fail);
  } else if (then == Then::wait) {
    r["rig_status"] = "waiting_in_use";
    add_history(s, r, "waiting", v);
  } else if (then == Then::use_new) {
    installed(s, r, v);
    add_history(s, r, "own_moved", v, "your copy is kept as " + custom_name(r));
  } else {
    installed(s, r, v);
    add_history(s, r, "installed", v);
  }
  put_rig_row(s, r);
}

void download(SimStation::Impl& s, Value r, Then then) {
  r["rig_status"] = "downloading";
  r["rig_download"] = "fetching";
  r["rig_error"] = "";
  put_rig_row(s, r);
  std::string file = text(r, "rig_file");
  s.after(kDownloadMs, [&s, file, then] { finish(s, file, then); });
}

// --- the operator's choices ---

std::string install(SimStation::Impl& s, Value r) {
  std::string status = text(r, "rig_status");
  std::string name = name_of(r);
  if (in_use(s, r) && s.transmitting) throw CommandError(name + ": not while the radio transmits");
  int64_t v = whole(r, "rig_new_version");
  if (status == "step_aside") {
    int64_t shipped = whole(r, "rig_shipped_version");
    r["rig_status"] = "current";
    r["rig_have_version"] = shipped;
    r["rig_from"] = "bundled";
    r.erase("rig_previous_version");  // the file that came with Pellix is the way back now
    drop_kept_copy(s, what_of(r));
    put_rig_row(s, r);
    add_history(s, r, "stepped_aside", shipped);
    return name + ": back to the rig file that came with Pellix.";
  }
  if (status == "waiting_in_use") {
    installed(s, r, v);
    put_rig_row(s, r);
    add_history(s, r, "installed", v);
    return util::format("%s: version %lld is in use now.", name.c_str(), (long long)v);
  }
  if (status != "available" && status != "failed")
    throw CommandError(name + " has nothing to install");
  download(s, r, Then::install);
  return util::format("%s: downloading version %lld.", name.c_str(), (long long)v);
}

Value rig_update(SimStation::Impl& s, Call& c) {
  std::string file = need_text(c.params, "rig_file", kFileMax);
  std::string action = need_text(c.params, "action", 16);
  auto row = rig_row(s, file);
  if (!row) throw CommandError("no such rig file: " + file);
  std::string status = text(*row, "rig_status");
  std::string name = name_of(*row);
  std::string message;
  if (action == "install") {
    message = install(s, *row);
  } else if (action == "keep_mine") {
    if (status != "own_copy") throw CommandError(name + ": there is no new version to refuse");
    Value r = *row;
    r["rig_status"] = "own_kept";
    put_rig_row(s, r);
    add_history(s, r, "kept_own", whole(r, "rig_have_version"));
    message = name + ": your own copy stays.";
  } else if (action == "use_new") {
    if (status != "own_copy" && status != "own_kept")
      throw CommandError(name + ": there is no own copy to set aside");
    download(s, *row, Then::use_new);
    message = name + ": downloading the new one; your copy is kept as " + custom_name(*row) + ".";
  } else {
    throw CommandError("`action` is \"install\", \"keep_mine\" or \"use_new\"");
  }
  return Value{{"message", message}};
}

// --- fetching the list ---

void fetched(SimStation::Impl& s, bool by_itself) {
  Value m = manifest(s);
  m["manifest_state"] = "ok";
  m["manifest_error"] = "";
  m["manifest_unix"] = s.now() / 1000;
  s.kv_put("rig_manifest", m);
  if (!by_itself) return;
  for (const Value& r : rig_rows(s)) {
    // The operator's own files and the radio in use are never changed under them.
    if (text(r, "rig_status") != "available" || text(r, "rig_from") == "station") continue;
    if (flag(r, "rig_held")) continue;  // the operator went back from it
    download(s, r, in_use(s, r) ? Then::wait : Then::install);
  }
}

void fetch(SimStation::Impl& s, bool by_itself) {
  Value m = manifest(s);
  if (text(m, "manifest_state") == "fetching") return;
  m["manifest_state"] = "fetching";
  s.kv_put("rig_manifest", m);
  s.after(kFetchMs, [&s, by_itself] { fetched(s, by_itself); });
}

Value list_rig_updates(SimStation::Impl& s, Call& c) {
  Value m = manifest(s);
  int64_t age_s = s.now() / 1000 - whole(m, "manifest_unix");
  bool stale = whole(m, "manifest_unix") <= 0 || age_s * 1000 > kUpdateCheckEveryMs;
  if (flag(c.params, "refresh") || (flag(c.params, "auto_refresh") && stale)) fetch(s, false);
  return list_answer(s);
}

// --- seeds and a restart ---

Value rig(const std::string& file, const std::string& name, const char* status, int64_t have,
          const char* from, int64_t fresh, const char* change) {
  Value r{{"rig_file", file},
          {"rig_name", name},
          {"rig_status", status},
          {"rig_from", from},
          {"rig_new_version", fresh},
          {"rig_download", ""},
          {"rig_shipped_version", have},
          {"rig_change", change},
          {"rig_error", ""}};
  if (have >= 0) r["rig_have_version"] = have;  // absent: a version the lists do not know
  return r;
}

void seed(SimStation::Impl& s) {
  if (!rig_rows(s).empty()) return;
  // The radios the station drives, then files of its rigs folder for other radios.
  std::vector<Value> rows;
  const auto& files = rig_files();
  for (size_t i = 0; i < files.size(); ++i) {
    rows.push_back(i == 0 ? rig(files[i].ini, files[i].name, "available", 5, "bundled", 6,
                                "Keying through the data port holds the transmitter for the "
                                "whole frame.")
                          : rig(files[i].ini, files[i].name, "current", 12, "bundled", 12, ""));
  }
  rows.push_back(rig("marlin-m100.ini", "Marlin M-100", "available", 6, "update", 7,
                     "Reads the power meter of the newer firmware."));
  rows.push_back(rig("heron-hf450.ini", "Heron HF-450", "own_copy", 3, "station", 4,
                     "The narrow filter is chosen by name."));
  rows.push_back(rig("tern-t7.ini", "Tern T-7", "unknown", -1, "station", 2, ""));
  Value gannet = rig("gannet-g2.ini", "Gannet G-2", "failed", 1, "bundled", 2, "");
  gannet["rig_error"] = "the download stopped: the server closed the connection";
  rows.push_back(gannet);
  for (size_t i = 0; i < rows.size(); ++i) put_rig_row(s, rows[i], static_cast<int64_t>(i));
  if (files.size() > 1)
    put_history(s, "rig",
                Value{{"hist_what", "installed"},
                      {"hist_name", files[1].name},
                      {"hist_file", files[1].ini},
                      {"hist_version", 12},
                      {"hist_note", ""},
                      {"hist_unix", s.now() / 1000 - 50 * 3600}});
}

// A download the station was doing when it stopped has failed; a file that waited for the
// radio goes in now, before the radio is opened.
void settle(SimStation::Impl& s) {
  for (Value r : rig_rows(s)) {
    std::string status = text(r, "rig_status");
    if (status == "downloading") {
      r["rig_status"] = "failed";
      r["rig_download"] = "";
      r["rig_error"] = "the station stopped during the download";
      put_rig_row(s, r);
    } else if (status == "waiting_in_use") {
      int64_t v = whole(r, "rig_new_version");
      installed(s, r, v);
      put_rig_row(s, r);
      add_history(s, r, "installed", v);
    }
  }
  Value m = manifest(s);
  if (text(m, "manifest_state") == "fetching") {
    m["manifest_state"] = "failed";
    m["manifest_error"] = "the station stopped while it was fetching the list";
    s.kv_put("rig_manifest", m);
  }
}

}  // namespace

// Back to the rig file an update replaced, checked as it was installed; the newer one is
// offered again but not put in by the scheduled check. The radio in use opens again with it.
Value rig_go_back(SimStation::Impl& s, const std::string& file) {
  if (file.empty() || file.size() > kFileMax) throw CommandError("`id` names a rig file");
  auto row = rig_row(s, file);
  if (!row) throw CommandError("no such rig file: " + file);
  Value r = *row;
  std::string name = name_of(r);
  int64_t previous = whole(r, "rig_previous_version");
  if (previous <= 0) throw CommandError("no version before the update is kept for " + name);
  if (text(r, "rig_status") == "downloading") throw CommandError(name + " is downloading");
  if (in_use(s, r) && s.transmitting) throw CommandError(name + ": not while the radio transmits");
  auto copy = kept_copy(s, what_of(r));
  std::string version = std::to_string(previous);
  if (std::string fault = kept_copy_fault(copy, version); !fault.empty()) {
    s.log(name + ": not back to version " + version + ": " + fault);
    throw CommandError(name + ": " + fault);
  }
  int64_t from = whole(r, "rig_have_version");
  r["rig_have_version"] = previous;
  r["rig_new_version"] = from;
  r["rig_from"] = text(r, "sim_previous_from", "bundled");
  r["rig_status"] = "available";
  r["rig_error"] = "";
  r["sim_sha256"] = copy->sha256;
  r["rig_held"] = true;
  r.erase("rig_previous_version");
  r.erase("sim_previous_from");
  drop_kept_copy(s, what_of(r));
  put_rig_row(s, r);
  add_history(s, r, "went_back", previous);
  if (in_use(s, r)) s.log("the radio is opened again with " + file);
  return Value{{"message", util::format("%s: back to version %lld.", name.c_str(),
                                        static_cast<long long>(previous))}};
}

void rig_set_next_check(SimStation::Impl& s, int64_t next_ms) {
  Value m = manifest(s);
  m["next_auto_unix"] = next_ms / 1000;
  s.kv_put("rig_manifest", m);
}

void rig_scheduled_check(SimStation::Impl& s, int64_t next_ms) {
  rig_set_next_check(s, next_ms);
  fetch(s, true);
}

void install_rig_updates(SimStation::Impl& s) {
  seed(s);
  settle(s);
  s.handlers["list_rig_updates"] = [&s](Call& c) { return list_rig_updates(s, c); };
  s.handlers["rig_update"] = [&s](Call& c) { return rig_update(s, c); };
}

}  // namespace pellix::station
