// Adding a MeshCore "#channel" to the board from "+ New": the board is read again, a free
// slot is taken from that fresh read, the station is asked to set it, and the board's own
// answer comes later as a meshcore_request event.
#include "core.h"
#include "pellix/util.h"

namespace pellix::chat {

namespace {

constexpr double kFactsAfterS = 3;  // the facts are read again this long after the station took it
constexpr double kAddGiveUpS = 20;  // a board that never answers is given this long

// A request id as the station may send it: a number or a text.
std::optional<std::string> id_text(const Value& v) {
  if (auto n = as_whole(v)) return std::to_string(*n);
  if (auto t = as_text(v); t && !t->empty()) return *t;
  return std::nullopt;
}

}  // namespace

bool Core::open_mc_channel(std::string_view text) {
  if (auto found = threads::mc_find_channel(mesh_.channels, text)) {
    open_thread(found->key);
    return true;
  }
  std::string plain = util::lower(util::trim(text));
  if (plain == "public" || plain == "#public") {
    ui_.toast("The MeshCore radio has no Public channel now. Add it again in the MeshCore Manager.",
              Tone::warn);
    return false;
  }
  threads::Parsed parsed = threads::parse_mc_channel(text);
  if (!parsed.value) {
    ui_.toast(parsed.reason, Tone::warn);
    return false;
  }
  const std::string& name = *parsed.value;
  if (lines::data_channel(name)) {
    ui_.toast("#pellixdata carries Pellix's own data between stations; it is not a chat channel.",
              Tone::warn);
    return false;
  }
  if (adding_) {
    ui_.toast("Still adding " + adding_->name + " to the MeshCore radio: a moment.", Tone::warn);
    return false;
  }
  std::string key =
      "mc:" + threads::board_id(facts_.mc_board) + ":#" + threads::hashtag_secret(name);
  // The station overwrites whatever a slot holds: the free slot must come from a fresh read.
  uint64_t serial = ++adding_serial_;
  Sent sent = send_now("get_meshcore_status", Value::object(),
                       [this, serial](const Value& answer, const std::string& error) {
                         add_status(serial, answer, error);
                       });
  if (!sent) {
    ui_.toast("The MeshCore radio did not add " + name + ": " + or_else(sent.reason, sent.code),
              Tone::error);
    return false;
  }
  adding_ = Adding{name, key, std::nullopt, serial};
  return true;
}

void Core::add_status(uint64_t serial, const Value& answer, const std::string& error) {
  if (!adding_current(serial)) return;
  if (!is_record(answer)) {
    add_failed(serial, or_else(error, kNoStatus));
    return;
  }
  take_mc_status(answer);
  if (!facts_.mc_connected) {
    add_failed(serial, "the radio is not connected");
    return;
  }
  if (auto found = threads::mc_find_channel(mesh_.channels, adding_->name)) {
    adding_.reset();  // added meanwhile from another window
    open_thread(found->key);
    return;
  }
  std::optional<int64_t> slot = threads::mc_free_slot(mesh_.rows, mesh_.slots);
  if (!slot) {
    adding_.reset();
    ui_.toast(
        "The MeshCore radio has no free channel slot. Remove a channel in the MeshCore Manager "
        "first.",
        Tone::warn);
    return;
  }
  Sent sent = send_now("set_meshcore_channel", {{"slot", *slot}, {"name", adding_->name}},
                       [this, serial](const Value& answer, const std::string& error) {
                         add_answer(serial, answer, error);
                       });
  if (!sent) add_failed(serial, or_else(sent.reason, sent.code));
}

void Core::add_answer(uint64_t serial, const Value& answer, const std::string& error) {
  if (!adding_current(serial)) return;
  if (!error.empty() || !is_record(answer)) {
    add_failed(serial, or_else(error, "no answer"));
    return;
  }
  adding_->id = id_text(field(answer, "id"));
  std::string key = adding_->key;
  std::string name = adding_->name;
  upkeep_.waiting_room = key;
  timers_.push_back(rt_.after(kFactsAfterS, [this] { refresh_facts(); }));
  timers_.push_back(rt_.after(kAddGiveUpS, [this, serial, key, name] {
    if (adding_current(serial)) adding_.reset();
    if (upkeep_.waiting_room == key && !upkeep_.all.find(key)) {
      upkeep_.waiting_room.reset();
      ui_.toast(name +
                    " is not on the MeshCore radio yet: the radio did not answer. See the "
                    "MeshCore Manager.",
                Tone::warn);
    }
  }));
}

void Core::add_failed(uint64_t serial, const std::string& why) {
  if (!adding_current(serial)) return;
  std::string name = adding_->name;
  if (upkeep_.waiting_room == adding_->key) upkeep_.waiting_room.reset();
  adding_.reset();
  ui_.toast("The MeshCore radio did not add " + name + ": " + why, Tone::error);
}

void Core::on_board_answer(const Value& data) {
  if (!adding_ || !adding_->id || id_text(field(data, "id")) != adding_->id) return;
  Adding done = std::move(*adding_);
  adding_.reset();
  if (flag(data, "ok")) {
    ui_.toast(done.name + " is added to the MeshCore radio.", Tone::ok);
    return;  // the facts are read again; the channel then becomes a room and opens
  }
  if (upkeep_.waiting_room == done.key) upkeep_.waiting_room.reset();
  ui_.toast("The MeshCore radio did not add " + done.name + ": " +
                or_else(text(data, "reason"), "no reason given"),
            Tone::error);
}

}  // namespace pellix::chat
