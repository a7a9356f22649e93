#include "station.h"

#include <cmath>

#include "pellix/util.h"

namespace pellix::diagnostics {

using pellix::Value;

bool connected(pellix::Link& link) {
  try {
    return link.connected();
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// A reply's error in the tab's words: a refusal without a reason was not sent; an answer
// without an error or a result had nothing in it.
std::string error_of(const pellix::Reply& r) {
  return r.why(r.answered() ? "no answer" : "the request was not sent");
}

}  // namespace

void poll(Source& s, pellix::Link& link, const pellix::Life& life, bool forced) {
  if (s.asking || !connected(link)) return;
  if (!forced && !s.due && link.now() - s.at < s.period) return;
  s.asking = true;
  s.due = false;
  Source* src = &s;
  pellix::Link* l = &link;
  pellix::ask(link, life, s.cmd, Value::object(), [src, l](const pellix::Reply& r) {
    src->asking = false;
    src->at = l->now();
    if (r.ok() && !r.result.is_null()) {
      src->answer = r.result;
      src->error.reset();
      ++src->answers;
    } else {
      src->error = error_of(r);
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

}  // namespace pellix::diagnostics
