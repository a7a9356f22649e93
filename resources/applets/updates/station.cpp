// Reading the station while the window is drawn: the release status every 30 s, the rig
// list every 10 s, and the link's own view of updates every second, also while the link
// is down. Each source keeps its last good answer beside its last error.
#include "applet.h"
#include "pellix/link.h"

namespace updates {

using pellix::Value;

bool Updates::connected() {
  try {
    return host_.link.connected();
  } catch (const pellix::LinkError&) {
    return false;
  }
}

double Updates::now() { return host_.link.now(); }

Updates::Asked Updates::ask(const std::string& cmd, const Value& params, Reply reply, bool poll) {
  std::weak_ptr<bool> alive = alive_;
  auto answer = [alive, reply](const Value& result, const std::string& error) {
    auto live = alive.lock();
    if (live && *live) reply(result, error);
  };
  pellix::Sent sent;
  try {
    sent = host_.link.request(cmd, params, answer);
  } catch (const pellix::LinkError& e) {
    reply(nullptr, e.what());
    return Asked::failed;
  }
  if (sent) return Asked::sent;
  if (poll && (sent.code == "busy" || sent.code == "rate")) return Asked::skipped;
  reply(nullptr, sent.reason.empty() ? "refused (" + sent.code + ")" : sent.reason);
  return Asked::failed;
}

void Updates::take(Source& src, const Value& result, const std::string& error) {
  src.out = false;
  src.answered = now();
  if (error.empty() && pellix::is_record(result)) {
    src.answer = result;
    src.error.clear();
  } else {
    src.error = error.empty() ? "the answer was not a record" : error;
  }
}

void Updates::read() {
  if (connected()) {
    if (!release_.out && (release_.again || now() - release_.answered >= kReleaseEvery))
      read_release();
    if (!rigs_.out && (rigs_.again || now() - rigs_.answered >= kRigsEvery)) read_rigs(false);
  }
  if (view_.is_null() || now() - view_read_ >= kViewEvery) read_view();
}

void Updates::read_release() {
  release_.out = true;
  Asked a = ask(
      "get_release_status", Value::object(),
      [this](const Value& r, const std::string& e) { take(release_, r, e); }, true);
  if (a != Asked::skipped) release_.again = false;
  if (a != Asked::sent) release_.out = false;
}

void Updates::read_rigs(bool refresh) {
  Value params = refresh ? Value{{"refresh", true}} : Value{{"auto_refresh", true}};
  rigs_.out = true;
  Asked a = ask(
      "list_rig_updates", params,
      [this](const Value& r, const std::string& e) { take(rigs_, r, e); }, true);
  if (a != Asked::skipped) rigs_.again = false;
  if (a != Asked::sent) rigs_.out = false;
}

void Updates::read_view() {
  view_read_ = now();
  try {
    Value v = host_.link.updates();
    view_ = pellix::is_record(v) ? v : Value::object();
  } catch (const pellix::LinkError&) {
    if (view_.is_null()) view_ = Value::object();
  }
}

}  // namespace updates
