/*
 * Paints one muted line counting chats and unread messages. The core's frame_begin must run first
 * because it rebuilds the thread list counted here, and frame_end then settles attention.
 */
#include "applet.h"

#include "pellix/util.h"

namespace pellix::chat {

void ChatApplet::draw(float w, float h) {
  core_->frame_begin();
  const auto& all = core_->upkeep().all;
  int unread = threads::unread_total(all.list);
  std::string words = util::format("%zu chats, %d unread. The Chat window is not built yet.",
                                   all.list.size(), unread);
  host_.ui.label(Rect{6, 6, w - 12, std::min(h - 12, host_.ui.line_height())}, words,
                 {.tone = "muted"});
  core_->frame_end();
}

}  // namespace pellix::chat
