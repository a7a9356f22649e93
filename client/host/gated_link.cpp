/*
 * Gives the inner link wrappers and keeps the applet's own functions in Slots, under ids from one
 * counter. A wrapper finds its function by id, checks the gate and calls it through the gate's
 * guard.
 */
#include "host/gated_link.h"

namespace pellix::client {

struct GatedLink::Slots {
  std::map<uint64_t, std::shared_ptr<EventFn>> events;
  std::map<uint64_t, std::shared_ptr<Answer>> answers;
  uint64_t next = 1;
};

GatedLink::GatedLink(std::unique_ptr<Link> inner, std::shared_ptr<Gate> gate)
    : slots_(std::make_shared<Slots>()), inner_(std::move(inner)), gate_(std::move(gate)) {}

// With the slots gone, a wrapper called while the inner link shuts down finds nothing and returns.
GatedLink::~GatedLink() {
  slots_.reset();  // the applet's functions go first
  inner_.reset();
}

Sent GatedLink::request(std::string_view cmd, const Value& params, Answer answer) {
  // Answers come even while the applet is closed: its in-flight marks must clear.
  uint64_t id = slots_->next++;
  // Stored before the request goes out, so an answer that comes before request() returns still
  // finds its function.
  if (answer) slots_->answers[id] = std::make_shared<Answer>(std::move(answer));
  std::weak_ptr<Slots> weak_slots = slots_;
  std::weak_ptr<Gate> weak_gate = gate_;
  Answer wrapped = [weak_slots, weak_gate, id](const Value& result, const std::string& error) {
    auto slots = weak_slots.lock();
    if (!slots) return;
    auto it = slots->answers.find(id);
    if (it == slots->answers.end()) return;
    std::shared_ptr<Answer> fn = it->second;
    // Erased before the call, so an answer runs at most once.
    slots->answers.erase(it);
    auto gate = weak_gate.lock();
    if (!gate || !gate->alive) return;
    gate->guard([&] { (*fn)(result, error); });
  };
  Sent sent;
  try {
    sent = inner_->request(cmd, params, std::move(wrapped));
  } catch (...) {
    slots_->answers.erase(id);  // raised: never called back either
    throw;
  }
  if (!sent) slots_->answers.erase(id);  // refused: never called back
  return sent;
}

Handle GatedLink::on(std::string_view event, EventFn fn) {
  uint64_t id = slots_->next++;
  std::weak_ptr<Slots> weak_slots = slots_;
  std::weak_ptr<Gate> weak_gate = gate_;
  EventFn wrapped = [weak_slots, weak_gate, id](const Value& data) {
    auto slots = weak_slots.lock();
    auto gate = weak_gate.lock();
    if (!slots || !gate || !gate->alive || !gate->running) return;
    auto it = slots->events.find(id);
    if (it == slots->events.end()) return;
    std::shared_ptr<EventFn> keep = it->second;  // the handler may cancel itself
    gate->guard([&] { (*keep)(data); });
  };
  // Registered before the slot is filled, so a throw leaves no handler behind.
  Handle inner = inner_->on(event, std::move(wrapped));  // may throw LinkError
  if (fn) slots_->events[id] = std::make_shared<EventFn>(std::move(fn));
  return Handle([weak_slots, id, inner]() mutable {
    inner.cancel();
    // The weak pointer lets a handle outlive this link: with the slots gone there is nothing to
    // erase.
    if (auto slots = weak_slots.lock()) slots->events.erase(id);
  });
}

}  // namespace pellix::client
