/*
 * Decides the fate of each answer on its way out: refused, lost, sent at once or held, and whether
 * the link is down. Held answers sit in a map sorted by due time, so release() and next_due() look
 * only at its front. Time comes in from the caller, and release() has to be called for a held
 * answer to leave.
 */
#include "faults.h"

#include <algorithm>
#include <climits>

namespace pellix::station {

std::string FaultGate::refusal() {
  if (faults_.busy > 0 && share() < faults_.busy) return "busy";
  if (faults_.rate > 0 && share() < faults_.rate) return "rate";
  return "";
}

void FaultGate::answer(int64_t now_ms, std::function<void()> send) {
  if (faults_.drop > 0 && share() < faults_.drop) return;
  if (faults_.delay_ms <= 0) {
    send();
    return;
  }
  // The counter keeps answers due in the same millisecond in their order, where a bare time key
  // would overwrite one.
  held_[{now_ms + faults_.delay_ms, seq_++}] = std::move(send);
}

void FaultGate::release(int64_t now_ms) {
  while (!held_.empty() && held_.begin()->first.first <= now_ms) {
    auto send = std::move(held_.begin()->second);
    // Erased before it runs, so a send that queues another answer finds the map settled.
    held_.erase(held_.begin());
    send();
  }
}

int64_t FaultGate::next_due() const {
  return held_.empty() ? INT64_MAX : held_.begin()->first.first;
}

bool FaultGate::down(int64_t now_ms) const {
  if (now_ms < down_until_) return true;
  if (faults_.drop_link_every_ms <= 0 || faults_.drop_link_for_ms <= 0) return false;
  int64_t since = now_ms - epoch_;
  if (since < faults_.drop_link_every_ms) return false;
  // With every 60000 and for 5000, the link is down from 60000 to 64999, then again from 120000.
  return since % faults_.drop_link_every_ms < faults_.drop_link_for_ms;
}

Faults faults_from(const Value& p, Faults f) {
  auto share = [&](const char* name, double& into) {
    if (auto v = as_number(field(p, name))) into = std::clamp(*v, 0.0, 1.0);
  };
  auto ms = [&](const char* name, int64_t& into) {
    if (auto v = as_whole(field(p, name))) into = std::clamp<int64_t>(*v, 0, 3600000);
  };
  share("busy", f.busy);
  share("rate", f.rate);
  share("drop", f.drop);
  ms("delay_ms", f.delay_ms);
  ms("drop_link_every_ms", f.drop_link_every_ms);
  ms("drop_link_for_ms", f.drop_link_for_ms);
  return f;
}

Value faults_record(const Faults& f) {
  return Value{{"busy", f.busy},
               {"rate", f.rate},
               {"drop", f.drop},
               {"delay_ms", f.delay_ms},
               {"drop_link_every_ms", f.drop_link_every_ms},
               {"drop_link_for_ms", f.drop_link_for_ms}};
}

}  // namespace pellix::station
