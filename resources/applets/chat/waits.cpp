// Lines that cannot go out: the thread's warning and the reason a waiting line gives.
#include "waits.h"

namespace pellix::chat::waits {

ContactTable contact_table(const Value& answer) {
  ContactTable t;
  if (!field(answer, "contacts").is_array()) return t;
  t.known = true;
  for (const Value& c : records(answer, "contacts")) {
    ++t.used;
    std::string prefix = threads::contact_prefix(text(c, "public_key"));
    if (!prefix.empty()) t.prefixes.insert(prefix);
  }
  if (auto n = as_integer(field(answer, "contacts_max")); n && *n > 0) t.size = *n;
  return t;
}

bool full(const ContactTable& t) { return t.known && t.size && t.used >= *t.size; }

std::optional<threads::Unavailable> warning(const threads::Descriptor& d, const threads::Facts& f,
                                            const ContactTable& t) {
  if (d.link != "mc" || d.kind != "direct" || !f.mc_connected) return std::nullopt;
  if (!full(t) || t.prefixes.count(d.contact)) return std::nullopt;
  return threads::Unavailable{
      "The MeshCore radio's contact table is full (" + std::to_string(t.used) + " of " +
          std::to_string(*t.size) +
          ") and this contact is not in it, so the radio refuses direct messages to it. Remove "
          "a contact in the MeshCore Manager to make room.",
      threads::Fix{"MeshCore Manager", "meshcore"}};
}

std::optional<Why> waits_because(const threads::Line& l, const threads::Facts& f) {
  if (!l.mine) return std::nullopt;
  if (l.link == "air" && l.mark == "queued" && f.tx_inhibited)
    return Why{"waiting: transmit is off",
               "Waiting: transmit is turned off at this station, so nothing goes on the air. "
               "It goes out once transmit is on again."};
  if (l.link == "mc" && (l.state == "waiting_link" || (l.state == "queued" && !f.mc_connected))) {
    std::string error = f.mc_error.empty() ? "" : " (" + f.mc_error + ")";
    return Why{"waiting: radio not connected", "Waiting: the MeshCore radio is not connected" +
                                                   error +
                                                   ". The message goes out when it is back."};
  }
  return std::nullopt;
}

std::optional<threads::Mark> mark(const threads::Line& l, const threads::Facts& f,
                                  std::optional<double> now_ms, const threads::Clock& clock) {
  auto m = threads::mark(l, now_ms, clock);
  if (!m) return m;
  if (auto why = waits_because(l, f)) *m = {why->label, Tone::warn, why->tip};
  return m;
}

}  // namespace pellix::chat::waits
