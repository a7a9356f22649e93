// Reading the station while the window is drawn: the release status every 30 s, the rig
// list every 10 s, and the link's own view of updates every second, also while the link
// is down. Each source keeps its last good answer beside its last error.
#include "applet.h"
#include "pellix/link.h"

namespace pellix::updates {

using pellix::Value;

bool Updates::connected() {
  try {
    return host_.link.connected();
  } catch (const pellix::LinkError&) {
    return false;
  }
}

double Updates::now() { return host_.link.now(); }

Updates::Asked Updates::ask(const std::string& cmd, const Value& params, pellix::ReplyFn reply,
                            bool poll) {
  std::optional<pellix::Reply> refused = pellix::send(host_.link, life_, cmd, params, reply);
  if (!refused) return Asked::sent;
  if (poll && refused->for_load()) return Asked::skipped;
  refused->error = refused->why("refused (" + refused->code + ")");
  reply(*refused);
  return Asked::failed;
}

void Updates::take(Source& src, const pellix::Reply& reply) {
  src.out = false;
  src.answered = now();
  if (reply.ok() && pellix::is_record(reply.result)) {
    src.answer = reply.result;
    src.error.clear();
  } else {
    src.error = reply.why("the answer was not a record");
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
      "get_release_status", Value::object(), [this](const pellix::Reply& r) { take(release_, r); },
      true);
  if (a != Asked::skipped) release_.again = false;
  if (a != Asked::sent) release_.out = false;
}

void Updates::read_rigs(bool refresh) {
  Value params = refresh ? Value{{"refresh", true}} : Value{{"auto_refresh", true}};
  rigs_.out = true;
  Asked a = ask(
      "list_rig_updates", params, [this](const pellix::Reply& r) { take(rigs_, r); }, true);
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

}  // namespace pellix::updates
