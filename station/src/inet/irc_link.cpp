/*
 * Runs IRC sessions one after another on a background thread and trades with the station through a
 * State guarded by a mutex. Station calls leave rooms and lines there and write to an eventfd,
 * which ends the thread's poll early. Each pass of a session takes those orders into its own
 * containers, paces lines into an output buffer, reads and acts on server lines, flushes, then
 * checks its timers. What happened goes back as events that the station collects after a wake
 * call. When a session ends, its unsent lines are carried into the next one, which starts after a
 * backoff wait.
 */
#include "irc_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cctype>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "pellix/util.h"

namespace pellix::station::irc {

namespace {

constexpr size_t kInMax = 64 * 1024;    // a server that sends no line break this long is gone
constexpr size_t kOutMax = 256 * 1024;  // what may wait for a slow server
constexpr size_t kNickMax = 30;         // until the server says its own NICKLEN
constexpr int64_t kRejoinMs = 60000;    // a room that refused us is not asked again sooner

// Uses the steady clock, so a change of the system's date cannot stretch or cut a timeout. The
// values mean something only when compared with each other.
int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Takes the oldest entry off OpenSSL's error queue. The queue can be empty after a failure, for
// instance when the socket itself broke, hence the general wording for 0.
std::string ssl_error() {
  unsigned long e = ERR_get_error();
  if (e == 0) return "the TLS connection failed";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

// Bytes in and out over a non-blocking socket, plain or in TLS.
class Wire {
 public:
  // All negative, so one int can carry either a byte count or one of these. The two again_ values
  // are no errors: they name the readiness to wait for before trying the same call again.
  enum Result { again_read = -1, again_write = -2, closed = -3, failed = -4 };

  explicit Wire(int fd) : fd_(fd) {}
  ~Wire() {
    // SSL_set_fd leaves the descriptor in our ownership, so SSL_free does not close it and the
    // close below is needed in TLS mode too.
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

  // Sets up TLS for `host`; the handshake then runs through handshake().
  bool start_tls(const std::string& host, bool insecure, std::string& why) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (!ctx_) {
      why = ssl_error();
      return false;
    }
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    if (!insecure) {
      SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
      if (SSL_CTX_set_default_verify_paths(ctx_) != 1) {
        why = "the system's certificates cannot be read";
        return false;
      }
    }
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    // Output sits in a string that may grow and move between two tries. Without the moving-buffer
    // mode OpenSSL rejects a retry from another address; partial writes let flush() drop what has
    // gone and go on from there.
    SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_tlsext_host_name(ssl_, host.c_str());
    // Peer verification alone accepts a valid certificate issued for another name; this ties it to
    // the host we meant to reach.
    if (!insecure) SSL_set1_host(ssl_, host.c_str());
    return true;
  }

  // 1 done, or again_read / again_write / failed.
  int handshake(std::string& why) {
    // Called again with the same state until it stops asking for readiness; shake_hands() does the
    // waiting in between.
    int r = SSL_connect(ssl_);
    if (r == 1) return 1;
    int e = SSL_get_error(ssl_, r);
    if (e == SSL_ERROR_WANT_READ) return again_read;
    if (e == SSL_ERROR_WANT_WRITE) return again_write;
    long verify = SSL_get_verify_result(ssl_);
    why = verify != X509_V_OK ? std::string("the server's certificate is not trusted: ") +
                                    X509_verify_cert_error_string(verify)
                              : ssl_error();
    return failed;
  }

  int read(char* buf, size_t n) {
    if (!ssl_) {
      ssize_t r = recv(fd_, buf, n, 0);
      if (r > 0) return static_cast<int>(r);
      if (r == 0) return closed;
      return errno == EAGAIN || errno == EINTR ? again_read : failed;
    }
    int r = SSL_read(ssl_, buf, static_cast<int>(n));
    if (r > 0) return r;
    return tls_result(r);
  }

  int write(const char* buf, size_t n) {
    if (!ssl_) {
      // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE,
      // which by default ends the whole process.
      ssize_t r = ::send(fd_, buf, n, MSG_NOSIGNAL);
      if (r >= 0) return static_cast<int>(r);
      return errno == EAGAIN || errno == EINTR ? again_write : failed;
    }
    int r = SSL_write(ssl_, buf, static_cast<int>(n));
    if (r > 0) return r;
    return tls_result(r);
  }

 private:
  int tls_result(int r) {
    int e = SSL_get_error(ssl_, r);
    if (e == SSL_ERROR_WANT_READ) return again_read;
    if (e == SSL_ERROR_WANT_WRITE) return again_write;
    if (e == SSL_ERROR_ZERO_RETURN) return closed;
    return failed;
  }

  int fd_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
};

struct Said {
  int64_t id;
  std::string room, text;
};

}  // namespace

// What the station's thread and the link's thread share, under `mu`.
struct Link::State {
  // Set before the thread starts and not changed afterwards, which is why the session reads it
  // without taking the lock.
  LinkOptions opt;
  std::function<void()> wake;
  int poke_fd = -1;  // the link's thread wakes on it
  std::mutex mu;
  bool stop = false;
  // The rooms the station wants, not those we are in. They outlive a connection, so a new session
  // with nothing asked yet joins them all again.
  std::set<std::string> rooms;
  std::deque<Said> outbox;
  std::vector<Event> events;
  std::thread thread;

