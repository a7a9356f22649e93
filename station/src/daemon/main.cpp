// pellix-station: the simulated station as a daemon. Clients connect over TCP (one
// operator seat each) and speak newline-delimited JSON; daemons given the same --air
// share a simulated air. One thread: poll(2) over the listening socket, the clients and
// the air, with the station's timers between.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "air_player.h"
#include "bot.h"
#include "link/json_lines.h"
#include "pellix/station/commands.h"
#include "pellix/station/secrets.h"
#include "pellix/station/sim.h"
#include "pellix/util.h"
#include "sim/faults.h"
#include "sim/udp_air.h"

namespace pellix::station {
namespace {

constexpr size_t kLineMax = 1 << 20;
constexpr size_t kOutMax = 16 << 20;  // a client that reads nothing is let go past this
constexpr size_t kHelloMax = 1024;    // bytes a client may send before its token
constexpr int64_t kHelloMs = 10000;   // a client that has not shown its token by then goes
// What all connections together may hold: output their seats have not read, and unfinished
// lines. Past either, the connection holding the most of it is let go.
constexpr size_t kOutTotalMax = 64 << 20;
constexpr size_t kInTotalMax = 32 << 20;
constexpr int kAcceptsPerTurn = 256;     // a storm of connections still leaves time for seats
constexpr int64_t kAcceptPauseMs = 250;  // out of descriptors: the listener rests this long

volatile sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

struct Args {
  std::string bind = "127.0.0.1";
  int port = 7373;
  bool bots = true;        // the games' players on the air (checkers: N0CKRS, ridgeburst: N0RIDGE)
  bool test = false;       // sim_fault and the switches only tests need
  std::string token_file;  // "": seat.token in the data folder
  SimOptions sim;
};

// What all connections hold together, in bytes.
struct Held {
  size_t out = 0;  // output queued for seats
  size_t in = 0;   // unfinished lines
};

class Connection : public Seat {
 public:
  Connection(int fd, FaultGate& gate, Clock& clock, Held& held)
      : fd_(fd), gate_(gate), clock_(clock), held_(held), reader_(kLineMax) {}
  ~Connection() override {
    *alive_ = false;
    held_.out -= out_.size();
    held_.in -= reader_.held();
    close(fd_);
  }

  void answer(int64_t id, const Value& result, const std::string& error) override {
    Value v =
        error.empty() ? Value{{"id", id}, {"result", result}} : Value{{"id", id}, {"error", error}};
    answer_line(dump(v) + "\n");
  }
  bool takes_text() override { return true; }
  void answer_text(int64_t id, const std::string& result) override {
    answer_line("{\"id\":" + std::to_string(id) + ",\"result\":" + result + "}\n");
  }
  void answer_line(std::string line) {
    // A held answer may come due after the client went.
    gate_.answer(clock_.now_ms(), [this, alive = alive_, line = std::move(line)] {
      if (*alive) queue(line);
    });
  }
  void event(const std::string& name, const Value& data) override {
    queue(dump(Value{{"event", name}, {"data", data}}) + "\n");
  }
  void queue(const std::string& line) {
    if (dead_) return;
    if (out_.size() + line.size() > kOutMax) {
      cut(util::format("it left %zu MiB of output unread", kOutMax >> 20));
      return;
    }
    out_ += line;
    held_.out += line.size();
  }
  // Sends what the socket takes now.
  void send_some() {
    if (out_.empty() || dead_) return;
    ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      out_.erase(0, static_cast<size_t>(n));
      held_.out -= static_cast<size_t>(n);
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) dead_ = true;
  }
  // Reads what came in, line by line, keeping the count of unfinished bytes.
  void take(std::string_view bytes, const std::function<void(std::string_view)>& line,
            const std::function<void(const std::string&)>& dropped) {
    size_t before = reader_.held();
    reader_.feed(bytes, line, dropped);
    held_.in += reader_.held();
    held_.in -= before;
  }
  // Lets the connection go. Nothing it was owed is skipped: its client sees the link drop
  // and fails what waits, then connects again.
  void cut(std::string why) {
    dead_ = true;
    cut_ = std::move(why);
    held_.out -= out_.size();
    std::string().swap(out_);
    held_.in -= reader_.held();
    reader_ = LineReader(kLineMax);
  }

