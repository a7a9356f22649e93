// The marks beside our own lines and late heard lines, and what a line still allows.
#include "pellix/util.h"
#include "threads.h"
#include "threads_text.h"

namespace pellix::chat::threads {

namespace {

struct Entry {
  std::string_view state, label;
  Tone tone;
  std::string_view tip;
};

// The station's outbox marks, in the words of the Mail window's lists.
constexpr Entry kAirMarks[] = {
    {"queued", "waiting", Tone::muted, "Waiting its turn to go out."},
    {"on_air", "on air", Tone::link, "On the air now."},
    {"sent", "sent", Tone::muted,
     "Sent to everyone. A message to everyone has no acknowledgment, so this is as far as it "
     "goes."},
    {"next_hop", "with next station", Tone::ok,
     "With the next station on the way, which acknowledged it; the station you addressed has "
     "not confirmed yet."},
    {"acked", "delivered", Tone::ok, "Delivered: the station you addressed confirmed it."},
    {"aborted", "stopped", Tone::muted,
     "Stopped before it was delivered. Nothing more is sent for it unless you send it again."},
    {"interrupted", "interrupted", Tone::warn,
     "Interrupted: the station stopped while this was on the air. It may have gone out; it "
     "waits in Drafts if you want to send it again."},
    {"retry", "trying again %d", Tone::warn,
     "Not acknowledged yet: tried %d %s. The station tries again by itself, then asks for a "
     "relay; once it sets the message aside, its give-up time shows here."},
    {"failed", "not sent", Tone::alert, "Not sent: the station could not send this message."},
    {"gave_up", "gave up", Tone::muted,
     "Gave up: nobody answered in time. It may still have arrived."},
    {"handed_on", "with a relay", Tone::link, "With another station, which carries it on."},
    {"relay_wait", "waiting", Tone::warn,
     "Set aside: the station asks again after a wait and keeps the message until it expires."},
};

// Who holds a handed-on line, by its outbox state.
constexpr Entry kHandedOn[] = {
    {"deposited", "with mail server", Tone::link,
     "With the mail server, which holds it for the station to collect."},
    {"transferred", "with a gateway", Tone::link,
     "With a gateway station of this cluster, which sends it on."},
};

constexpr Entry kMcMarks[] = {
    {"queued", "waiting", Tone::muted, "Waiting its turn for the MeshCore radio."},
    {"waiting_link", "waiting", Tone::warn,
     "Waiting: the MeshCore radio is not connected. The message goes out when it is back."},
    {"sending", "on air", Tone::link, "On the air now, through the MeshCore radio."},
    {"sent", "sent", Tone::muted,
     "Sent to everyone. A channel message has no acknowledgment on MeshCore, so this is as far "
     "as it goes."},
    {"awaiting_ack", "waiting for answer", Tone::muted,
     "Sent; waiting for the other radio to confirm it."},
    {"retry", "trying again %d", Tone::warn, "Not confirmed yet: tried %d %s."},
    {"acked", "delivered", Tone::ok, "Delivered: the other radio confirmed it."},
    {"failed", "not sent", Tone::alert, "Not sent: %s"},
};

template <size_t N>
const Entry* find(const Entry (&table)[N], const std::optional<std::string>& state) {
  if (!state) return nullptr;
  for (const Entry& e : table)
    if (e.state == *state) return &e;
  return nullptr;
}

bool one_of(const std::optional<std::string>& v, std::initializer_list<std::string_view> set) {
  if (!v) return false;
  for (std::string_view s : set)
    if (*v == s) return true;
  return false;
}

std::string addressee(const Line& line) { return line.to.value_or(""); }

bool our_air(const Line& line) { return line.mine && line.link == "air"; }

// The clock only takes times it can show; anything else from the station reads "--:--".
std::string show_time(const Clock& clock, double ms) {
  if (!(ms >= 0 && ms < 1e14)) return "--:--";
  return clock(static_cast<int64_t>(ms));
}

Mark from_entry(const Entry& e, int64_t tries) {
  std::string shown = std::to_string(std::min<int64_t>(tries, 99));
  return {detail::fill(e.label, shown), e.tone, tries_words(e.tip, tries)};
}

// The mark of a line the station set aside: it names only the reason the station gave.
Mark set_aside_mark(const Line& line, std::optional<double> now_ms, const Clock& clock) {
  std::string to = addressee(line);
  std::string label, heading, plain;
  Tone tone = Tone::warn;
  std::string why = line.wait_why.value_or("");
  if (why == "addressee") {
    std::string who = line.wait_for.value_or(to);
    label = "waiting for " + who;
    heading = "Waiting for " + who;
    plain = "set aside until " + who + " is heard; then it goes straight to " + who + ".";
  } else if (why == "relay") {
    label = "waiting for a relay";
    heading = "Waiting for a relay";
    plain = "the station asks other stations to carry it to " + to + ", again after a wait.";
  } else if (why == "relay_report") {
    std::string who = line.wait_for.value_or("a relay");
    label = "with " + who;
    tone = Tone::link;
    heading = "With relay " + who;
    plain = who + " took it to carry to " + to + "; the station waits for its report that " + to +
            " has it.";
  } else {
    label = "waiting";
    heading = "Waiting";
  }

  auto kept = kept_note(line, now_ms, clock);
  std::string tip;
  if (line.note)
    tip = heading + ": " + *line.note + ".";
  else if (!plain.empty())
    tip = heading + ": " + plain;
  else if (kept)
    tip = "Set aside: the station asks again after a wait.";
  else
    tip = std::string(find(kAirMarks, std::string("relay_wait"))->tip);
  while (tip.size() >= 2 && tip.compare(tip.size() - 2, 2, "..") == 0) tip.pop_back();
  if (kept) tip += " " + *kept;
  return {label, tone, tip};
}

std::optional<Mark> air_mark(const Line& line, std::optional<double> now_ms, const Clock& clock) {
  if (line.mark == "relay_wait") return set_aside_mark(line, now_ms, clock);
  const Entry* e = find(kAirMarks, line.mark);
  if (!e) return std::nullopt;
  if (line.mark == "handed_on")
    if (const Entry* h = find(kHandedOn, line.state))
      return Mark{std::string(h->label), Tone::link, std::string(h->tip)};
  return from_entry(*e, line.tries);
}

std::optional<Mark> mc_mark(const Line& line) {
  std::optional<std::string> state = line.state;
  // A second or later attempt at a direct line shows as a retry.
  if (one_of(state, {"sending", "awaiting_ack"}) && line.tries >= 2) state = "retry";
  const Entry* e = find(kMcMarks, state);
  if (!e) return std::nullopt;
  if (*state == "failed") {
    std::string why =
        line.error && !line.error->empty() ? *line.error : "the radio could not send it.";
    return Mark{"not sent", Tone::alert, "Not sent: " + why};
  }
  return from_entry(*e, line.tries);
}

}  // namespace

std::string tries_words(std::string_view fmt, int64_t n) {
  if (fmt.find("%d") == std::string_view::npos) return std::string(fmt);
  std::string out = detail::fill(fmt, std::to_string(n), n == 1 ? "time" : "times");
  if (n == 1)
    if (auto at = out.find("tried 1 time"); at != std::string::npos)
      out.replace(at, 12, "tried once");
  return out;
}

std::optional<Mark> late_mark(const Line& line, const Clock& clock) {
  if (line.mine || line.link != "air" || !clock) return std::nullopt;
  if (!line.written_ms || !line.arrived_ms) return std::nullopt;
  if (*line.arrived_ms - *line.written_ms < kLateMs) return std::nullopt;
  std::string arrived = show_time(clock, *line.arrived_ms);
  return Mark{"arrived " + arrived, Tone::muted,
              "written " + show_time(clock, *line.written_ms) + " \xc2\xb7 arrived " + arrived};
}

std::optional<Mark> mark(const Line& line, std::optional<double> now_ms, const Clock& clock) {
  if (!line.mine) return late_mark(line, clock);
  if (line.link == "air") return air_mark(line, now_ms, clock);
  if (line.link == "mc") return mc_mark(line);
  return std::nullopt;
}

std::optional<std::string> kept_note(const Line& line, std::optional<double> now_ms,
                                     const Clock& clock) {
  if (!our_air(line) || line.mark != "relay_wait" || !line.kept_until_ms) return std::nullopt;
  if (!now_ms || !clock) return std::nullopt;
  // A deadline in the past is not shown: the station may have extended it.
  if (*line.kept_until_ms <= *now_ms || is_room_address(addressee(line))) return std::nullopt;
  std::string ending;
  std::string why = line.wait_why.value_or("");
  if (why == "relay")
    ending = "no station has carried it by then.";
  else if (why == "relay_report")
    ending = line.wait_for.value_or("the relay") + " has not reported it delivered by then.";
  else
    ending = addressee(line) + " is not heard by then.";
  return "Kept until " + show_time(clock, *line.kept_until_ms) + "; given up if " + ending;
}

std::optional<Recheck> kept_recheck(const Line& line, double now_ms,
                                    const std::optional<Recheck>& asked) {
  if (!our_air(line) || line.mark != "relay_wait" || !line.kept_until_ms) return std::nullopt;
  if (now_ms <= *line.kept_until_ms + kKeptRecheckMs) return std::nullopt;
  double at = line.kept_station_ms.value_or(*line.kept_until_ms);
  if (asked && asked->at == at) {
    if (asked->n >= kKeptAgainMax || now_ms < asked->next_ms) return std::nullopt;
    return Recheck{at, asked->n + 1, now_ms + kKeptAgainMs};
  }
  // First time past this deadline, or the station named a new one.
  return Recheck{at, 1, now_ms + kKeptAgainMs};
}

bool working(const Line& line) {
  if (!line.mine) return false;
  if (line.link == "air") return one_of(line.mark, {"queued", "on_air", "retry", "relay_wait"});
  if (line.link == "mc")
    return one_of(line.state, {"queued", "waiting_link", "sending", "awaiting_ack", "retry"});
  return false;
}

bool undelivered(const Line& line) {
  if (!line.mine) return false;
  if (line.link == "air") return one_of(line.mark, {"gave_up", "failed", "interrupted"});
  if (line.link == "mc") return line.state == "failed";
  return false;
}

bool resendable(const Line& line) {
  return our_air(line) && one_of(line.mark, {"gave_up", "failed", "interrupted", "aborted"}) &&
         !line.text.empty();
}

bool mailable(const Line& line) { return resendable(line) && !is_room_address(addressee(line)); }

bool stoppable(const Line& line) {
  return our_air(line) && working(line) && line.id > 0 && line.outbox_id > 0;
}

bool expired(const Line& line) {
  return our_air(line) && line.mark == "gave_up" && !is_room_address(addressee(line));
}

std::optional<std::string> line_words(const Line* line, std::optional<double> now_ms,
                                      const Clock& clock, const std::optional<std::string>& heard,
                                      bool can_stop) {
  if (!line) return std::nullopt;
  if (line->mine) {
    auto m = mark(*line, now_ms, clock);
    if (!m) return std::nullopt;
    if (can_stop && stoppable(*line)) return m->tip + " Its menu has Stop sending.";
    if (resendable(*line))
      return m->tip + " Its menu has Send again" + (mailable(*line) ? " and Send as mail." : ".");
    return m->tip;
  }
  if (auto late = late_mark(*line, clock)) {
    if (heard) return late->tip + ". " + *heard;
    return late->tip + ".";
  }
  return heard;
}

}  // namespace pellix::chat::threads
