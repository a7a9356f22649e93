// The station link: requests and events, the clock, this station, the radio, the heard
// list, and the client's actions. Everything runs on the client's one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/done.h"
#include "pellix/handle.h"
#include "pellix/station_records.h"
#include "pellix/value.h"

namespace pellix {

// "Raises an error": a command not granted, an unknown event, compose_mail to no callsign,
// any call before the station's state is known.
class LinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What request() says at once. Refusal codes: "busy", "rate", "offline", "unknown".
struct Sent {
  bool ok = false;
  std::string reason;
  std::string code;
  explicit operator bool() const { return ok; }
};

// Called once, later, on the client thread: a result record (error empty), or a null result
// and the error.
using Answer = std::function<void(const Value& result, const std::string& error)>;
using EventFn = std::function<void(const Value& data)>;

// The radio's tests the link offers. The two status calls (self_test, cat_profile) give
// their status record; the others {ok, reason}.
enum class StationTest {
  self_test,
  self_test_start,
  self_test_judge,
  self_test_cancel,
  set_phone_volume_full,
  cat_profile,
  cat_profile_start,
  cat_profile_cancel,
  cat_profile_open,
};

// Its name ("self_test_start"), for messages and a test's record.
constexpr std::string_view station_test_name(StationTest op) {
  switch (op) {
    case StationTest::self_test:
      return "self_test";
    case StationTest::self_test_start:
      return "self_test_start";
    case StationTest::self_test_judge:
      return "self_test_judge";
    case StationTest::self_test_cancel:
      return "self_test_cancel";
    case StationTest::set_phone_volume_full:
      return "set_phone_volume_full";
    case StationTest::cat_profile:
      return "cat_profile";
    case StationTest::cat_profile_start:
      return "cat_profile_start";
    case StationTest::cat_profile_cancel:
      return "cat_profile_cancel";
    case StationTest::cat_profile_open:
      return "cat_profile_open";
  }
  return "";
}

class Link {
 public:
  virtual ~Link() = default;

  virtual Sent request(std::string_view cmd, const Value& params, Answer answer) = 0;
  // Throws LinkError for an event the link does not know.
  virtual Handle on(std::string_view event, EventFn fn) = 0;

  virtual double now() = 0;       // seconds since 1970
  virtual int64_t time_ms() = 0;  // the same in ms
  virtual bool connected() = 0;

  virtual Me me() = 0;
  virtual Radio radio() = 0;
  virtual std::vector<Heard> stations() = 0;
  // A number that moves whenever that list changes ("stations").
  virtual int64_t rev(std::string_view what) = 0;

  // The client's actions. False: not done, maybe with a reason.
  virtual Done send_chat(std::string_view to, std::string_view text) = 0;
  virtual bool has_stop_message() { return true; }
  virtual Done stop_message(int64_t id, std::string_view to) = 0;
  // "radio", "nets", "mailbox", "waiting", "sound_devices", "about".
  virtual Done navigate(std::string_view place) = 0;
  virtual Done open_applet(std::string_view name, const Value& args) = 0;
  virtual Done open_station(std::string_view call) = 0;
  virtual Done show_on_map(std::string_view call) = 0;
  // Throws LinkError when `to` is not a callsign the mail can go to ("" opens it unaddressed).
  virtual Done compose_mail(std::string_view to, std::string_view subject,
                            std::string_view body) = 0;
  virtual Done friend_(std::string_view call) = 0;  // `friend` is a C++ keyword
  virtual bool is_friend(std::string_view call) = 0;
  virtual Done offer_contact_log(std::string_view call) = 0;

  // Updates: the station's view of updates, an update of one row (kind, id), a new check.
  virtual Value updates() = 0;
  virtual Done update(std::string_view kind, std::string_view id) = 0;
  virtual Done check_updates() = 0;

  // The radio's tests, offered only to applets that come with Pellix.
  virtual Value station_test(StationTest op, const Value& args) = 0;
};

}  // namespace pellix
