/*
 * Sends commands over the link, either queued through ask() or at once through send_now() and
 * ask_now(). pump() sends queued items in order and holds each accepted one in out_ under its
 * serial until its reply comes or it has waited kPumpLostS. Immediate sends pass serial 0 and are
 * never entered in out_, so they do not count against kPumpOut.
 */
#include "station.h"

namespace pellix::chat {

Pump::Pump(Link& link) : link_(link) {}

void Pump::ask(std::string cmd, Value params, lines::Reply reply) {
  queue_.push_back({std::move(cmd), std::move(params), std::move(reply)});
  pump();
}

std::optional<Reply> Pump::send(std::string_view cmd, const Value& params, lines::Reply reply,
                                uint64_t serial) {
  return pellix::send(link_, life_, cmd, params, [this, serial, reply](const Reply& r) {
    out_.erase(serial);  // when it still holds its place
    if (reply) reply(r.result, r.error);
  });
}

Sent Pump::send_now(std::string_view cmd, const Value& params, lines::Reply reply) {
  std::optional<Reply> refused = send(cmd, params, std::move(reply), 0);
  if (!refused) return {true, {}, {}};
  return {false, refused->error, refused->code};
}

// A refusal reaches the reply before this returns, so the caller's reply must be ready to run at
// once.
Sent Pump::ask_now(std::string_view cmd, const Value& params, lines::Reply reply) {
  Sent sent = send_now(cmd, params, reply);
  if (!sent && reply) reply(nullptr, sent.reason.empty() ? sent.code : sent.reason);
  return sent;
}

void Pump::pump() {
  if (pumping_) return;  // a reply called from here asked again: this loop sends it
  pumping_ = true;
  double now = link_.now();
  // An ask unanswered for kPumpLostS gives up its place, so lost replies cannot hold up the queue
  // for good.
  std::erase_if(out_, [now](const auto& o) { return now - o.second >= kPumpLostS; });
  int handled = 0;
  while (!queue_.empty() && out_.size() < kPumpOut && handled < kPumpTurn) {
    Item item = std::move(queue_.front());
    queue_.pop_front();
    ++handled;
    uint64_t serial = ++serial_;
    std::optional<Reply> refused = send(item.cmd, item.params, item.reply, serial);
    if (!refused) {
      out_[serial] = now;
    } else if (refused->for_load()) {
      queue_.push_front(std::move(item));  // tried again on the next pump
      break;
    } else if (item.reply) {
      item.reply(nullptr, refused->why(refused->code));
    }
  }
  pumping_ = false;
}

}  // namespace pellix::chat