  void tell(Event e) {
    {
      std::lock_guard lock(mu);
      events.push_back(std::move(e));
    }
    // Called after the lock is released: wake may call take(), which locks the same non-recursive
    // mutex.
    if (wake) wake();
  }
  void log(std::string words) {
    Event e;
    e.words = std::move(words);
    tell(std::move(e));
  }
  // The eventfd adds up writes until it is read, so several pokes merge into one wakeup and a poke
  // made before the thread reaches poll is not lost.
  void poke() {
    uint64_t one = 1;
    (void)!::write(poke_fd, &one, sizeof one);
  }
  bool stopping() {
    std::lock_guard lock(mu);
    return stop;
  }
  void run();
};

namespace {

// One connection to the server, from connect to close, on the link's thread.
class Session {
 public:
  explicit Session(Link::State& st) : st_(st) {}

  // Connects, speaks and returns why the connection ended; `registered` says whether the
  // server took us (the backoff starts again from its shortest then).
  std::string run(bool& registered) {
    // If connecting fails, `registered` is left as the caller set it, so the caller must start it
    // at false.
    std::string why;
    if (!connect_to(why)) return why;
    register_nick();
    why = loop();
    registered = registered_;
    if (registered_) send_now(command_line("QUIT", {"73"}));
    return why;
  }

 private:
  // True means the socket reported something, which may be an error or hangup as well as the asked
  // event, so the caller must still find out which. False means the deadline passed or the station
  // is stopping. A poke only leads to another look at the stop flag.
  bool wait_for(short events, int64_t until) {
    pollfd fds[2] = {{wire_->fd(), events, 0}, {st_.poke_fd, POLLIN, 0}};
    while (!st_.stopping()) {
      int left = static_cast<int>(std::max<int64_t>(0, until - now_ms()));
      if (left == 0) return false;
      int n = poll(fds, 2, std::min(left, 500));
      if (n > 0 && fds[0].revents) return true;
      if (fds[1].revents) drain_poke();
    }
    return false;
  }

  // Reading sets the counter back to zero; left unread, it would make each later poll return at
  // once.
  void drain_poke() {
    uint64_t n;
    (void)!::read(st_.poke_fd, &n, sizeof n);
  }

