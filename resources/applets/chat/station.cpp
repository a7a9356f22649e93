#include "station.h"

namespace pellix::chat {

Pump::Pump(Link& link) : link_(link), self_(std::make_shared<Pump*>(this)) {}

void Pump::ask(std::string cmd, Value params, lines::Reply reply) {
  queue_.push_back({std::move(cmd), std::move(params), std::move(reply)});
  pump();
}

Sent Pump::send(std::string_view cmd, const Value& params, lines::Reply reply, uint64_t serial) {
  std::weak_ptr<Pump*> weak = self_;
  Answer answer = [weak, serial, reply](const Value& result, const std::string& error) {
    auto self = weak.lock();
    if (!self) return;
    (*self)->out_.erase(serial);  // when it still holds its place
    if (reply) reply(result, error);
  };
  try {
    return link_.request(cmd, params, std::move(answer));
  } catch (const std::exception& e) {
    return {false, e.what(), "not_allowed"};
  }
}

Sent Pump::ask_now(std::string_view cmd, const Value& params, lines::Reply reply) {
  Sent sent = send(cmd, params, reply, 0);
  if (!sent && reply) reply(nullptr, sent.reason.empty() ? sent.code : sent.reason);
  return sent;
}

void Pump::pump() {
  if (pumping_) return;  // a reply called from here asked again: this loop sends it
  pumping_ = true;
  double now = link_.now();
  std::erase_if(out_, [now](const auto& o) { return now - o.second >= PUMP_LOST_S; });
  int handled = 0;
  while (!queue_.empty() && out_.size() < PUMP_OUT && handled < PUMP_TURN) {
    Item item = std::move(queue_.front());
    queue_.pop_front();
    ++handled;
    uint64_t serial = ++serial_;
    Sent sent = send(item.cmd, item.params, item.reply, serial);
    if (sent) {
      out_[serial] = now;
    } else if (sent.code == "busy" || sent.code == "rate") {
      queue_.push_front(std::move(item));  // tried again on the next pump
      break;
    } else if (item.reply) {
      item.reply(nullptr, sent.reason.empty() ? sent.code : sent.reason);
    }
  }
  pumping_ = false;
}

}  // namespace pellix::chat
