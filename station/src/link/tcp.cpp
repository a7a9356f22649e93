// A station daemon over TCP (still to come: the link stays offline).
#include "pellix/station/transport.h"

namespace pellix::station {

namespace {

class Offline : public Transport {
 public:
  explicit Offline(std::string where) : where_(std::move(where)) {}
  void set_wake(std::function<void()>) override {}
  bool send(int64_t, const std::string&, const Value&) override { return false; }
  std::vector<Inbound> take() override { return {}; }
  bool connected() override { return false; }
  std::string describe() override { return "station at " + where_; }

 private:
  std::string where_;
};

}  // namespace

std::unique_ptr<Transport> tcp_transport(const std::string& host, int port, const TcpOptions&) {
  return std::make_unique<Offline>(host + ":" + std::to_string(port));
}

std::unique_ptr<StationClient> tcp(const std::string& host, int port, const TcpOptions& options) {
  CoreOptions core;
  core.clock = system_clock();
  core.log = options.log;
  core.answer_timeout_ms = static_cast<int64_t>(options.answer_timeout_s * 1000);
  return make_client(tcp_transport(host, port, options), std::move(core));
}

std::unique_ptr<StationClient> tcp(const std::string& host, int port) {
  return tcp(host, port, TcpOptions{});
}

}  // namespace pellix::station
