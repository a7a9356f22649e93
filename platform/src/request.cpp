/*
 * Sends commands over a Link and ties each answer to its owner's life. send returns a Reply at
 * once if the request is refused or throws LinkError, else nothing; ask passes such a refusal to
 * the same callback.
 */
#include "pellix/request.h"

namespace pellix {

std::optional<Reply> send(Link& link, const Life& owner, std::string_view cmd, const Value& params,
                          ReplyFn reply) {
  std::weak_ptr<const void> alive = owner.watch();
  Answer answer = [alive, reply](const Value& result, const std::string& error) {
    // An answer arriving after the owner's pointer has expired is dropped without calling reply.
    if (alive.expired() || !reply) return;
    reply(Reply{result, error, {}});
  };
  Sent sent;
  try {
    sent = link.request(cmd, params, std::move(answer));
  } catch (const LinkError& e) {
    return Reply{Value(), e.what(), std::string(NOT_ALLOWED)};
  }
  if (sent) return std::nullopt;
  // A refusal always carries a code, so a reply with none is one the station answered.
  return Reply{Value(), sent.reason, sent.code.empty() ? "refused" : sent.code};
}

bool ask(Link& link, const Life& owner, std::string_view cmd, const Value& params, ReplyFn reply) {
  std::optional<Reply> refused = send(link, owner, cmd, params, reply);
  if (refused && reply) reply(*refused);
  return !refused;
}

}  // namespace pellix
