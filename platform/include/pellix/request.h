// Asking the station: the one way applets send a request. Whatever becomes of it (an
// answer, an answer's error, a refusal, a raised LinkError) comes back as one Reply, and no
// reply reaches an owner that is gone.
//
//   pellix::Life life_;  // a member of whatever the replies reach
//   pellix::ask(link_, life_, "rig_status", Value::object(), [this](const pellix::Reply& r) {
//     if (r.ok()) take(r.result);
//     else if (!r.for_load()) error_ = r.why("the request was not sent");
//   });
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pellix/link.h"
#include "pellix/value.h"

namespace pellix {

// The code of a request that raised a LinkError (the command is not granted, or the
// station's state is not known yet).
inline constexpr std::string_view NOT_ALLOWED = "not_allowed";

// What a request came to. The words for the operator are the applet's: this holds the
// link's raw error and the refusal's code.
struct Reply {
  Value result;       // the answer's result; null when there is none or it was an error
  std::string error;  // the answer's error, the refusal's reason or the raised error's text
  std::string code;   // "" when the station answered; else the refusal's code or NOT_ALLOWED

  // Answered without an error (the result is as the station sent it: check its kind).
  bool ok() const { return code.empty() && error.empty(); }
  // The station answered, maybe with an error; false when the request never went out.
  bool answered() const { return code.empty(); }
  bool raised() const { return code == NOT_ALLOWED; }
  // The link would not send it (its code says why).
  bool refused() const { return !answered() && !raised(); }
  // Refused for load ("busy", "rate"): worth asking again at the next turn.
  bool for_load() const { return code == "busy" || code == "rate"; }
  // The error, or `fallback` when the link gave no words.
  std::string why(std::string_view fallback) const {
    return error.empty() ? std::string(fallback) : error;
  }
};

using ReplyFn = std::function<void(const Reply& reply)>;

// Held, as a member, by whatever the replies reach: once it is destroyed, replies still on
// their way are dropped. A copy is a new life of its own, as the copy of an owner is
// another owner.
class Life {
 public:
  Life() = default;
  Life(const Life&) : Life() {}
  Life& operator=(const Life&) { return *this; }

  std::weak_ptr<const void> watch() const { return token_; }

 private:
  std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

// Sends a request. When it goes out this gives nothing, and `reply` gets the answer later
// (unless `owner` is gone by then). When the link refuses it or raises, this gives that
// reply at once and `reply` is never called: for callers that treat it apart (a queue that
// tries again, a press that says so itself).
std::optional<Reply> send(Link& link, const Life& owner, std::string_view cmd, const Value& params,
                          ReplyFn reply);

// The same, with one callback for every outcome: a refusal or a raised error reaches
// `reply` at once, inside this call. Gives whether the request went out.
bool ask(Link& link, const Life& owner, std::string_view cmd, const Value& params, ReplyFn reply);

}  // namespace pellix
