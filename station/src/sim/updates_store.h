// What the station's update modules share: their rows and history in SQLite, and the
// schedule of the station's own check.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "station_impl.h"

namespace pellix::station {

inline constexpr int64_t kUpdateCheckEveryMs = 6 * 3600 * 1000;

void install_update_store(SimStation::Impl& s);

// Applet and map pack rows ("applet", "map_pack"), in the order of the list.
std::vector<Value> update_rows(SimStation::Impl& s, const std::string& kind);
std::optional<Value> update_row(SimStation::Impl& s, const std::string& kind,
                                const std::string& id);
// A new row goes at `pos`; an existing one keeps its place.
void put_update_row(SimStation::Impl& s, const Value& row, int64_t pos = 0);

// Rig file rows, keyed by `rig_file`.
std::vector<Value> rig_rows(SimStation::Impl& s);
std::optional<Value> rig_row(SimStation::Impl& s, const std::string& file);
void put_rig_row(SimStation::Impl& s, const Value& row, int64_t pos = 0);

// The row as seats see it: without the simulation's own fields (those named "sim_...").
Value shown_row(const Value& row);

// History entries of "local" (applets, map packs) or "rig"; newest first, at most kept.
void put_history(SimStation::Impl& s, const std::string& source, const Value& entry);
Value history_of(SimStation::Impl& s, const std::string& source);

// The copy an update replaced, kept whole so that going back puts in the very bytes that
// were installed before. `what` names the row: "applet:chat", "rig:marlin-m100.ini".
struct KeptCopy {
  std::string version;
  std::string sha256;  // of the bytes as they were installed
  std::string bytes;
};
void keep_copy(SimStation::Impl& s, const std::string& what, const KeptCopy& copy);
std::optional<KeptCopy> kept_copy(SimStation::Impl& s, const std::string& what);
void drop_kept_copy(SimStation::Impl& s, const std::string& what);
// The installed bytes of a version in this simulation, where no real file is installed.
std::string sim_copy_bytes(const std::string& what, const std::string& version);
// Why the kept copy may not go back in, or "" when it is whole: it must be the version the
// row names and hash to the digest it had when it was installed.
std::string kept_copy_fault(const std::optional<KeptCopy>& copy, const std::string& version);

// update_back: the version an update replaced goes back in (applets, map packs, rig files).
Value update_back(SimStation::Impl& s, Call& c);
Value rig_go_back(SimStation::Impl& s, const std::string& file);

// rig_updates.cpp
void install_rig_updates(SimStation::Impl& s);
void rig_set_next_check(SimStation::Impl& s, int64_t next_ms);
void rig_scheduled_check(SimStation::Impl& s, int64_t next_ms);

}  // namespace pellix::station
