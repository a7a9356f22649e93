// The radio's tests as the link offers them to the applets that come with Pellix: the
// station's last word on the self test and the CAT profile (kept from its `radio_tests`
// events, so the status calls answer at once), the client's wording added, and the
// actions checked here first so that a refusal comes back with its reason at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pellix/link.h"
#include "pellix/station/client.h"

namespace pellix::station {

class RadioTestsLink {
 public:
  // Hands a command to the station for the link itself; false when the link is down.
  using Submit = std::function<bool(std::string_view cmd, const Value& params, Answer answer)>;
  explicit RadioTestsLink(Submit submit) : submit_(std::move(submit)) {}

  // Who asks, and what the client knows at that moment.
  struct Caller {
    bool connected = false;
    bool pressed = false;  // during the operator's press in the applet's window
    int64_t now_ms = 0;
    ClientActions* actions = nullptr;
  };

  // The station's `radio_tests` event: {self_test} or {cat_profile}, a whole status.
  void event(const Value& data);
  // The link came up or went down; the station's facts moved: the statuses are asked
  // again at the next status call (a link that nobody asks for tests sends nothing).
  void link_moved();
  void station_moved();

  // One of the link's test operations (see Link::station_test).
  Value call(StationTest op, const Value& args, const Caller& c);

  // The statuses are asked again when older than this.
  static constexpr int64_t kStaleMs = 5000;

 private:
  struct Kept {
    Value status;         // null before the station said anything
    std::string problem;  // why there is no status ("" none)
    int64_t at_ms = 0;
    bool asking = false;
    bool stale = true;      // ask at the next status call
    bool starting = false;  // a start went out; its status has not come yet
    bool sending = false;   // the report went out to be mailed; no answer yet
  };

  // A status the station sent of itself.
  static void take(Kept& k, const Value& status);
  void refresh(Kept& k, const char* cmd, int64_t now_ms);
  Value self_test(const Caller& c);
  Value cat_profile(const Value& args, const Caller& c);
  Value open(const Value& args, const Caller& c);
  // Sends an action; a later refusal by the station shows in the status's state_text.
  Value act(Kept& k, const char* cmd, const Value& params);

  Submit submit_;
  Kept self_, cat_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pellix::station
