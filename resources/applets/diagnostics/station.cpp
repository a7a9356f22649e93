#include "station.h"

#include <cmath>

#include "pellix/util.h"

namespace diagnostics {

using pellix::Value;

void ask(pellix::Link& link, const std::shared_ptr<int>& life, std::string_view cmd,
         const Value& params, pellix::Answer answer) {
  std::weak_ptr<int> alive = life;
  auto guarded = [alive, answer](const Value& result, const std::string& error) {
    if (!alive.expired()) answer(result, error);
  };
  try {
    pellix::Sent sent = link.request(cmd, params, guarded);
    if (!sent) answer(nullptr, sent.reason.empty() ? "the request was not sent" : sent.reason);
  } catch (const std::exception& e) {
    answer(nullptr, e.what());
  }
}

bool connected(pellix::Link& link) {
  try {
    return link.connected();
  } catch (const std::exception&) {
    return false;
  }
}

void poll(Source& s, pellix::Link& link, const std::shared_ptr<int>& life, bool forced) {
  if (s.asking || !connected(link)) return;
  if (!forced && !s.due && link.now() - s.at < s.period) return;
  s.asking = true;
  s.due = false;
  Source* src = &s;
  pellix::Link* l = &link;
  ask(link, life, s.cmd, Value::object(), [src, l](const Value& result, const std::string& err) {
    src->asking = false;
    src->at = l->now();
    if (err.empty() && !result.is_null()) {
      src->answer = result;
      src->error.reset();
      ++src->answers;
    } else {
      src->error = err.empty() ? "no answer" : err;
    }
  });
}

std::string status_text(const Source& s, bool connected, double now) {
  double n = std::max(0.0, std::floor(now - s.at));
  if (!s.answer) {
    if (s.error) return "The station did not answer: " + *s.error;
    return connected ? "Asking the station..." : "Not connected to the station.";
  }
  if (!s.error) return pellix::util::format("Updated %.0f s ago", n);
  return pellix::util::format("Last answer %.0f s ago", n) + " (then: " + *s.error + ")";
}

}  // namespace diagnostics
