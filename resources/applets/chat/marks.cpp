// The operator's marks on stations and chats: mutes, the archive, and removing a chat
// that never had a line.
#include <algorithm>

#include "core.h"
#include "pellix/util.h"

namespace pellix::chat {

// Mutes, archived chats and started chats live in state_, so each change here is followed by both
// save and force_rebuild. Changes to the mutes or the archive also set view_.to_stale. Mutes are
// stored in upper case.
void Core::mute(std::string_view call) {
  std::string upper = util::upper(call);
  state_.mute.insert(upper);
  if (view_.to_call && util::iequals(*view_.to_call, upper)) view_.to_call.reset();
  view_.to_stale = true;
  force_rebuild();
  save();
  ui_.toast(
      std::string(call) + " muted: its messages are hidden. \"Muted\" above the messages unmutes.",
      Tone::ok);
}

void Core::unmute(std::string_view call) {
  if (auto it = state_.mute.find(call); it != state_.mute.end()) state_.mute.erase(it);
  view_.to_stale = true;
  force_rebuild();
  save();
}

void Core::unmute_all() {
  state_.mute.clear();
  view_.to_stale = true;
  force_rebuild();
  save();
}

void Core::archive_now(std::string_view key) {
  const threads::Thread* t = upkeep_.all.find(key);
  // Keeps the thread's last_ms as it is now, or 0 when no such thread is held.
  state_.archived[std::string(key)] = t ? t->last_ms : 0;
  // An archived chat must not stay open. The page is set after open_thread, so the list has the
  // last word.
  if (state_.open == key) {
    open_thread(threads::kEveryoneKey);
    view_.page = "list";
  }
  view_.to_stale = true;
  save();
  force_rebuild();
}

void Core::unarchive(std::string_view key) {
  if (auto it = state_.archived.find(key); it != state_.archived.end()) state_.archived.erase(it);
  view_.to_stale = true;
  save();
  force_rebuild();
}

void Core::remove_chat(std::string_view key) {
  threads::Descriptor d = threads::describe(key);
  // The callsign comes out of the key and is matched without regard to case.
  std::erase_if(state_.started, [&](const std::string& c) { return util::iequals(c, d.peer); });
  save();
  force_rebuild();
}

}  // namespace pellix::chat