  bool connect_to(std::string& why) {
    const Server& srv = st_.opt.server;
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    int e = getaddrinfo(srv.host.c_str(), std::to_string(srv.port).c_str(), &hints, &found);
    if (e != 0) {
      why = "cannot find " + srv.host + ": " + gai_strerror(e);
      return false;
    }
    // One deadline covers all addresses tried and the TLS handshake after them. It starts only
    // once the name has been looked up.
    int64_t until = now_ms() + st_.opt.timeout_ms;
    why = "cannot connect to " + srv.host;
    // Tries the addresses in the resolver's order and stops at the first that connects. A Wire
    // dropped on the way closes its own socket.
    for (addrinfo* a = found; a && !wire_; a = a->ai_next) {
      int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) continue;
      auto wire = std::make_unique<Wire>(fd);
      if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
        why += std::string(": ") + std::strerror(errno);
        continue;
      }
      wire_ = std::move(wire);
      int err = 0;
      socklen_t len = sizeof err;
      // A writable socket only shows that the non-blocking connect has ended; SO_ERROR tells
      // whether it succeeded. After a timeout err is still 0, which gives the words "no answer".
      if (!wait_for(POLLOUT, until) || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
          err != 0) {
        why += err ? std::string(": ") + std::strerror(err) : ": no answer";
        wire_.reset();
      }
    }
    freeaddrinfo(found);
    if (!wire_) return false;
    int one = 1;
    setsockopt(wire_->fd(), SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    setsockopt(wire_->fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (srv.tls) return shake_hands(until, why);
    return true;
  }

  bool shake_hands(int64_t until, std::string& why) {
    if (!wire_->start_tls(st_.opt.server.host, st_.opt.insecure, why)) return false;
    for (;;) {
      // The handshake may need to read or write at any step, so each round waits for just the
      // direction OpenSSL named.
      int r = wire_->handshake(why);
      if (r == 1) return true;
      if (r == Wire::failed) return false;
      if (!wait_for(r == Wire::again_read ? POLLIN : POLLOUT, until)) {
        why = "the TLS handshake got no answer";
        return false;
      }
    }
  }

  void register_nick() {
    // The protocol wants PASS ahead of NICK and USER. These lines are only queued here; the first
    // flush in loop() sends them.
    if (!st_.opt.server_password.empty()) queue(command_line("PASS", {st_.opt.server_password}));
    ask_nick();
    // A user name is plainer than a nick: servers refuse the '|' of N0CALL|P there.
    std::string user = util::lower(nick_);
    for (char& c : user)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    queue(command_line("USER", {user.empty() ? "pellix" : user, "0", "*", st_.opt.callsign}));
    registered_by_ = now_ms() + st_.opt.timeout_ms;
  }

  // Each call moves on to the next variant: the first asks with try number 0, the next with 1.
  // nick_ is a proposal until welcome() confirms it.
  void ask_nick() {
    nick_ = nick_for(st_.opt.callsign, nick_try_++, nick_max_);
    queue(command_line("NICK", {nick_}));
  }

  std::string loop() {
    last_heard_ = now_ms();
    while (!st_.stopping()) {
      // Orders and pacing come before poll because they can fill out_, which decides whether to
      // wait for room to write.
      take_orders();
      pace_lines();
      // POLLOUT is left out while nothing waits to be sent: an idle socket is nearly always
      // writable, and poll would return at once over and over.
      short want = POLLIN | (out_.empty() && !write_wants_read_ ? 0 : POLLOUT);
      pollfd fds[2] = {{wire_->fd(), want, 0}, {st_.poke_fd, POLLIN, 0}};
      // The short limit lets the timers and the send allowance advance even when neither the
      // server nor the station stirs.
      int n = poll(fds, 2, 250);
      if (n < 0 && errno != EINTR) return std::string("poll: ") + std::strerror(errno);
      if (fds[1].revents) drain_poke();
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        std::string why = read_lines();
        if (!why.empty()) return why;
      }
      std::string why = flush();
      if (!why.empty()) return why;
      why = keep_alive();
      if (!why.empty()) return why;
    }
    return "the station stopped";
  }

  // Returns the reason to drop the connection, or "" to go on. With the default options a silent
  // server is pinged once after 90 s and dropped after 150 s, so it has about 60 s to answer. Any
  // bytes received restart both counts.
  std::string keep_alive() {
    int64_t t = now_ms();
    if (!registered_ && t > registered_by_) return "the server did not take our nick in time";
    if (t - last_heard_ > st_.opt.quiet_drop_ms) return "the server stopped answering";
    if (t - last_heard_ > st_.opt.quiet_ping_ms && !pinged_) {
      queue(command_line("PING", {"pellix"}));
      pinged_ = true;
    }
    return "";
  }

  // Reads until the socket has no more. Stopping earlier could strand data in TLS mode, since
  // bytes already decrypted inside OpenSSL do not make poll report the socket. An unfinished line
  // stays in in_ for the next call.
  std::string read_lines() {
    char buf[8192];
    for (;;) {
      int r = wire_->read(buf, sizeof buf);
      if (r == Wire::again_read || r == Wire::again_write) return "";
      if (r == Wire::closed) return "the server closed the connection";
      if (r < 0) return "the connection failed";
      in_.append(buf, static_cast<size_t>(r));
      last_heard_ = now_ms();
      pinged_ = false;
      for (size_t nl; (nl = in_.find('\n')) != std::string::npos;) {
        std::string line = in_.substr(0, nl);
        in_.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string why = take_line(line);
        if (!why.empty()) return why;
      }
      // Checked after the complete lines are cut off, so only the unfinished rest counts, not a
      // large batch of normal lines.
      if (in_.size() > kInMax) return "the server sent a line too long to be IRC";
    }
  }

