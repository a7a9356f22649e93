// The applet runtime: what the client gives every applet besides its link and widgets.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/handle.h"
#include "pellix/value.h"

namespace pellix {

struct Notification {
  std::string kind = "message";
  std::string title;
  std::string body;
  std::string key;  // at most NOTIFY_KEY_MAX bytes; handed back to opened() as notify_key
};

// The key comes back whole on a click, so a longer one is refused rather than cut (a cut
// key would merge notices and hand back a key that was never posted).
inline constexpr size_t NOTIFY_KEY_MAX = 47;

// What every runtime refuses, in the same words: each throws std::invalid_argument.
// A notification whose key is longer than NOTIFY_KEY_MAX.
void check_notification(const Notification& n);
// A timer period that is not a finite number of seconds, 0 or more (`what`: "every", "after").
void check_period(std::string_view what, double secs);

// The applet's own file store: files in its own folder of the data directory.
struct FileResult {
  bool ok = false;
  std::string text;   // read: the file's text
  std::string error;  // why not, when !ok
};

class Files {
 public:
  virtual ~Files() = default;
  virtual FileResult write(std::string_view name, std::string_view text) = 0;
  // As write, but readable by this computer's user alone (mode 0600): for secrets.
  virtual FileResult write_private(std::string_view name, std::string_view text) = 0;
  virtual FileResult read(std::string_view name) = 0;
  // The names of the files in the folder, in byte order.
  virtual std::vector<std::string> list() = 0;
};

// Sounds: "shot", "thud", "explosion", "bell", "chime", "rise".
class Sfx {
 public:
  virtual ~Sfx() = default;
  virtual void play(std::string_view name, float level = 1.0f, float pitch = 1.0f) = 0;
};

class Room;
struct RoomOptions;

class Runtime {
 public:
  virtual ~Runtime() = default;

  // The persisted record: the saved values, else the defaults. Callers re-check kinds and
  // ranges, change the record in place and call save_state().
  virtual Value& state(const Value& defaults, int version = 0) = 0;
  virtual void save_state() = 0;

  virtual Handle every(double secs, std::function<void()> fn) = 0;
  virtual Handle after(double secs, std::function<void()> fn) = 0;

  // The operator can see the window.
  virtual bool in_view() = 0;
  // False when that `asks` entry was refused; may throw LinkError before the station's
  // state is known.
  virtual bool allowed(std::string_view name) = 0;

  virtual void notify(const Notification& n) = 0;
  virtual void attention(int n) = 0;
  // What the applet prints: its log.
  virtual void log(std::string_view line) = 0;

  virtual Files& fs() = 0;
  virtual Sfx& sfx() = 0;

  // A shared game between stations (see room.h); none when this runtime has no rooms.
  virtual std::unique_ptr<Room> room(const RoomOptions& options, const Value& data);
};

}  // namespace pellix
