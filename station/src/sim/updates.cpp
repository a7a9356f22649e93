// Updates at the station: the view of applets and map packs with their lists and history,
// the product's release, and the scheduled check. Downloads and installs run on the
// station's clock; the scheduled check updates what may go in by itself. Rig files are in
// rig_updates.cpp.
#include <cmath>

#include "pellix/util.h"
#include "station_impl.h"
#include "updates_store.h"

namespace pellix::station {

namespace {

// Moves applets and map packs through a simulated update, with timers in place of a network. Rows
// and lists are kept in the station's store; a step reads its row again, writes the changed copy
// back and emits the full view. A press on update and the scheduled check meet in start_update,
// which runs step_update until finish_update puts the version in place or fails it. Keys starting
// with sim_ steer the simulation. Timers do not survive a restart, so install_updates settles
// interrupted work before it schedules any check.
constexpr int64_t kFetchMs = 2000;    // fetching a list
constexpr int64_t kStepMs = 1000;     // one step of a download
constexpr int64_t kInstallMs = 1500;  // putting a downloaded copy in place
constexpr int64_t kReleaseCheckMs = 2500;
constexpr size_t kIdMax = 120;

// --- the lists of the view ---

Value lists(SimStation::Impl& s) {
  // The result is a copy with both lists filled in as records, so callers can index either one
  // without a test. Changes to it last only once they go through put_lists.
  Value l = s.kv("update_lists");
  if (!is_record(l)) l = Value::object();
  for (const char* which : {"applets", "map_packs"})
    if (!is_record(field(l, which))) l[which] = Value{{"state", "none"}};
  return l;
}

void put_lists(SimStation::Impl& s, const Value& l) { s.kv_put("update_lists", l); }

Value view(SimStation::Impl& s) {
  Value out{{"lists", lists(s)}, {"applets", Value::array()}, {"map_packs", Value::array()}};
  for (const Value& row : update_rows(s, "applet")) out["applets"].push_back(shown_row(row));
  for (const Value& row : update_rows(s, "map_pack")) out["map_packs"].push_back(shown_row(row));
  out["history"] = history_of(s, "local");
  return out;
}

// Builds the view from the store, so rows and lists must be written before this is called or
// clients get the old ones.
void changed(SimStation::Impl& s) { s.emit("updates", view(s)); }

void add_history(SimStation::Impl& s, const Value& row, const std::string& what,
                 const std::string& said = "") {
  // The station's clock counts milliseconds, while history times are in seconds.
  put_history(s, "local",
              Value{{"what", what},
                    {"title", text(row, "title")},
                    {"text", said},
                    {"kind", text(row, "kind")},
                    {"id", text(row, "id")},
                    {"time", s.now() / 1000}});
}

// --- one row's update: download in steps, then install ---

std::string what_of(const Value& row) { return text(row, "kind") + ":" + text(row, "id"); }

// The digest of the copy in place: the one taken when it went in.
std::string installed_sha256(const Value& row) {
  std::string d = text(row, "sim_sha256");
  // Seeded rows have no stored digest, so theirs is worked out from the simulated bytes of the
  // version in `have`.
  return d.empty() ? util::sha256(sim_copy_bytes(what_of(row), text(row, "have"))) : d;
}

// The copy an update is about to replace is kept, so the operator can go back to it. A copy
// the operator changed is kept as `backup` instead, which has its own way back.
void keep_replaced(SimStation::Impl& s, Value& r) {
  std::string have = text(r, "have");
  // A plain update of ridgeburst from 2.1.0 files that copy and sets `previous` to "2.1.0". When
  // nothing was installed, or a `backup` is held, the older kept copy is dropped together with
  // `previous`, so the field and the stored copy stay in step.
  if (have.empty() || !text(r, "backup").empty() || flag(r, "sim_replacing_edited")) {
    r.erase("previous");
    drop_kept_copy(s, what_of(r));
  } else {
    keep_copy(s, what_of(r), {have, installed_sha256(r), sim_copy_bytes(what_of(r), have)});
    r["previous"] = have;
  }
  r.erase("sim_replacing_edited");
  r.erase("held");
  // A row held back after going back updates by itself again once it is updated.
  if (r.contains("sim_automatic")) {
    // sim_automatic holds the setting from before the operator went back; local_go_back stored it
    // when it turned `automatic` off.
    r["automatic"] = flag(r, "sim_automatic");
    r.erase("sim_automatic");
  }
}

std::string size_words(double bytes) { return bytes > 0 ? util::bytes(bytes) : "?"; }

void step_update(SimStation::Impl& s, const std::string& kind, const std::string& id, int step);

// Runs once the install time has passed and reads the row afresh, since it may have changed
// meanwhile; a row that is gone or no longer downloading is left alone. On failure `have` and
// `available` stay as they were, and cannot_update lets a failed row through, so a second press
// can succeed.
void finish_update(SimStation::Impl& s, const std::string& kind, const std::string& id) {
  auto row = update_row(s, kind, id);
  if (!row || text(*row, "state") != "downloading") return;
  Value r = *row;
  std::string fail = text(r, "sim_fail");
  if (!fail.empty()) {
    r.erase("sim_fail");  // the simulation fails it once
    r["state"] = "failed";
    r["error"] = fail;
    r["note"] = "";
    put_update_row(s, r);
    add_history(s, r, "failed", fail);
    s.log("update of " + text(r, "title") + " failed: " + fail);
  } else {
    std::string how = flag(r, "sim_by_itself") ? "updated_automatically" : "updated";
    // This must come before `have` is overwritten, because it reads the outgoing version and its
    // digest from the row. The new digest is taken after `have` changes, and `available` is
    // cleared only once it has been copied.
    keep_replaced(s, r);
    r["have"] = text(r, "available");
    r["sim_sha256"] = util::sha256(sim_copy_bytes(what_of(r), text(r, "have")));
    r["available"] = "";
    r["bytes"] = 0;
    r["state"] = "current";
    r["have_from"] = "";
    r["note"] = "";
    r["error"] = "";
    put_update_row(s, r);
    add_history(s, r, how);
    s.log(text(r, "title") + " is now " + text(r, "have"));
  }
  changed(s);
}

// Each call shows one step and books the next. Downloads over 10 million bytes take 8 steps,
// others 3. For checkers, at 184000 bytes, the note reads 0%, 33% and 66% a second apart,
// installing starts at 3 seconds and the new version is in place at 4.5 seconds.
void step_update(SimStation::Impl& s, const std::string& kind, const std::string& id, int step) {
  auto row = update_row(s, kind, id);
  // The row is read again at each step, so a download whose row has gone or left "downloading"
  // stops here without booking more work.
  if (!row || text(*row, "state") != "downloading") return;
  Value r = *row;
  double bytes = number(r, "bytes");
  int steps = bytes > 10e6 ? 8 : 3;
  if (step >= steps) {
    r["note"] = "Installing " + text(r, "available") + "...";
    put_update_row(s, r);
    changed(s);
    s.after(kInstallMs, [&s, kind, id] { finish_update(s, kind, id); });
    return;
  }
  int percent = 100 * step / steps;
  r["note"] = util::format("Downloading %s: %d%% of %s", text(r, "available").c_str(), percent,
                           size_words(bytes).c_str());
  put_update_row(s, r);
  changed(s);
  // The timer copies the kind and id, because the strings behind these references may be gone when
  // it runs. The row itself is not carried along, so no step writes back an outdated one.
  s.after(kStepMs, [&s, kind, id, step] { step_update(s, kind, id, step + 1); });
}

// What stands in the way of updating a row, "" for nothing.
std::string cannot_update(const Value& row) {
  // Failed and edited rows may be updated as well as available ones: the first as another try, the
  // second because update sets the changed copy aside. A state that is not named here ends in the
  // last message, as if the row were not listed.
  std::string state = text(row, "state");
  std::string title = text(row, "title");
  if (state == "available" || state == "failed" || state == "edited") return "";
  if (state == "current") return title + " is up to date";
  if (state == "downloading") return title + " is updating already";
  if (state == "own") return "your own copy of " + title + " is used; the list does not change it";
  if (state == "needs_newer") return title + " " + text(row, "available") + " needs a newer Pellix";
  return title + " is not on the list";
}

// The row must be stored as downloading before step_update runs, since that reads it from the
// store and does nothing in any other state. sim_by_itself stays on the row so that finish_update
// can pick the right word for the history.
void start_update(SimStation::Impl& s, Value row, bool by_itself) {
  row["state"] = "downloading";
  row["error"] = "";
  row["sim_by_itself"] = by_itself;
  put_update_row(s, row);
  step_update(s, text(row, "kind"), text(row, "id"), 0);
}

Value update(SimStation::Impl& s, Call& c) {
  std::string kind = need_text(c.params, "kind", 16);
  if (kind != "applet" && kind != "map_pack")
    throw CommandError("`kind` is \"applet\" or \"map_pack\"");
  std::string id = need_text(c.params, "id", kIdMax);
  auto row = update_row(s, kind, id);
  if (!row) throw CommandError("no such " + kind + ": " + id);
  // The refusal comes before anything is written, so a row that is already downloading does not
  // get a second chain of timers.
  if (std::string why = cannot_update(*row); !why.empty()) throw CommandError(why);
  Value r = *row;
  // The operator's changed copy is kept, so they can go back to it.
  if (text(r, "state") == "edited") {
    // For the seeded meshcore row this sets `backup` to "1.2.0" while 1.3.0 goes in. The flag
    // tells keep_replaced not to file the same version as `previous`. Both reach the store with
    // the write in start_update.
    r["backup"] = text(r, "have");
    r["sim_replacing_edited"] = true;
    add_history(s, r, "kept_backup");
  }
  start_update(s, r, false);
  return Value::object();
}

// Back to the changed copy kept when an update replaced it; the newer one is offered again.
Value restore(SimStation::Impl& s, Call& c) {
  std::string kind = need_text(c.params, "kind", 16);
  std::string id = need_text(c.params, "id", kIdMax);
  auto row = update_row(s, kind, id);
  if (!row) throw CommandError("no such " + kind + ": " + id);
  Value r = *row;
  std::string backup = text(r, "backup");
  if (backup.empty()) throw CommandError("no copy of yours is kept for " + text(r, "title"));
  if (text(r, "state") == "downloading") throw CommandError(text(r, "title") + " is updating");
  // The two versions trade places: with 1.3.0 installed and 1.2.0 as the backup, `have` becomes
  // 1.2.0 and 1.3.0 is on offer. `available` has to be set first, while `have` still names the
  // newer one. The state is "edited" again, so a later update sets the changed copy aside once
  // more.
  r["available"] = text(r, "have");
  r["have"] = backup;
  r["state"] = "edited";
  r.erase("backup");
  put_update_row(s, r);
  add_history(s, r, "restored");
  changed(s);
  return Value::object();
}

// Back to the version an update replaced. It goes in only as the very bytes that were
// installed before, and the newer one waits for a press: it is not put back by itself.
Value local_go_back(SimStation::Impl& s, const std::string& kind, const std::string& id) {
  auto row = update_row(s, kind, id);
  if (!row) throw CommandError("no such " + kind + ": " + id);
  Value r = *row;
  std::string title = text(r, "title");
  std::string previous = text(r, "previous");
  if (previous.empty()) throw CommandError("no version before the update is kept for " + title);
  // A running download would later write its own result over whatever was put back here.
  if (text(r, "state") == "downloading") throw CommandError(title + " is updating");
  // The kept copy is checked while the row is still untouched, so a refusal leaves the installed
  // version and the offer as they were.
  auto copy = kept_copy(s, what_of(r));
  if (std::string fault = kept_copy_fault(copy, previous); !fault.empty()) {
    s.log(title + ": not back to " + previous + ": " + fault);
    throw CommandError(title + ": " + fault);
  }
  std::string from = text(r, "have");
  // After an update of checkers from 1.1.0 to 1.2.0, going back makes `have` 1.1.0 and puts 1.2.0
  // on offer again.
  r["available"] = from;
  r["have"] = previous;
  r["sim_sha256"] = copy->sha256;
  r["state"] = "available";
  r["error"] = "";
  r["note"] = "You went back from " + from + "; it waits until you press Update.";
  // The operator's setting is saved only if none is saved yet; otherwise the false written on the
  // next line could be taken for their choice.
  if (!r.contains("sim_automatic")) r["sim_automatic"] = flag(r, "automatic");
  r["automatic"] = false;
  r["held"] = true;  // neither the scheduled check nor "Update all" takes it
  // Going back works once per update: the kept copy is now the installed one, and another appears
  // only when an update replaces it.
  r.erase("previous");
  drop_kept_copy(s, what_of(r));
  put_update_row(s, r);
  add_history(s, r, "went_back", previous);
  s.log(title + " is back to " + previous);
  changed(s);
  return Value::object();
}

// --- fetching the lists ---

// A list names newer versions it did not name before (the simulation's sim_next).
void take_news(SimStation::Impl& s) {
  for (const char* kind : {"applet", "map_pack"}) {
    for (Value r : update_rows(s, kind)) {
      // Only a current row takes the news; in other states sim_next stays for a later fetch. The
      // seeded ridgeburst row goes from current at 2.1.0 to available with 2.1.1 and 236000 bytes.
      // Erasing sim_next makes sure the version is announced once.
      std::string next = text(r, "sim_next");
      if (next.empty() || text(r, "state") != "current") continue;
      r["available"] = next;
      r["bytes"] = number(r, "sim_next_bytes");
      r["state"] = "available";
      r.erase("sim_next");
      r.erase("sim_next_bytes");
      put_update_row(s, r);
    }
  }
}

void fetched(SimStation::Impl& s, bool by_itself) {
  Value l = lists(s);
  for (const char* which : {"applets", "map_packs"}) {
    l[which]["state"] = "ok";
    l[which]["error"] = "";
    l[which]["fetched"] = s.now() / 1000;
  }
  put_lists(s, l);
  // The news is taken in before the loop below, so a version first named by this fetch can go in
  // during the same check.
  take_news(s);
  if (by_itself) {
    // Applets that come with Pellix go in by themselves; map packs wait for a press.
    for (const Value& r : update_rows(s, "applet"))
      if (flag(r, "automatic") && text(r, "state") == "available") start_update(s, r, true);
  }
  changed(s);
}

void fetch_lists(SimStation::Impl& s, bool by_itself) {
  Value l = lists(s);
  // Read before both states are overwritten below, as it tells whether a timer is already on its
  // way. If so, no second one is booked: that timer finishes the fetch for both requests and keeps
  // the by_itself it was started with.
  bool running = text(field(l, "applets"), "state") == "fetching";
  for (const char* which : {"applets", "map_packs"}) l[which]["state"] = "fetching";
  put_lists(s, l);
  changed(s);
  if (!running) s.after(kFetchMs, [&s, by_itself] { fetched(s, by_itself); });
}

// --- the scheduled check ---

void scheduled_check(SimStation::Impl& s) {
  // One time is worked out and given to the lists and to the rig files, so both show the same next
  // check. It is stored before fetch_lists, which reads the lists again and would otherwise start
  // from the old time.
  int64_t next_ms = s.now() + kUpdateCheckEveryMs;
  Value l = lists(s);
  for (const char* which : {"applets", "map_packs"}) l[which]["next_auto"] = next_ms / 1000;
  put_lists(s, l);
  s.log("the scheduled check for updates runs");
  fetch_lists(s, true);
  rig_scheduled_check(s, next_ms);
  // Each run books the next, so the chain goes on for as long as the station runs.
  s.after(kUpdateCheckEveryMs, [&s] { scheduled_check(s); });
}

// --- the product's release ---

Value release(SimStation::Impl& s) {
  Value r = s.kv("release");
  if (is_record(r)) return r;
  r = Value{{"build_version", "3.2.0"},
            {"newest_version", "3.3.0"},
            {"update_available", true},
            {"up_to_date", false},
            {"last_check_utc", s.now() / 1000 - 5400},
            {"last_check_ok", true},
            {"last_check_error", ""},
            {"update_message", ""}};
  // The default is stored on first use. Without that its last check, 5400 seconds back, would move
  // along with the clock at every read.
  s.kv_put("release", r);
  return r;
}

Value get_release_status(SimStation::Impl& s) {
  Value r = release(s);
  // Removed from the answer only; the stored record keeps the mark while a check is running.
  r.erase("sim_checking");
  return r;
}

Value release_check_now(SimStation::Impl& s) {
  Value r = release(s);
  if (flag(r, "sim_checking")) throw CommandError("a version check is running already");
  // The mark is stored, which makes a second request fail until the timer clears it and lets
  // settle notice a check that a restart cut short.
  r["sim_checking"] = true;
  s.kv_put("release", r);
  s.after(kReleaseCheckMs, [&s] {
    Value done = release(s);
    done.erase("sim_checking");
    done["last_check_utc"] = s.now() / 1000;
    done["last_check_ok"] = true;
    done["last_check_error"] = "";
    s.kv_put("release", done);
  });
  return Value::object();
}

// --- seeds and a restart ---

Value applet(const char* id, const char* title, const char* state, const char* have,
             const char* available, const char* author, bool automatic, double bytes) {
  return Value{{"kind", "applet"}, {"id", id},
               {"title", title},   {"state", state},
               {"have", have},     {"have_from", ""},
               {"author", author}, {"available", available},
               {"bytes", bytes},   {"automatic", automatic},
               {"note", ""},       {"error", ""}};
}

Value map_pack(const char* id, const char* title, const char* state, const char* have,
               const char* available, double bytes) {
  // Map packs are never automatic, and fetched looks only at applets when it starts updates by
  // itself.
  Value r = applet(id, title, state, have, available, "Pellix", false, bytes);
  r["kind"] = "map_pack";
  return r;
}

// Fills only a store without any applet or map pack rows, so a restart keeps what the operator has
// done.
void seed(SimStation::Impl& s) {
  if (!update_rows(s, "applet").empty() || !update_rows(s, "map_pack").empty()) return;
  std::vector<Value> rows = {
      applet("chat", "Chat", "current", "2.3.0", "", "Pellix", true, 0),
      applet("checkers", "Checkers", "available", "1.1.0", "1.2.0", "Pellix", true, 184000),
      applet("ridgeburst", "Ridgeburst", "current", "2.1.0", "", "Pellix", true, 0),
      applet("rig", "Rig control", "current", "1.6.2", "", "Pellix", true, 0),
      applet("diagnostics", "Diagnostics", "failed", "1.4.0", "1.4.1", "Pellix", true, 152000),
      applet("meshcore", "MeshCore Manager", "edited", "1.2.0", "1.3.0", "Pellix", true, 210000),
      applet("updates", "Updates", "current", "1.0.4", "", "Pellix", true, 0),
      applet("toolbox", "Toolbox", "current", "1.1.0", "", "Pellix", true, 0),
      applet("net-logger", "Net Logger", "available", "0.9.0", "0.9.1", "Harbor Radio Club", false,
             96000),
      applet("band-clock", "Band Clock", "needs_newer", "1.0.2", "2.0.0", "Lakeside Amateur Group",
             false, 120000),
      applet("my-macros", "My Macros", "own", "0.1", "", "", false, 0),
      map_pack("na-east", "North America east", "current", "2025.11", "", 0),
      map_pack("europe-west", "Europe west", "available", "2025.11", "2026.02", 48200000),
      map_pack("pacific", "Pacific islands", "current", "2026.01", "", 0)};
  // These extras set up cases to try out: ridgeburst has a newer version waiting for the next
  // fetch, and net-logger fails its first update and can succeed on the second.
  for (Value& r : rows) {
    std::string id = text(r, "id");
    if (id == "ridgeburst") r["sim_next"] = "2.1.1", r["sim_next_bytes"] = 236000;
    if (id == "diagnostics") r["error"] = "the download stopped: the server closed the connection";
    if (id == "net-logger") r["sim_fail"] = "the file from the list did not match its checksum";
    if (id == "my-macros") r["have_from"] = "own";
  }
  // The index hands the store each row's place in the table above.
  for (size_t i = 0; i < rows.size(); ++i) put_update_row(s, rows[i], static_cast<int64_t>(i));

  int64_t now_s = s.now() / 1000;
  Value l = Value::object();
  for (const char* which : {"applets", "map_packs"})
    l[which] = Value{{"state", "ok"}, {"error", ""}, {"fetched", now_s - 7200}};
  put_lists(s, l);
  put_history(s, "local",
              Value{{"what", "updated_automatically"},
                    {"title", "Chat"},
                    {"text", ""},
                    {"kind", "applet"},
                    {"id", "chat"},
                    {"time", now_s - 26 * 3600}});
}

// Work the station was doing when it stopped does not go on by itself.
void settle(SimStation::Impl& s) {
  // The timers that moved these rows ended with the station. A row left as downloading would stay
  // so, since update, restore and going back all refuse it; as failed it can be started again.
  for (const char* kind : {"applet", "map_pack"}) {
    for (Value r : update_rows(s, kind)) {
      if (text(r, "state") != "downloading") continue;
      r["state"] = "failed";
      r["note"] = "";
      r["error"] = "the station stopped during the download";
      put_update_row(s, r);
      add_history(s, r, "failed", text(r, "error"));
    }
  }
  Value l = lists(s);
  for (const char* which : {"applets", "map_packs"}) {
    // A list left as fetching would make fetch_lists believe a timer is running, and no later
    // fetch would ever finish.
    if (text(field(l, which), "state") != "fetching") continue;
    l[which]["state"] = "failed";
    l[which]["error"] = "the station stopped while it was fetching the list";
  }
  put_lists(s, l);
  Value r = release(s);
  // A leftover mark would make release_check_now refuse every request from then on.
  if (flag(r, "sim_checking")) {
    r.erase("sim_checking");
    r["last_check_ok"] = false;
    r["last_check_error"] = "the station stopped during the check";
    s.kv_put("release", r);
  }
}

// Picks up the stored time of the next check, in seconds, where zero means none was ever set and
// the first one comes two hours from now. If a check was due at second 1000 and the clock reads
// 5000, the later of 1000000 and 5030000 milliseconds is used, so it runs 30 seconds after the
// start. A time further ahead is kept.
void schedule_first_check(SimStation::Impl& s) {
  int64_t next_s = whole(field(lists(s), "applets"), "next_auto");
  // A check missed while the station was off runs soon after it starts.
  int64_t next_ms = next_s > 0 ? std::max(next_s * 1000, s.now() + 30000) : s.now() + 2 * 3600000;
  Value l = lists(s);
  for (const char* which : {"applets", "map_packs"}) l[which]["next_auto"] = next_ms / 1000;
  put_lists(s, l);
  rig_set_next_check(s, next_ms);
  // This takes a point in time, unlike s.after, which takes a delay.
  s.sched.at(next_ms, [&s] { scheduled_check(s); });
}

}  // namespace

Value update_back(SimStation::Impl& s, Call& c) {
  std::string kind = need_text(c.params, "kind", 16);
  std::string id = need_text(c.params, "id", kIdMax);
  // Rig files have their own way back, so they branch off before the check for the two kinds
  // handled here.
  if (kind == "rig") return rig_go_back(s, id);
  if (kind != "applet" && kind != "map_pack")
    throw CommandError("`kind` is \"applet\", \"map_pack\" or \"rig\"");
  return local_go_back(s, kind, id);
}

// The order matters: the store comes first because the rest reads rows from it, and settle runs
// before a check is scheduled, so interrupted work is never mistaken for work in progress. The
// first check also sets a time for the rig files, so it follows their setup.
void install_updates(SimStation::Impl& s) {
  install_update_store(s);
  seed(s);
  settle(s);
  install_rig_updates(s);
  schedule_first_check(s);
  // A greeted seat gets the view on its own; later changes go out through emit.
  s.greeters.push_back([&s](Seat& seat) { seat.event("updates", view(s)); });
  s.handlers["update"] = [&s](Call& c) { return update(s, c); };
  s.handlers["update_restore"] = [&s](Call& c) { return restore(s, c); };
  s.handlers["update_back"] = [&s](Call& c) { return update_back(s, c); };
  s.handlers["check_updates"] = [&s](Call&) {
    // A check the operator asks for installs nothing by itself. The empty answer returns at once,
    // and the result follows as an "updates" event when the fetch is done.
    fetch_lists(s, false);
    return Value::object();
  };
  s.handlers["get_release_status"] = [&s](Call&) { return get_release_status(s); };
  s.handlers["release_check_now"] = [&s](Call&) { return release_check_now(s); };
}

}  // namespace pellix::station