  // Sends as much as the socket takes and keeps the rest in out_ for the next pass. Being unable
  // to send now is no failure and returns "".
  std::string flush() {
    write_wants_read_ = false;
    while (!out_.empty()) {
      int r = wire_->write(out_.data(), out_.size());
      if (r == Wire::again_write) return "";
      if (r == Wire::again_read) {
        write_wants_read_ = true;
        return "";
      }
      if (r < 0) return "the connection failed while sending";
      out_.erase(0, static_cast<size_t>(r));
    }
    return "";
  }

  void queue(const std::string& line) { out_ += line; }
  void send_now(const std::string& line) {
    queue(line);
    flush();
  }

  // The rooms to join and part, and the lines the station gave, under the lock.
  void take_orders() {
    // Copied under the lock and worked on after it, so the station is not held up. Lines are taken
    // over even before registration and wait in waiting_.
    std::set<std::string> rooms;
    {
      std::lock_guard lock(st_.mu);
      rooms = st_.rooms;
      while (!st_.outbox.empty()) {
        waiting_.push_back(std::move(st_.outbox.front()));
        st_.outbox.pop_front();
      }
    }
    if (!registered_) return;
    int64_t t = now_ms();
    // A room not refused before has no retry time, so operator[] gives 0 and it is asked for at
    // once. asked_ keeps the next passes from sending JOIN again.
    for (const std::string& r : rooms)
      if (!asked_.count(r) && retry_at_[r] <= t) {
        queue(command_line("JOIN", {"#" + r}));
        asked_.insert(r);
      }
    // Rooms the station no longer wants. PART goes out only if the server confirmed the join; the
    // iterator is moved on by erase, since the erased one is invalid.
    for (auto it = asked_.begin(); it != asked_.end();) {
      if (rooms.count(*it)) {
        ++it;
        continue;
      }
      if (joined_.count(*it)) queue(command_line("PART", {"#" + *it}));
      joined_.erase(*it);
      it = asked_.erase(it);
    }
  }

  // Lines out to joined rooms, at the pace the server takes.
  void pace_lines() {
    int64_t t = now_ms();
    // Allowance grows with time and is capped at the burst. With the defaults of 5 and 2 per
    // second, five lines go at once, then one each 500 ms: a 250 ms pass adds 0.5, and a line
    // needs a full 1.
    tokens_ = std::min<double>(st_.opt.send_burst,
                               tokens_ + (t - last_token_ms_) / 1000.0 * st_.opt.send_per_s);
    last_token_ms_ = t;
    for (auto it = waiting_.begin(); it != waiting_.end() && out_.size() < kOutMax;) {
      // A line that cannot go yet is passed over, not waited on, so a room still joining does not
      // hold up the others. Lines for the same room keep their order.
      if (!registered_ || !joined_.count(it->room) || tokens_ < 1) {
        ++it;
        continue;
      }
      // The byte count includes the ':' before our prefix and the space after it: a 14-byte
      // "nick!user@host" counts as 16. 100 is assumed while no prefix is known.
      Out out = privmsg("#" + it->room, it->text, prefix_bytes());
      Event e;
      e.id = it->id;
      e.room = it->room;
      if (out.refusal.empty()) {
        // The line leaves waiting_ in the same step as it enters out_. It is thus not carried into
        // the next session and cannot go out twice. A refused line uses up no allowance.
        queue(out.line);
        tokens_ -= 1;
        e.kind = Event::Kind::sent;
      } else {
        e.kind = Event::Kind::refused;
        e.words = out.refusal;
      }
      st_.tell(e);
      it = waiting_.erase(it);
    }
  }

  // What the server puts before our lines when it relays them: ":nick!user@host ".
  size_t prefix_bytes() const { return our_prefix_.empty() ? 100 : our_prefix_.size() + 2; }