  int fd_;
  FaultGate& gate_;
  Clock& clock_;
  Held& held_;
  LineReader reader_;
  std::string out_;
  int64_t session_ = 0;  // 0 until the client showed the token
  int64_t hello_due_ms_ = 0;
  size_t hello_bytes_ = 0;  // what came before the token
  bool closing_ = false;    // goes once what is queued has gone
  bool dead_ = false;
  std::string cut_;  // why it was let go, when it was
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class Daemon {
 public:
  Daemon(Args args)
      : args_(std::move(args)),
        wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
        station_(with_wake(args_.sim, wake_fd_)),
        clock_(station_.clock()),
        gate_(args_.sim.faults, args_.sim.seed, clock_.now_ms()) {}

  // The station's backends wake the loop from their threads.
  static SimOptions& with_wake(SimOptions& sim, int fd) {
    sim.wake = [fd] {
      uint64_t one = 1;
      (void)!write(fd, &one, sizeof one);
    };
    return sim;
  }

  int run() {
    if (!keep_token() || !listen_on()) return 1;
    if (!args_.sim.air.empty()) {
      try {
        air_ = std::make_unique<UdpAir>(args_.sim.air, station_);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "pellix-station: cannot join the air: %s\n", e.what());
        return 1;
      }
    }
    while (!g_stop) turn();
    // The listener first: a client that redials as its seat closes is refused at once
    // rather than queued on a listener about to go, which would leave it waiting.
    close(listen_fd_);
    conns_.clear();
    return 0;
  }

 private:
  // Every client shows the token before it is a seat, so only who can read the token file
  // (our own user) gets in; the link is not encrypted, so off this computer the token
  // travels in the clear.
  bool keep_token() {
    std::string path = args_.token_file;
    if (path.empty() && !args_.sim.data_dir.empty())
      path = args_.sim.data_dir + "/" + kSeatTokenFile;
    if (path.empty()) {
      std::fprintf(stderr,
                   "pellix-station: clients show a seat token first: give --data DIR (the token "
                   "is kept there as %s) or --token-file FILE\n",
                   kSeatTokenFile);
      return false;
    }
    std::string error;
    auto token = keep_secret(path, error);
    if (!token) {
      std::fprintf(stderr, "pellix-station: no seat token: %s\n", error.c_str());
      return false;
    }
    token_ = *token;
    return true;
  }

