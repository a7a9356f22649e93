// The station's connection to an IRC server, on a thread of its own: it connects (over
// TLS for ircs://), registers the station's callsign as its nick, joins the rooms the
// station keeps, answers PING, sends the station's lines and hands what it hears to the
// station, which takes it on its own thread. It reconnects with backoff and joins again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "irc_text.h"

namespace pellix::station::irc {

struct LinkOptions {
  Server server;
  bool insecure = false;  // TLS without checking the server's certificate
  std::string callsign;
  std::string server_password;    // PASS, or ""
  std::string nickserv_password;  // IDENTIFY to NickServ once registered, or ""
  double backoff_min_s = 1;       // first wait before connecting again, doubled up to max
  double backoff_max_s = 60;
  int timeout_ms = 10000;      // to connect, to shake hands, to be registered
  int quiet_ping_ms = 90000;   // we ping a server that said nothing for this long...
  int quiet_drop_ms = 150000;  // ...and drop it after this long
  int send_burst = 5;          // lines sent at once before the pace below holds
  double send_per_s = 2;       // servers drop a client that floods them
};

// What the link tells the station.
struct Event {
  enum class Kind {
    registered,  // `nick` is ours on the server
    lost,        // the connection went; `words` says why
    joined,      // we are in `room`
    line,        // `from` said `text` in `room`
    room_error,  // `room` refused us; `words` says why
    sent,        // the line `id` went out
    refused,     // the line `id` cannot go out; `words` says why
    log,         // `words` for the station log
  };
  Kind kind = Kind::log;
  std::string room;  // without its '#'
  std::string from, text, nick, words;
  int64_t id = 0;
};

class Link {
 public:
  // `wake` is called from the link's thread when take() has something.
  Link(LinkOptions options, std::function<void()> wake);
  ~Link();  // says QUIT and stops the thread
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // The rooms to be in; joined now or once registered, and again after a reconnect.
  void join(const std::string& room);
  void part(const std::string& room);
  // A line for a room, sent once when the room is joined; reported by `sent` or `refused`.
  void say(int64_t id, const std::string& room, const std::string& text);

  std::vector<Event> take();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace pellix::station::irc