  // Acts on one line without its line break and returns a reason only when the connection must
  // end. Lines that do not parse are ignored, and a missing parameter reads as "".
  std::string take_line(const std::string& raw) {
    auto m = parse_line(raw);
    if (!m) return "";
    const std::string& cmd = m->command;
    auto param = [&](size_t k) { return k < m->params.size() ? m->params[k] : std::string(); };
    if (cmd == "PING") {
      queue(command_line("PONG", {param(0)}));
    } else if (cmd == "ERROR") {
      return "the server ended the connection: " + clean_text(param(0), 200);
    } else if (cmd == "001") {
      welcome(param(0));
    } else if (cmd == "005") {
      // atoi gives 0 for text that is no number, so the clamp also keeps the length usable:
      // "NICKLEN=200" becomes 64, and junk becomes 1.
      for (const std::string& p : m->params)
        if (util::starts_with(p, "NICKLEN="))
          nick_max_ = std::clamp(std::atoi(p.c_str() + 8), 1, 64);
    } else if (cmd == "JOIN") {
      joined(*m);
    } else if (cmd == "PRIVMSG") {
      heard(*m);
    } else if (cmd == "NICK" && util::iequals(nick_of(m->prefix), nick_)) {
      // Our own nick can change while connected. It must be followed, since joined() knows our
      // JOIN by comparing nicks.
      nick_ = param(0);
    } else if (nick_refused(cmd) && !registered_) {
      st_.log("the nick " + nick_ + " is taken (" + numeric_words(cmd) + "); trying another");
      // nick_try_ counts the nicks already asked for, so tries 0 to 9 are made and the tenth
      // refusal ends the session.
      if (nick_try_ > 9) return "no nick could be had";
      ask_nick();
    } else if (!numeric_words(cmd).empty()) {
      refused(*m);
    }
    return "";
  }

  void welcome(const std::string& nick) {
    registered_ = true;
    // The server's spelling wins over what we asked for, because later lines about us carry that
    // one.
    if (!nick.empty()) nick_ = nick;
    Event e;
    e.kind = Event::Kind::registered;
    e.nick = nick_;
    st_.tell(e);
    // Queued before any JOIN, as take_orders() sends those only from the next pass on, once
    // registered_ is set.
    if (!st_.opt.nickserv_password.empty())
      queue(command_line("PRIVMSG", {"NickServ", "IDENTIFY " + st_.opt.nickserv_password}));
  }

  // Gives the form rooms are compared in: "#Ham" becomes "ham". A nick or a lone "#" gives "",
  // which callers take as no room.
  static std::string room_of(const std::string& channel) {
    if (channel.size() < 2 || channel[0] != '#') return "";
    return util::lower(channel.substr(1));
  }

  void joined(const Message& m) {
    // The server relays other people's joins as well; only our own shows that we are in.
    if (!util::iequals(nick_of(m.prefix), nick_) || m.params.empty()) return;
    our_prefix_ = m.prefix;
    std::string room = room_of(m.params[0]);
    // insert() reports false for a room already in the set, so a repeated JOIN causes no second
    // event.
    if (!asked_.count(room) || !joined_.insert(room).second) return;
    Event e;
    e.kind = Event::Kind::joined;
    e.room = room;
    st_.tell(e);
  }

  void heard(const Message& m) {
    if (m.params.size() < 2) return;
    std::string room = room_of(m.params[0]);
    if (room.empty() || !joined_.count(room)) return;  // a private message is no room's line
    auto said = chat_text(m.params[1], 160);
    std::string from = clean_text(nick_of(m.prefix), 32);
    if (!said || from.empty()) return;
    Event e;
    e.kind = Event::Kind::line;
    e.room = room;
    e.from = from;
    e.text = *said;
    st_.tell(e);
  }

  // An error numeric: for the room it names, else for the station's log.
  void refused(const Message& m) {
    std::string words = numeric_words(m.command);
    std::string room;
    // Takes the first parameter that is a channel: from "N0CALL", "#ham", "Cannot join" it picks
    // "ham".
    for (const std::string& p : m.params)
      if (room.empty()) room = room_of(p);
    if (room.empty() || !asked_.count(room)) {
      st_.log("the IRC server says: " + words);
      return;
    }
    Event e;
    e.kind = Event::Kind::room_error;
    e.room = room;
    e.words = words;
    st_.tell(e);
    if (m.command == "404") return;  // still in the room, only not heard
    // Forgetting the room lets take_orders() ask again while the station still wants it, but only
    // after the retry time set here, 60 s from now.
    asked_.erase(room);
    retry_at_[room] = now_ms() + kRejoinMs;
    joined_.erase(room);
    // Lines for a room we cannot join cannot go out.
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (it->room != room) {
        ++it;
        continue;
      }
      Event r;
      r.kind = Event::Kind::refused;
      r.id = it->id;
      r.room = room;
      r.words = words;
      st_.tell(r);
      it = waiting_.erase(it);
    }
  }

