// Sending the typed line on the open thread's link, and the fixes of an unavailable thread.
#include "core.h"

namespace pellix::chat {

Sent Core::send_now(std::string_view cmd, const Value& params, lines::Reply reply) {
  return pump_.send_now(cmd, params, std::move(reply));
}

void Core::send_failed(const std::string& text, const std::string& why) {
  ui_.toast("Not sent: " + why, Tone::error);
  if (view_.typed.empty()) view_.typed = text;  // unless something new was typed meanwhile
}

void Core::send(const threads::Thread* thread) {
  if (!thread || view_.typed.empty()) return;
  std::optional<threads::Target> target = threads::send_target(*thread, view_.to_call);
  if (!target) return;
  std::string text = view_.typed;
  auto later = [this, text](const Value&, const std::string& error) {
    if (!error.empty()) send_failed(text, error);
  };
  Sent first;
  if (target->link == "air") {
    std::string to = target->to.value_or(std::string(threads::kBroadcast));
    Done done;
    try {
      done = link_.send_chat(to, text);
    } catch (const std::exception& e) {
      done = Done::no(e.what());
    }
    first = {done.ok, done.reason, {}};
    if (done.ok && !threads::is_room_address(to)) {
      try {
        link_.offer_contact_log(to);
      } catch (const std::exception&) {
        // the contact log is an offer; the line went out either way
      }
    }
  } else if (target->link == "inet") {
    first = send_now("chat_post", {{"channel", target->to.value_or("")}, {"text", text}}, later);
  } else if (target->link == "seat") {
    first = send_now("send_station_chat", {{"text", text}}, later);
  } else if (target->link == "mc") {
    first = send_mc(*target, text);
  } else {
    return;
  }
  if (!first) {
    ui_.toast("Not sent: " + or_else(first.reason, kRefused), Tone::error);
    return;  // the text and the addressee stay
  }
  // Back to everyone after every send, so a later line cannot go to one station unnoticed.
  view_.typed.clear();
  view_.to_call.reset();
  view_.to_stale = true;
}

Sent Core::send_mc(const threads::Target& target, const std::string& text) {
  // The station is not told the board: the thread can only be used on the connected one.
  Value params = {{"text", text}};
  if (target.contact)
    params["contact"] = *target.contact;
  else
    params["channel"] = target.channel.value_or("");
  auto sent = [this, text](const Value&, const std::string& error) {
    if (!error.empty()) send_failed(text, error);
    lines::pull_mc(store_, asker());  // the new line and its state show
  };
  if (!target.slot) return send_now("send_meshcore_text", params, sent);

  // A slot may hold another channel by now: read the board again and check it first.
  int64_t slot = *target.slot;
  std::string name = target.slot_name.value_or("");
  return send_now(
      "get_meshcore_status", Value::object(),
      [this, params, text, slot, name, sent](const Value& answer, const std::string& error) {
        if (!is_record(answer)) {
          send_failed(text, or_else(error, kNoStatus));
          return;
        }
        take_mc_status(answer);
        threads::Check held = threads::slot_holds(mesh_.rows, slot, name);
        if (!held.ok) {
          ui_.toast(held.reason, Tone::error);
          if (view_.typed.empty()) view_.typed = text;
          return;
        }
        Sent s = send_now("send_meshcore_text", params, sent);
        if (!s) send_failed(text, or_else(s.reason, kRefused));
      });
}

void Core::compose(std::string_view to, std::string_view body) {
  if (to.empty()) {
    protect([&] { return link_.compose_mail("", "", body); });
    return;
  }
  try {
    link_.compose_mail(to, "", body);
  } catch (const std::exception&) {
    protect([&] { return link_.compose_mail("", "", body); });
    ui_.toast(std::string(to) + " is not a callsign the mail can go to: fill in the address.",
              Tone::warn);
  }
}

void Core::fix(std::string_view action) {
  Done done;
  try {
    done = action == "meshcore" ? link_.open_applet("meshcore", Value()) : link_.navigate(action);
  } catch (const std::exception& e) {
    done = Done::no(e.what());
  }
  if (!done && !done.reason.empty()) ui_.toast(done.reason, Tone::warn);
}

}  // namespace pellix::chat
