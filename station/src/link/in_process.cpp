// The simulated station in the client's process, driven from the client's poll(): the
// station runs its timers there, and its answers and events wait for that poll too.
#include <memory>
#include <mutex>

#include "../sim/faults.h"
#include "../sim/udp_air.h"
#include "pellix/station/sim.h"
#include "pellix/station/transport.h"
#include "pellix/util.h"

namespace pellix::station {

namespace {

// The client's wake, for the station's backends on their own threads.
struct WakeRelay {
  // Held while wake runs, so once set_wake() has returned the former function is not running on a
  // backend's thread. The wake must not call set_wake() itself, since this mutex cannot be taken
  // twice.
  std::mutex mu;
  std::function<void()> wake;
  void operator()() {
    std::lock_guard lock(mu);
    if (wake) wake();
  }
};

// The function shares ownership of the relay, so a copy that a backend thread still holds stays
// callable. It takes the place of a wake already in the options.
SimOptions with_wake(SimOptions options, const std::shared_ptr<WakeRelay>& relay) {
  options.wake = [relay] { (*relay)(); };
  return options;
}

class InProcess : public Transport, public Seat {
 public:
  explicit InProcess(const SimOptions& options)
      : relay_(std::make_shared<WakeRelay>()),
        station_(with_wake(options, relay_)),
        gate_(options.faults, options.seed, station_.clock().now_ms()) {
    // A failure to open the air is logged and the station runs on without it; pump() then skips
    // it.
    if (!options.air.empty()) {
      try {
        air_ = std::make_unique<UdpAir>(options.air, station_);
      } catch (const std::exception& e) {
        station_.log(std::string("not on the air: ") + e.what());
      }
    }
    if (options.fault_switch) {
      switch_ = options.fault_switch;
      switch_->apply = [this](const Value& faults) { set_faults(faults); };
    }
    attach();
  }
  ~InProcess() override {
    // The switch is shared and may outlive this object, while its function holds a bare `this`.
    if (switch_) switch_->apply = nullptr;
    station_.detach(session_);
  }

  // Two copies: wake_ serves send() without a lock, the relay's serves the backends' threads under
  // its mutex.
  void set_wake(std::function<void()> wake) override {
    wake_ = wake;
    std::lock_guard lock(relay_->mu);
    relay_->wake = std::move(wake);
  }

  bool send(int64_t id, const std::string& cmd, const Value& params) override {
    if (!up_) return false;
    station_.command(session_, id, cmd, params);
    // The answer reaches the client through take(), so the client is woken to poll for it.
    if (wake_) wake_();
    return true;
  }

  std::vector<Inbound> take() override {
    pump();
    std::vector<Inbound> out;
    out.swap(inbox_);
    return out;
  }

  bool connected() override { return up_; }
  std::string describe() override { return "simulated station"; }
  std::string refusal() override { return gate_.refusal(); }

  // Seat
  void answer(int64_t id, const Value& result, const std::string& error) override {
    // The gate may run this after the call has returned, so the values are copied, and up_ is
    // looked at when the answer comes out.
    gate_.answer(now(), [this, id, result, error] {
      if (!up_) return;
      Inbound in;
      in.kind = Inbound::Kind::answer;
      in.id = id;
      in.result = result;
      in.error = error;
      inbox_.push_back(std::move(in));
    });
  }

  void event(const std::string& name, const Value& data) override {
    if (!up_) return;
    Inbound in;
    in.kind = Inbound::Kind::event;
    in.name = name;
    in.data = data;
    inbox_.push_back(std::move(in));
  }

 private:
  int64_t now() { return station_.clock().now_ms(); }

  // up_ is set and the link record queued before the station attaches, so events it sends while
  // attaching are kept and come after the link's coming up.
  void attach() {
    up_ = true;
    Inbound link;
    link.kind = Inbound::Kind::link;
    link.up = true;
    inbox_.push_back(link);
    session_ = station_.attach(*this);
  }

  // Due timers run before the gate releases answers, and the link's state is judged last. A drop
  // clears the answers still in the gate, but what is already in the inbox stays, ahead of the
  // link-down record. The station's timers run on while the link is down, and coming back makes a
  // new session.
  void pump() {
    if (air_) air_->pump();
    station_.run_due();
    gate_.release(now());
    bool down = gate_.down(now());
    if (down && up_) {
      up_ = false;
      gate_.clear();
      station_.detach(session_);
      Inbound link;
      link.kind = Inbound::Kind::link;
      link.up = false;
      inbox_.push_back(link);
    } else if (!down && !up_) {
      attach();
    }
  }

  void set_faults(const Value& params) {
    gate_.set(faults_from(params, gate_.faults()), now());
    if (auto ms = as_whole(field(params, "drop_link_ms")); ms && *ms > 0) {
      // 5000 drops the link for 5 s; anything above 3600000 is held to one hour, and zero or less
      // drops nothing.
      gate_.drop_for(now(), std::min<int64_t>(*ms, 3600000));
    }
  }

  // The order of these members matters: the station is built with the relay, and the gate reads
  // the station's clock.
  std::shared_ptr<WakeRelay> relay_;
  SimStation station_;
  std::unique_ptr<UdpAir> air_;
  FaultGate gate_;
  std::shared_ptr<FaultSwitch> switch_;
  std::function<void()> wake_;
  std::vector<Inbound> inbox_;
  int64_t session_ = 0;
  bool up_ = false;
};

}  // namespace

std::unique_ptr<StationClient> in_process(const SimOptions& options) {
  CoreOptions core;
  core.clock = options.clock ? options.clock : system_clock();
  core.log = options.log;
  return make_client(std::make_unique<InProcess>(options), std::move(core));
}

}  // namespace pellix::station
