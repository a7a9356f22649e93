// Newline-delimited JSON: lines cut from a byte stream with a bound on their length, and
// the checks every line from the other end must pass before it is believed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pellix/station/transport.h"

namespace pellix::station {

class LineReader {
 public:
  explicit LineReader(size_t max_line) : max_(max_line) {}
  // Calls `line` for each whole line (without its newline); a line longer than the bound
  // is dropped whole and reported through `dropped`.
  void feed(std::string_view bytes, const std::function<void(std::string_view)>& line,
            const std::function<void(const std::string&)>& dropped);
  // The bytes of the unfinished line held so far.
  size_t held() const { return buf_.size(); }

 private:
  size_t max_;
  std::string buf_;
  bool skipping_ = false;  // inside a line that ran past the bound
};

// A line from the station: an answer or an event; none and why for anything else.
std::optional<Inbound> read_station_line(std::string_view line, std::string& why);

// A line from a client: {"id":N,"cmd":"...","params":{...}}.
struct CommandLine {
  int64_t id = 0;
  std::string cmd;
  Value params;
};
std::optional<CommandLine> read_command_line(std::string_view line, std::string& why);

// A client's first line, before any command: {"token":"...","seat":"..."}. The seat names
// whose the client's own items are; without one they are the connection's alone.
struct HelloLine {
  std::string token;
  std::string seat;
};
std::optional<HelloLine> read_hello_line(std::string_view line, std::string& why);
std::string hello_line(const std::string& token, const std::string& seat);
bool valid_seat_name(std::string_view name);  // 1 to 64 of A-Z a-z 0-9 _ -

// What a daemon sends a client it does not take, before it closes: {"refused":"why"}.
std::string refusal_line(const std::string& why);
// The reason, when the line is such a refusal.
std::optional<std::string> read_refusal_line(std::string_view line);

}  // namespace pellix::station
