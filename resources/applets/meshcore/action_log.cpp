/*
 * Keeps the actions sent to the radio and joins each to its answer by request number, whichever of
 * the two comes first. An entry is added, then mapped once its number is known; map hands back a
 * result that early had put aside, and later answers reach the entry through find and settle. The
 * lists and the number map share ownership of an entry, so dropping one from a list must go
 * through forget first.
 */
#include "action_log.h"

#include <algorithm>

#include "pellix/util.h"

namespace pellix::meshcore {

EntryRef ActionLog::add(Entry e) {
  auto ref = std::make_shared<Entry>(std::move(e));
  if (ref->quiet) {
    // Quiet actions stay out of the log; keep only a few unanswered ones findable.
    quiet_.push_back(ref);
    if (quiet_.size() > kMaxQuiet) {
      forget(quiet_.front());
      quiet_.erase(quiet_.begin());
    }
    return ref;
  }
  log_.insert(log_.begin(), ref);
  if (log_.size() > kMaxEntries) {
    forget(log_.back());
    log_.pop_back();
  }
  return ref;
}

void ActionLog::forget(const EntryRef& e) {
  if (e->id) {
    auto it = by_id_.find(*e->id);
    // The number may have been mapped to another entry since, and that mapping must stay.
    if (it != by_id_.end() && it->second == e) by_id_.erase(it);
  }
}

std::optional<Result> ActionLog::map(int64_t id, const EntryRef& e) {
  e->id = id;
  by_id_[id] = e;
  auto it = early_.find(id);
  if (it == early_.end()) return std::nullopt;
  Result r = std::move(it->second);
  early_.erase(it);
  return r;
}

EntryRef ActionLog::find(int64_t id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

void ActionLog::early(int64_t id, Result r) {
  // A second result for a held number replaces the first and adds nothing, so it never triggers
  // the clearing.
  if (early_.size() >= kMaxEarly && !early_.count(id)) early_.clear();
  early_[id] = std::move(r);
}

bool ActionLog::settle(Entry& e, const Result& r) {
  // A late entry is not final: an answer after the wait still turns it ok or failed.
  if (e.state == ActionState::ok || e.state == ActionState::fail) return false;
  if (r.ok) {
    e.state = ActionState::ok;
    e.text = "done: the radio accepted it";
  } else {
    e.state = ActionState::fail;
    e.text = "failed: " + reason_or_none(r.reason);
  }
  return true;
}

std::vector<EntryRef> ActionLog::expire(double now) {
  std::vector<EntryRef> out;
  for (const EntryRef& e : log_) {
    // Only log_ is timed. A quiet entry never turns late here; it stays until it is settled or
    // pushed out by newer quiet ones.
    if (e->state != ActionState::waiting || now - e->sent <= kWait) continue;
    e->state = ActionState::late;
    e->text = pellix::util::format(
        "no answer from the radio after %.0f seconds; it may be busy or off the air. Check the "
        "Connection page.",
        kWait);
    out.push_back(e);
  }
  // A settled quiet action has nothing more to wait for.
  std::erase_if(quiet_, [&](const EntryRef& e) {
    if (e->state == ActionState::waiting) return false;
    forget(e);
    return true;
  });
  return out;
}

std::string reason_or_none(const std::string& reason) {
  return reason.empty() ? "no reason given" : reason;
}

}  // namespace pellix::meshcore
