// The Chat window on a fake station: every read answered, on-air and MeshCore lines made
// by the test, frames drawn through the recording toolkit.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "applet.h"
#include "pellix/testing/fakes.h"
#include "station_answers.h"

namespace chat_test {

using pellix::Rect;
using pellix::Value;
using pellix::chat::ChatApplet;
using pellix::chat::Core;
using pellix::testing::Fakes;
using pellix::testing::Reply;
using pellix::testing::Target;
using pellix::testing::Widget;
namespace threads = pellix::chat::threads;

// The first 12 digits must stay the same as those in MC, or the threads below would belong to
// another board.
inline const std::string BOARD_KEY = "a1b2c3d4e5f6" + std::string(52, '0');
inline const std::string MC = "mc:a1b2c3d4e5f6";
inline const std::string EVERYONE = "air:0CQCQCQ";
// Ends in the same secret that mc_line puts in its rows, so those lines belong to this thread.
inline const std::string PUBLIC_KEY = MC + ":#" + std::string(threads::kPublicSecret);
inline const std::string CONTACT_KEY = "00ff00ff00ff" + std::string(52, '1');
inline const std::string CONTACT = MC + ":@00ff00ff00ff";

// Slots 0 to 3 of 8 are taken, and pellixdata_channel points at slot 3, so the two entries have to
// change together.
inline Value mc_status(const std::string& board_name = "Base") {
  return {{"enabled", true},
          {"connected", true},
          {"board", BOARD_KEY},
          {"self", {{"public_key", BOARD_KEY}, {"name", board_name}}},
          {"reached_through", {{"kind", "usb"}, {"port", "/dev/ttyACM0"}}},
          {"channels",
           {{{"slot", 0}, {"name", "Public"}},
            {{"slot", 1}, {"name", "#emcomm"}},
            {{"slot", 2}, {"name", "Club"}},
            {{"slot", 3}, {"name", "#pellixdata"}}}},
          {"max_channels", 8},
          {"pellixdata_channel", 3}};
}

// A test calls start, feeds lines with hear, ours or mc_line, and lets settle bring them into the
// drawn window. app is null until start has run, so core, run and frame must not be used before
// it.
class ChatWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The answers have to be in place before start, which loads the applet and lets it read the
    // station.
    answer_station_reads(f.link, air);
    f.link.answer("get_meshcore_status", mc_status());
    f.link.answer(
        "get_meshcore_contacts",
        Value{{"contacts", {{{"kind", "chat"}, {"public_key", CONTACT_KEY}, {"name", "Alice"}}}}});
    f.link.answer("chat_post", Value::object());
    f.link.answer("send_station_chat", Value::object());
    f.link.answer("send_meshcore_text", Value::object());
    // Worked out at each call, because mc grows during a test. Rows count from 1 without gaps, so
    // the size of mc is also the last seq: with three rows and after_seq 2, the page holds row 3
    // and last_seq is 3. A missing after_seq counts as 0 and gives every row.
    f.link.answer_with("get_meshcore_messages", [this](const Value& params) {
      int64_t after = pellix::whole(params, "after_seq", 0);
      Value page = Value::array();
      for (const Value& row : mc)
        if (row["seq"].get<int64_t>() > after) page.push_back(row);
      return Reply::ok(Value{{"messages", page}, {"last_seq", static_cast<int64_t>(mc.size())}});
    });
  }

  // Saved state has to be set before the applet is built and loaded. The second that follows lets
  // the first reads be answered, so the frame shows their result.
  void start(Value saved = nullptr) {
    if (!saved.is_null()) f.runtime.set_saved(std::move(saved));
    app = std::make_unique<ChatApplet>(f.host);
    app->load(nullptr);
    run(1);
    frame();
  }
  Core& core() { return app->core(); }

  // Time passes in steps of 0.1 s, with a tick in each.
  void run(double secs) {
    // Adding 0.5 rounds to the nearest step, so a product just under a whole number does not lose
    // one; 0.5 s gives 5 steps.
    for (int i = 0; i < static_cast<int>(secs * 10 + 0.5); ++i) {
      // The clock moves first, so each tick sees the new time and whatever fell due by then.
      f.advance(0.1);
      app->tick();
    }
  }
  void frame(float w = 760, float h = 520) { f.frame(*app, w, h); }
  // A frame, time for the answers, another frame that shows them.
  void settle(float w = 760, float h = 520) {
    frame(w, h);
    run(0.5);
    frame(w, h);
  }

  // A line on the air reaches the station; `more` adds or replaces row fields.
  int64_t hear(const std::string& from, const std::string& to = "",
               const std::string& words = "hello", Value more = Value::object()) {
    // Taken before the row is added, so ids start at 1 and rise by one with each line.
    int64_t id = static_cast<int64_t>(air.size()) + 1;
    Value row = {{"id", id},
                 {"sender", from},
                 {"receiver", to},
                 {"text", words},
                 {"arrived_ms", f.link.time_ms()}};
    // Applied last, so a field in more wins over the default of the same name.
    row.update(more);
    air.push_back(row);
    // The row is already in air when the event goes out, so a read set off by it can find the
    // line.
    f.link.emit("chat", {{"change", "new"}, {"id", id}});
    return id;
  }
  // One of our own lines on the air, with its outbox mark.
  int64_t ours(const std::string& to, const std::string& words, const std::string& mark,
               Value more = Value::object()) {
    // air has not grown yet at this point, so the very first line gets outbox id 900 and row id 1.
    // As more is merged afterwards, a test can give its own.
    Value row = {{"mine", true}, {"mark", mark}, {"outbox_id", 900 + air.size()}};
    row.update(more);
    return hear("N0CALL", to, words, row);
  }
  // A MeshCore line on the board's Public channel.
  void mc_line(const std::string& from, const std::string& words, Value more = Value::object()) {
    int64_t seq = static_cast<int64_t>(mc.size()) + 1;
    Value row = {{"seq", seq},
                 {"id", seq},
                 {"board", BOARD_KEY},
                 {"kind", "channel"},
                 {"channel_name", "Public"},
                 {"channel_secret", threads::kPublicSecret},
                 {"channel_slot", 0},
                 {"sender_name", from},
                 {"text", words},
                 {"rx_ms", f.link.time_ms()}};
    row.update(more);
    mc.push_back(row);
    // This event carries no row; the line reaches the window through a read of
    // get_meshcore_messages.
    f.link.emit("meshcore");
  }

  const threads::Thread* thread(const std::string& key) { return core().upkeep().all.find(key); }
  const Widget& log() { return f.ui.at("line_log", Target::nth("line_log", 0)); }
  const Widget* list() { return f.ui.get("chat_list", Target("chats")); }
  // The log key of the line with these words in the log now.
  std::string line(const std::string& words) {
    // The whole text must match, and the first such row wins, so a test that needs a certain line
    // should give it words of its own.
    for (const pellix::LogRow& r : log().lines)
      if (r.text == words) return r.key;
    // Marks the test as failed without ending it; the caller goes on with an empty key.
    ADD_FAILURE() << "no line \"" << words << "\" in the log";
    return "";
  }
  std::vector<std::string> menu_items() {
    // Without an open line menu the result is an empty list, the same as for a menu without items.
    const Widget* m = f.ui.get("menu", Target("line"));
    return m ? m->items : std::vector<std::string>{};
  }
  std::string last_toast() { return f.ui.toasts().empty() ? "" : f.ui.toasts().back().text; }
  void open(const std::string& key, float w = 760, float h = 520) {
    core().open_thread(key);
    settle(w, h);
  }

  Fakes f;
  std::vector<Value> air;
  std::vector<Value> mc;
  // Declared last and so destroyed first, while the host in f that it was built on still exists.
  std::unique_ptr<ChatApplet> app;
};

}  // namespace chat_test
