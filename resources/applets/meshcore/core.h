// What the pages share: asking the station, the status and contacts it answered, the
// actions sent to the radio and their late answers, the forms and the pending question.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "action_log.h"
#include "forms.h"
#include "pellix/applet.h"
#include "pellix/handle.h"
#include "pellix/link.h"
#include "pellix/request.h"
#include "pellix/runtime.h"
#include "pellix/ui.h"
#include "pellix/value.h"

namespace pellix::meshcore {

struct Confirm {
  std::string title, body, yes;
  std::function<void()> action;
};

// A source read now and then: its last answer, when it was last asked, whether awaited.
struct Source {
  std::optional<pellix::Value> answer;
  std::string error;
  double asked = -1000;
  bool waiting = false;

  void due() { asked = -1000; }
};

class Core {
 public:
  static constexpr double kStatusEvery = 5;
  static constexpr double kContactsEvery = 30;

  explicit Core(pellix::Host& host);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  pellix::Ui& ui() { return host_.ui; }
  pellix::Link& link() { return host_.link; }
  pellix::Files& files() { return host_.runtime.fs(); }
  double now() { return host_.link.now(); }

  // Each frame before anything is drawn: late actions, then the status and contacts reads.
  void upkeep(int tab);

  // A request whose every outcome reaches the reply: an answer's result is always a record,
  // and a failure always has words.
  void ask(std::string_view cmd, const pellix::Value& params, pellix::ReplyFn reply);
  // An action on the radio, tracked in the action log. `failed` hears why it did not go
  // through: "not sent: ...", "failed: ..." or that no answer came in time.
  void act(std::string_view cmd, const pellix::Value& params, std::string label,
           std::function<void()> follow = {}, bool quiet = false,
           std::function<void(const std::string& why)> failed = {});
  void ask_confirm(std::string title, std::string body, std::string yes,
                   std::function<void()> action);
  // The "Refresh" of the window and of the Actions page.
  void refresh();
  // A result of the radio for a request number (an event, or a row of the status).
  void result(int64_t id, Result r, bool from_status = false);

  const pellix::Value* status() const { return status_.answer ? &*status_.answer : nullptr; }
  const std::string& status_error() const { return status_.error; }
  bool has_data() const;
  Source& status_source() { return status_; }
  Source& contacts() { return contacts_; }
  const ActionLog& log() const { return log_; }
  Forms& forms() { return forms_; }
  std::optional<Confirm>& confirm() { return confirm_; }
  // The station's own position, none when it has none or cannot say.
  std::optional<std::pair<double, double>> my_position();

 private:
  void listen();
  void read_status();
  void read_contacts(int tab);
  void took_status(const pellix::Value& st);
  void settle(const EntryRef& e, const Result& r);

  pellix::Host& host_;
  pellix::Life life_;  // answers and events that come after the applet closed find it gone
  pellix::Handle events_;
  Source status_;
  Source contacts_;
  ActionLog log_;
  Forms forms_;
  std::optional<Confirm> confirm_;
};

}  // namespace pellix::meshcore
