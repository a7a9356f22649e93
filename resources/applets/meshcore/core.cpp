/*
 * Polls the station for its status and contacts, and follows each action from request to outcome.
 * An action is logged as waiting once the station accepts it, and is then settled by its request
 * number, which arrives in an event or in a row of the status, or is given up by the time limit.
 * Upkeep drives this each frame: it subscribes to the events, expires late actions and starts the
 * reads that are due. Replies come back through callbacks, so the pages read only what was last
 * kept here.
 */
#include "core.h"

#include "page_rules.h"
#include "pellix/util.h"

namespace pellix::meshcore {

using pellix::Tone;
using pellix::Value;

namespace {

// A polled answer: kept when good, else the error replaces it; "busy" and "rate" leave
// everything as it was till the next turn. Gives whether a good answer was kept.
bool take(Source& src, const pellix::Reply& r) {
  // Cleared on every outcome, or the source would count as awaited for good and never be read
  // again.
  src.waiting = false;
  if (r.ok()) {
    src.answer = r.result;
    src.error.clear();
    return true;
  }
  if (!r.for_load()) {
    src.answer.reset();
    src.error = r.error;
  }
  return false;
}

}  // namespace

Core::Core(pellix::Host& host) : host_(host) {}

// The event handler holds a bare this, so the subscription ends before the members it uses are
// destroyed.
Core::~Core() { events_.off(); }

bool Core::has_data() const { return pellix::meshcore::has_data(status()); }

void Core::ask(std::string_view cmd, const Value& params, pellix::ReplyFn reply) {
  pellix::ask(host_.link, life_, cmd, params, [reply](pellix::Reply r) {
    if (!reply) return;
    // A good answer that is not a record becomes an empty one, so callers can look up fields
    // without checking its type first.
    if (r.ok() && !pellix::is_record(r.result)) r.result = Value::object();
    if (!r.ok()) r.error = r.why("the request was not sent");
    reply(r);
  });
}

void Core::act(std::string_view cmd, const Value& params, std::string label,
               std::function<void()> follow, bool quiet,
               std::function<void(const std::string& why)> failed) {
  ask(cmd, params, [this, label, follow, quiet, failed](const pellix::Reply& r) {
    if (!r.ok()) {
      ui().toast("MeshCore: " + r.error, Tone::error);
      // Quiet keeps the failed request out of the log, but the operator still gets the toast.
      if (!quiet)
        log_.add(Entry{
            std::nullopt, label, ActionState::fail, "not sent: " + r.error, now(), {}, false});
      if (failed) failed("not sent: " + r.error);
      return;
    }
    // The entry is added before its number is tied to it. If the result came first, log_.map hands
    // it back and the entry is settled at once, without the "sent" toast.
    EntryRef e = log_.add(Entry{std::nullopt, label, ActionState::waiting,
                                "sent to the radio, waiting for its answer...", now(), follow,
                                quiet, failed});
    auto id = pellix::as_whole(pellix::field(r.result, "id"));
    if (!id) return;
    if (auto early = log_.map(*id, e))
      settle(e, *early);
    else if (!quiet)
      ui().toast(label + ": sent to the radio...", Tone::info);
  });
}

void Core::ask_confirm(std::string title, std::string body, std::string yes,
                       std::function<void()> action) {
  confirm_ = Confirm{std::move(title), std::move(body), std::move(yes), std::move(action)};
}

void Core::refresh() {
  // The status is read again at the next chance, but the contacts only after the radio has
  // answered, since a read before that could bring the old list.
  status_.due();
  act(
      "refresh_meshcore", Value::object(), "Refresh", [this] { contacts_.due(); }, true);
}

void Core::result(int64_t id, Result r, bool from_status) {
  // An event can outrun the reply that names its request, so its unknown number is held for act()
  // to claim. An unknown number in a status row is dropped.
  if (EntryRef e = log_.find(id))
    settle(e, r);
  else if (!from_status)
    log_.early(id, std::move(r));
}

void Core::settle(const EntryRef& e, const Result& r) {
  // When the log does not take the result, neither toast nor callback runs.
  if (!ActionLog::settle(*e, r)) return;
  // The action may have changed what the status reports, so it is read again without waiting out
  // the interval. If a read is under way, the new one starts after its reply.
  status_.due();
  if (r.ok) {
    if (!e->quiet) ui().toast(e->label + ": done.", Tone::ok);
    if (e->follow) e->follow();
  } else {
    ui().toast(e->label + " failed: " + reason_or_none(r.reason), Tone::error);
    if (e->failed) e->failed("failed: " + reason_or_none(r.reason));
  }
}

void Core::listen() {
  if (events_) return;
  std::weak_ptr<const void> alive = life_.watch();
  try {
    events_ = host_.link.on("meshcore_request", [this, alive](const Value& data) {
      if (alive.expired()) return;
      auto id = pellix::as_whole(pellix::field(data, "id"));
      if (!id) return;
      result(*id, Result{pellix::flag(data, "ok"), pellix::text(data, "reason")});
    });
  } catch (const std::exception&) {
    // The station's state is not known yet: listen on a later frame.
  }
}

void Core::upkeep(int tab) {
  listen();
  for (const EntryRef& e : log_.expire(now())) {
    std::string late =
        pellix::util::format("no answer from the radio after %.0f seconds", ActionLog::kWait);
    ui().toast(e->label + ": " + late + ".", Tone::warn);
    if (e->failed) e->failed(late);
  }
  read_status();
  read_contacts(tab);
}

void Core::read_status() {
  // The interval runs from request to request: asked at 100 and answered at 103, the next goes out
  // at 105; answered at 107, it goes out at 107.
  if (status_.waiting || now() - status_.asked < kStatusEvery) return;
  status_.asked = now();
  // Set before ask(), so that a reply delivered within the call could still clear it.
  status_.waiting = true;
  ask("get_meshcore_status", Value::object(), [this](const pellix::Reply& r) {
    if (take(status_, r)) took_status(*status_.answer);
  });
}

void Core::took_status(const Value& st) {
  const Value snapshot = st;  // settling may ask again and replace the held status
  for (const Value& row : pellix::records(snapshot, "requests")) {
    auto id = pellix::as_whole(pellix::field(row, "id"));
    if (id) result(*id, Result{pellix::flag(row, "ok"), pellix::text(row, "reason")}, true);
  }
  if (pellix::meshcore::has_data(&snapshot)) fill_from_status(forms_, snapshot);
}

void Core::read_contacts(int tab) {
  if (contacts_.waiting || now() - contacts_.asked < kContactsEvery) return;
  // Away from the contacts tab one good answer is enough, and a list marked due waits until the
  // tab is opened. A real failure drops the answer, so the read is then tried again from any tab.
  if ((tab != kContacts && contacts_.answer) || !has_data()) return;
  contacts_.asked = now();
  contacts_.waiting = true;
  ask("get_meshcore_contacts", Value::object(),
      [this](const pellix::Reply& r) { take(contacts_, r); });
}

std::optional<std::pair<double, double>> Core::my_position() {
  try {
    pellix::Me me = host_.link.me();
    if (me.has_position) return std::pair{me.lat, me.lon};
  } catch (const std::exception&) {
    // The station's state is not known yet: no position, as with a station that has none.
  }
  return std::nullopt;
}

}  // namespace pellix::meshcore