  // Must stay ahead of tokens_, whose initial value is read through it; members are initialised in
  // the order they are declared.
  Link::State& st_;
  std::unique_ptr<Wire> wire_;
  std::string in_, out_;
  bool write_wants_read_ = false;
  bool registered_ = false;
  int64_t registered_by_ = 0;
  std::string nick_;
  int nick_try_ = 0;
  size_t nick_max_ = kNickMax;
  std::string our_prefix_;
  // asked_ holds rooms we sent JOIN for, joined_ those the server confirmed. Lines go out and are
  // heard only for the latter.
  std::set<std::string> asked_, joined_;
  std::map<std::string, int64_t> retry_at_;  // a room that refused us is asked again then
  int64_t last_heard_ = 0;
  bool pinged_ = false;
  double tokens_ = st_.opt.send_burst;
  int64_t last_token_ms_ = now_ms();

 public:
  // Lines not yet sent, handed back to the link for the next connection.
  std::vector<Said> waiting_;
};

}  // namespace

void Link::State::run() {
  double backoff = opt.backoff_min_s;
  std::vector<Said> carried;
  while (!stopping()) {
    Session session(*this);
    session.waiting_ = std::move(carried);
    session.waiting_.reserve(session.waiting_.size());
    bool registered = false;
    std::string why = session.run(registered);
    // Taken back whether or not the session ever connected, so lines said while the server is away
    // wait for a later one.
    carried = std::move(session.waiting_);
    if (stopping()) break;
    Event e;
    e.kind = Event::Kind::lost;
    e.words = why;
    tell(e);
    // With the defaults, failed attempts wait 1, 2, 4, 8, 16, 32, then 60 s. A session that got
    // registered puts the next wait back to 1 s.
    if (registered) backoff = opt.backoff_min_s;
    int64_t until = now_ms() + static_cast<int64_t>(backoff * 1000);
    backoff = std::min(opt.backoff_max_s, backoff * 2);
    // Pokes for new rooms or lines are drained but do not shorten the wait; only a stop ends it
    // early.
    while (!stopping() && now_ms() < until) {
      pollfd fd{poke_fd, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(std::min<int64_t>(500, until - now_ms()))) > 0) {
        uint64_t n;
        (void)!::read(poke_fd, &n, sizeof n);
      }
    }
  }
}

Link::Link(LinkOptions options, std::function<void()> wake) : state_(std::make_shared<State>()) {
  state_->opt = std::move(options);
  state_->wake = std::move(wake);
  state_->poke_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Started last, when the options, wake and the eventfd are in place, as the thread uses them at
  // once. The lambda's own shared_ptr keeps State alive while run() is working.
  state_->thread = std::thread([st = state_] { st->run(); });
}

// Must not run on the link's thread, for instance from inside wake, because a thread cannot join
// itself.
Link::~Link() {
  {
    std::lock_guard lock(state_->mu);
    state_->stop = true;
  }
  state_->poke();
  state_->thread.join();
  // Closed only after the join: until then the thread may still poll or read this descriptor.
  close(state_->poke_fd);
}

// Give the name in lower case and without '#': it is compared with names room_of() has lowered, so
// "Ham" would never count as joined.
void Link::join(const std::string& room) {
  {
    std::lock_guard lock(state_->mu);
    if (!state_->rooms.insert(room).second) return;
  }
  state_->poke();
}

void Link::part(const std::string& room) {
  {
    std::lock_guard lock(state_->mu);
    if (!state_->rooms.erase(room)) return;
  }
  state_->poke();
}

void Link::say(int64_t id, const std::string& room, const std::string& text) {
  {
    std::lock_guard lock(state_->mu);
    // Line and room go in under one lock, so the thread sees both together. Saying something to a
    // room also asks to be in it, even after part().
    state_->outbox.push_back({id, room, text});
    state_->rooms.insert(room);
  }
  state_->poke();
}

// Hands over all events in the order they were told and leaves the list empty; the result is empty
// if nothing happened.
std::vector<Event> Link::take() {
  std::lock_guard lock(state_->mu);
  std::vector<Event> out;
  out.swap(state_->events);
  return out;
}

}  // namespace pellix::station::irc