  bool listen_on() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(args_.port));
    if (inet_pton(AF_INET, args_.bind.c_str(), &addr.sin_addr) != 1) {
      std::fprintf(stderr, "pellix-station: not an IPv4 address: %s\n", args_.bind.c_str());
      return false;
    }
    socklen_t len = sizeof addr;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, SOMAXCONN) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::fprintf(stderr, "pellix-station: cannot listen on %s:%d: %s\n", args_.bind.c_str(),
                   args_.port, std::strerror(errno));
      return false;
    }
    // Tests read the port from this line when they asked for port 0.
    std::printf("pellix-station: %s listening on %s:%d\n", station_.callsign().c_str(),
                args_.bind.c_str(), ntohs(addr.sin_port));
    std::fflush(stdout);
    if ((ntohl(addr.sin_addr.s_addr) >> 24) != 127) {
      std::fprintf(stderr,
                   "pellix-station: reachable beyond this computer, and the link is not "
                   "encrypted: the seat token and all traffic cross the network in the clear\n");
    }
    return true;
  }

  int wait_ms() {
    int64_t due = std::min(station_.next_due_ms(), gate_.next_due());
    if (accept_paused_until_ > clock_.now_ms()) due = std::min(due, accept_paused_until_);
    int64_t ms = due == INT64_MAX ? 1000 : due - clock_.now_ms();
    return static_cast<int>(std::clamp<int64_t>(ms, 0, 1000));
  }

  void turn() {
    std::vector<pollfd> fds;
    bool listening = clock_.now_ms() >= accept_paused_until_;
    fds.push_back({listening ? listen_fd_ : -1, POLLIN, 0});  // poll skips a negative fd
    if (air_) fds.push_back({air_->fd(), POLLIN, 0});
    fds.push_back({wake_fd_, POLLIN, 0});
    std::vector<Connection*> order;
    for (auto& [fd, c] : conns_) {
      fds.push_back({fd, static_cast<short>(POLLIN | (c->out_.empty() ? 0 : POLLOUT)), 0});
      order.push_back(c.get());
    }
    if (poll(fds.data(), fds.size(), wait_ms()) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) accept_pending();
    size_t first = air_ ? 3 : 2;
    if (air_ && (fds[1].revents & POLLIN)) air_->pump();
    if (fds[first - 1].revents & POLLIN) {
      uint64_t n;
      (void)!read(wake_fd_, &n, sizeof n);
    }
    for (size_t i = 0; i < order.size(); ++i) serve(*order[i], fds[first + i].revents);
    for (Connection* c : order)
      if (!c->session_ && clock_.now_ms() > c->hello_due_ms_) c->dead_ = true;
    station_.run_due();
    gate_.release(clock_.now_ms());
    if (gate_.down(clock_.now_ms())) {
      while (!conns_.empty()) drop(conns_.begin()->first, "the link is down for a while");
    }
    flush_and_reap();
  }

  void accept_pending() {
    for (int i = 0; i < kAcceptsPerTurn; ++i) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) told_accept_failing_ = false;  // all taken
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // The listener stays readable: polling it now would only spin. Those waiting stay
          // queued and are taken once a seat leaves or the pause is over.
          accept_paused_until_ = clock_.now_ms() + kAcceptPauseMs;
          if (!told_accept_failing_) {
            station_.log(
                util::format("cannot take more seats (%s, %zu connected); trying again "
                             "as seats leave",
                             std::strerror(errno), conns_.size()));
          }
          told_accept_failing_ = true;
        }
        return;
      }
      take_connection(fd);
    }
  }

  void take_connection(int fd) {
    if (gate_.down(clock_.now_ms())) {
      close(fd);  // a fault: the link stays down for a while
      return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Connection>(fd, gate_, clock_, held_);
    c->hello_due_ms_ = clock_.now_ms() + kHelloMs;
    conns_[fd] = std::move(c);  // a seat once it shows the token
  }

  void serve(Connection& c, short revents) {
    if (c.dead_) return;
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[16384];
      ssize_t n = recv(c.fd_, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        c.dead_ = true;
        return;
      }
      if (n > 0) {
        c.take(
            std::string_view(buf, static_cast<size_t>(n)),
            [&](std::string_view line) { take_line(c, line); },
            [&](const std::string& why) {
              station_.log("seat " + std::to_string(c.session_) + ": " + why);
            });
        if (!c.session_ && (c.hello_bytes_ += static_cast<size_t>(n)) > kHelloMax) c.dead_ = true;
      }
    }
    if (revents & POLLOUT) c.send_some();
    keep_within_bounds();
  }

  // Lets go of the connections holding the most until all of them hold no more than the
  // totals allow.
  void keep_within_bounds() {
    while (held_.out > kOutTotalMax) {
      Connection* most = largest([](const Connection& c) { return c.out_.size(); });
      if (!most) break;
      most->cut(
          util::format("the seats left more than %zu MiB of output unread and it held "
                       "the most (%zu KiB)",
                       kOutTotalMax >> 20, most->out_.size() >> 10));
    }
    while (held_.in > kInTotalMax) {
      Connection* most = largest([](const Connection& c) { return c.reader_.held(); });
      if (!most) break;
      size_t held = most->reader_.held();
      most->cut(
          util::format("the seats sent more than %zu MiB of unfinished lines and it held "
                       "the most (%zu KiB)",
                       kInTotalMax >> 20, held >> 10));
    }
  }

  template <class Size>
  Connection* largest(Size size) {
    Connection* most = nullptr;
    for (auto& [fd, c] : conns_)
      if (!most || size(*c) > size(*most)) most = c.get();
    return most;
  }

  void take_line(Connection& c, std::string_view line) {
    if (c.closing_ || c.dead_) return;  // what a connection let go still sent is not taken
    if (!c.session_) {
      take_hello(c, line);
      return;
    }
    std::string why;
    auto cmd = read_command_line(line, why);
    if (!cmd) {
      station_.log("seat " + std::to_string(c.session_) + ": dropped a line: " + why);
      return;
    }
    if (cmd->cmd.empty()) {
      c.answer(cmd->id, nullptr, "no command given");
      return;
    }
    if (cmd->cmd == "sim_fault" && args_.test) {
      take_faults(c, *cmd);
      return;
    }
    // A stop goes past the faults as it goes past the link's limits: a busy station still
    // ends a transmission.
    const CommandInfo* info = find_command(cmd->cmd);
    std::string refusal = info && info->stops ? "" : gate_.refusal();
    if (!refusal.empty()) {
      c.queue(dump(Value{{"id", cmd->id}, {"error", refusal}, {"code", refusal}}) + "\n");
      return;
    }
    station_.command(c.session_, cmd->id, cmd->cmd, cmd->params);
  }

  void take_hello(Connection& c, std::string_view line) {
    std::string why;
    auto hello = read_hello_line(line, why);
    if (hello && !same_secret(hello->token, token_)) why = "the seat token is not this station's";
    if (!hello || !why.empty()) {
      refused(why);
      c.queue(refusal_line(why));
      c.closing_ = true;
      return;
    }
    c.session_ = station_.attach(c, hello->seat);
  }

  // Logged at most once a second, so clients knocking without the token do not fill the log.
  void refused(const std::string& why) {
    ++refused_;
    int64_t now = clock_.now_ms();
    if (now - refusal_logged_ms_ < 1000) return;
    refusal_logged_ms_ = now;
    station_.log(util::format("refused a client (%lld so far): %s",
                              static_cast<long long>(refused_), why.c_str()));
  }

  void take_faults(Connection& c, const CommandLine& cmd) {
    int64_t now = clock_.now_ms();
    gate_.set(faults_from(cmd.params, gate_.faults()), now);
    // Answered past the faults, so a test can always change them.
    c.queue(dump(Value{{"id", cmd.id}, {"result", {{"faults", faults_record(gate_.faults())}}}}) +
            "\n");
    if (auto ms = as_whole(field(cmd.params, "drop_link_ms")); ms && *ms > 0) {
      gate_.drop_for(now, std::min<int64_t>(*ms, 3600000));
    }
  }

  void drop(int fd, const std::string& why) {
    auto it = conns_.find(fd);
    if (it == conns_.end()) return;
    if (it->second->session_) {
      station_.detach(it->second->session_);
      station_.log("seat " + std::to_string(it->second->session_) + " left: " + why);
    }
    conns_.erase(it);
    accept_paused_until_ = 0;  // a descriptor is free again
  }

  void flush_and_reap() {
    keep_within_bounds();
    std::vector<std::pair<int, std::string>> dead;
    for (auto& [fd, c] : conns_) {
      c->send_some();
      if (c->dead_ || (c->closing_ && c->out_.empty()))
        dead.emplace_back(fd, c->cut_.empty() ? "connection closed" : "cut off: " + c->cut_);
    }
    for (auto& [fd, why] : dead) drop(fd, why);
  }

  // Closes the wake's fd after the station is gone: its backends (the radio's CAT worker)
  // may still wake the loop while they stop.
  struct FdCloser {
    int fd;
    ~FdCloser() {
      if (fd >= 0) close(fd);
    }
  };

  Args args_;
  int wake_fd_;
  FdCloser wake_closer_{wake_fd_};
  SimStation station_;
  Clock& clock_;
  FaultGate gate_;
  std::unique_ptr<UdpAir> air_;
  std::string token_;
  int64_t refused_ = 0;
  int64_t refusal_logged_ms_ = INT64_MIN / 2;
  int listen_fd_ = -1;
  int64_t accept_paused_until_ = 0;
  bool told_accept_failing_ = false;
  Held held_;
  std::map<int, std::unique_ptr<Connection>> conns_;
};

