// An applet runtime for tests: persisted state in memory, timers on simulated time,
// and a record of notifications, the badge, the log, files and sounds.
//
//   FakeLink link;
//   FakeRuntime runtime(link.clock());   // timers and answers share one clock
//   runtime.set_saved({{"ratio", 0.9}}); // what an earlier run saved
//   ... applet.load(nullptr) ...
//   link.advance(5);                      // runs timers and answers in time order
//   EXPECT_EQ(runtime.saves(), 1);
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/room.h"
#include "pellix/runtime.h"
#include "pellix/testing/sim_clock.h"

namespace pellix::testing {

// Files in memory. A set error makes every write and read fail with it.
class FakeFiles : public Files {
 public:
  FileResult write(std::string_view name, std::string_view text) override;
  FileResult write_private(std::string_view name, std::string_view text) override;
  FileResult read(std::string_view name) override;
  std::vector<std::string> list() override;

  void set_error(std::string error) { error_ = std::move(error); }
  void put(std::string_view name, std::string_view text) { files_[std::string(name)] = text; }
  // The file's text, none when there is no such file.
  std::optional<std::string> text(std::string_view name) const;
  int writes() const { return writes_; }
  // The file was last written by write_private.
  bool is_private(std::string_view name) const { return private_.count(std::string(name)) != 0; }

  static constexpr const char* kMissing = "no such file";

 private:
  std::map<std::string, std::string, std::less<>> files_;
  std::string error_;
  int writes_ = 0;
  std::set<std::string, std::less<>> private_;
};

struct Played {
  std::string name;
  float level = 1;
  float pitch = 1;
};

class FakeSfx : public Sfx {
 public:
  void play(std::string_view name, float level, float pitch) override {
    played.push_back({std::string(name), level, pitch});
  }
  std::vector<Played> played;
};

class FakeRuntime : public Runtime {
 public:
  explicit FakeRuntime(std::shared_ptr<SimClock> clock = std::make_shared<SimClock>());
  ~FakeRuntime() override;

  // --- Persisted state -----------------------------------------------------------------
  // What an earlier run saved: state() hands it over instead of the defaults.
  void set_saved(Value saved) { saved_ = std::move(saved); }
  // The last record save_state() wrote (null before any).
  const Value& saved() const { return saved_; }
  int saves() const { return saves_; }
  // A new run of the applet: the next state() reads what was saved, and the timers of the
  // run before are gone.
  void restart();
  // The live record state() handed out (null before the first call).
  const Value& record() const { return record_; }
  std::optional<int> state_version() const { return version_; }

  // --- Timers --------------------------------------------------------------------------
  // Runs due timers (and the answers of a FakeLink sharing the clock) in time order.
  void advance(double secs) { clock_->advance(secs); }
  std::shared_ptr<SimClock> clock() const { return clock_; }
  int timers() const;  // timers not cancelled, repeating or waiting to fire

  // --- Settable answers ----------------------------------------------------------------
  void set_in_view(bool v) { in_view_ = v; }
  // An `asks` entry the operator refused; entries are allowed unless refused.
  void refuse_ask(std::string_view name) { refused_.insert(std::string(name)); }
  void grant_ask(std::string_view name);
  // What room() gives (a fake room, or the client's room over a FakeLink); none unless set.
  using RoomMaker = std::function<std::unique_ptr<Room>(const RoomOptions&, const Value& data)>;
  void set_room_maker(RoomMaker make) { room_maker_ = std::move(make); }
  // The options and data the last room() call was given.
  const std::optional<RoomOptions>& room_options() const { return room_options_; }
  const Value& room_data() const { return room_data_; }

  // --- What happened -------------------------------------------------------------------
  const std::vector<Notification>& notifications() const { return notes_; }
  int attention_count() const { return attention_; }
  const std::vector<int>& attention_history() const { return attention_history_; }
  const std::vector<std::string>& log_lines() const { return log_; }
  FakeFiles& files() { return files_; }
  FakeSfx& sounds() { return sfx_; }

  // --- Runtime -------------------------------------------------------------------------
  Value& state(const Value& defaults, int version) override;
  void save_state() override;
  Handle every(double secs, std::function<void()> fn) override;
  Handle after(double secs, std::function<void()> fn) override;
  bool in_view() override { return in_view_; }
  bool allowed(std::string_view name) override;
  void notify(const Notification& n) override;
  void attention(int n) override;
  void log(std::string_view line) override { log_.emplace_back(line); }
  Files& fs() override { return files_; }
  Sfx& sfx() override { return sfx_; }
  std::unique_ptr<Room> room(const RoomOptions& options, const Value& data) override;

  // Repeating timers run at most this often (a 0 s interval would never let time pass).
  // As in the client, every() and after() throw std::invalid_argument for a period that is
  // not finite or below 0, notify() for a key over NOTIFY_KEY_MAX bytes.
  static constexpr double kShortest = 0.01;

 private:
  struct Timer {
    double every = 0;  // 0: once
    std::function<void()> fn;
    uint64_t job = 0;
    bool live = true;
  };
  Handle start(double delay, double every, std::function<void()> fn);
  void schedule(const std::shared_ptr<Timer>& t, double delay);

  std::shared_ptr<SimClock> clock_;
  std::vector<std::shared_ptr<Timer>> timers_;

  Value saved_;
  Value record_;
  bool has_record_ = false;
  std::optional<int> version_;
  int saves_ = 0;

  bool in_view_ = true;
  std::set<std::string, std::less<>> refused_;
  RoomMaker room_maker_;
  std::optional<RoomOptions> room_options_;
  Value room_data_;

  std::vector<Notification> notes_;
  int attention_ = 0;
  std::vector<int> attention_history_;
  std::vector<std::string> log_;
  FakeFiles files_;
  FakeSfx sfx_;
};

}  // namespace pellix::testing