void usage() {
  std::fprintf(stderr,
               "usage: pellix-station [--port N] [--bind ADDR] [--call CALL] [--grid GRID]\n"
               "         [--data DIR] [--token-file FILE] [--seed N] [--air NAME]\n"
               "         [--no-traffic] [--multi] [--no-bots] [--test]\n"
               "         [--rig hamlib:MODEL[:DEVICE[:BAUD]] | --rig rigctld:HOST:PORT]\n"
               "         [--fault-busy P] [--fault-rate P] [--fault-delay-ms N]\n"
               "         [--fault-drop P] [--fault-drop-link-every-ms N]\n"
               "         [--fault-drop-link-for-ms N]\n"
               "         [--inet irc://HOST[:PORT] | ircs://HOST[:PORT]] [--inet-insecure]\n"
               "         [--inet-password-file FILE] [--inet-nickserv-file FILE]\n");
}

bool parse_args(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    std::string k = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(k + " needs a value");
      return argv[++i];
    };
    if (k == "--port")
      a.port = std::stoi(value());
    else if (k == "--bind")
      a.bind = value();
    else if (k == "--call")
      a.sim.callsign = util::upper(value());
    else if (k == "--grid")
      a.sim.grid = value();
    else if (k == "--data")
      a.sim.data_dir = value();
    else if (k == "--seed")
      a.sim.seed = static_cast<uint32_t>(std::stoul(value()));
    else if (k == "--air")
      a.sim.air = value();
    else if (k == "--no-traffic")
      a.sim.traffic = false;
    else if (k == "--multi")
      a.sim.multi_operator = true;
    else if (k == "--no-bots")
      a.bots = false;
    else if (k == "--token-file")
      a.token_file = value();
    else if (k == "--test")
      a.test = a.sim.test_switches = true;
    else if (k == "--rig") {
      std::string why;
      auto rig = parse_rig_option(value(), why);
      if (!rig) throw std::runtime_error(why);
      a.sim.rig = *rig;
    } else if (k == "--fault-busy")
      a.sim.faults.busy = std::stod(value());
    else if (k == "--fault-rate")
      a.sim.faults.rate = std::stod(value());
    else if (k == "--fault-delay-ms")
      a.sim.faults.delay_ms = std::stoll(value());
    else if (k == "--fault-drop")
      a.sim.faults.drop = std::stod(value());
    else if (k == "--fault-drop-link-every-ms")
      a.sim.faults.drop_link_every_ms = std::stoll(value());
    else if (k == "--fault-drop-link-for-ms")
      a.sim.faults.drop_link_for_ms = std::stoll(value());
    else if (k == "--inet")
      a.sim.inet = value();
    else if (k == "--inet-insecure")
      a.sim.inet_insecure = true;
    else if (k == "--inet-password-file")
      a.sim.inet_password_file = value();
    else if (k == "--inet-nickserv-file")
      a.sim.inet_nickserv_file = value();
    else if (k == "--help" || k == "-h")
      return false;
    else
      throw std::runtime_error("unknown option " + k);
  }
  if (a.port < 0 || a.port > 65535) throw std::runtime_error("--port is 0 to 65535");
  const Faults& f = a.sim.faults;
  bool faults = f.busy > 0 || f.rate > 0 || f.drop > 0 || f.delay_ms > 0 ||
                f.drop_link_every_ms > 0 || f.drop_link_for_ms > 0;
  if (faults && !a.test) throw std::runtime_error("the --fault options are for tests: add --test");
  if (a.bots) {
    a.sim.bots.push_back(pellix::checkers::bot_factory());
    a.sim.bots.push_back(pellix::ridgeburst::bot_factory());
  }
  return true;
}

}  // namespace
}  // namespace pellix::station

int main(int argc, char** argv) {
  using namespace pellix::station;
  Args args;
  try {
    if (!parse_args(argc, argv, args)) {
      usage();
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellix-station: %s\n", e.what());
    usage();
    return 2;
  }
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  signal(SIGPIPE, SIG_IGN);
  try {
    Daemon daemon(std::move(args));
    return daemon.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellix-station: %s\n", e.what());
    return 1;
  }
}
