// What applets' links hand on to the client: its places, other applets, mail, friends,
// the contact log, and files or addresses opened outside.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/program.h"
#include "pellix/util.h"

namespace pellix::client {

Done Program::navigate(std::string_view place) {
  std::string p(place);
  // The prefix is 12 characters long, so "diagnostics:radio" opens the diagnostics applet with the
  // tab "radio" and the whole string as target.
  if (util::starts_with(p, "diagnostics:")) {
    Value args{{"tab", p.substr(12)}, {"target", p}};
    return open_applet("diagnostics", args);
  }
  if (!Places::knows(p)) return Done::no("there is no place \"" + util::cut_utf8(p, 40) + "\"");
  later([this, p] {
    places_->open(p);
    redraw_.news(clock());
  });
  return Done::yes();
}

Done Program::open_applet(std::string_view name, const Value& args) {
  Window* w = find(name);
  if (!w) return Done::no("there is no applet \"" + util::cut_utf8(name, 40) + "\"");
  if (!w->host->load_error().empty()) return Done::no(w->host->info().title + " did not load");
  // The raw pointer outlasts the wait, as windows_ is emptied only in the destructor. args is
  // copied, since the caller's value may be gone by then.
  later([this, w, args] { open_window(*w, args, true); });
  return Done::yes();
}

Done Program::open_station(std::string_view call) {
  // Trimmed and upper-cased before use, so " n0ckrs" and "N0CKRS" lead to the same page.
  std::string c = util::upper(util::trim(call));
  if (c.empty()) return Done::no("no callsign");
  later([this, c] { places_->open_station(c); });
  return Done::yes();
}

Done Program::show_on_map(std::string_view call) {
  std::string c = util::upper(util::trim(call));
  if (c.empty()) return Done::no("no callsign");
  later([this, c] { places_->open_map(c); });
  return Done::yes();
}

Done Program::compose_mail(std::string_view to, std::string_view subject, std::string_view body) {
  return mail_->compose(to, subject, body);
}

Done Program::friend_(std::string_view call) {
  std::string c = util::upper(util::trim(call));
  if (c.empty()) return Done::no("no callsign");
  Value& friends = settings_->part("friends");
  friends[c] = true;
  // Written to disk at once; only the toast waits for the next service().
  settings_->save();
  later([this, c] { toast(c + " is now a friend.", "ok"); });
  return Done::yes();
}

bool Program::is_friend(std::string_view call) {
  // Has to normalise the call just as friend_() does, or a stored friend would not be found.
  return flag(settings_->part("friends"), util::upper(util::trim(call)));
}

Done Program::offer_contact_log(std::string_view call) {
  std::string c = util::upper(util::trim(call));
  if (c.empty()) return Done::no("no callsign");
  // Only lines sent on the air offer a contact: the log is kept quietly.
  Done d = contact_log_->add({c, wall_ms(), "air"});
  if (!d) log(d.reason);
  return d;
}

namespace {
// Walks PATH entry by entry: in "/usr/bin:/bin" the first ends at 8, the second at 13, and start
// becomes 14, which ends the loop. The <= lets an empty last entry be tried too, which means the
// working directory.
bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::filesystem::path p = std::filesystem::path(dirs.substr(start, end - start)) / program;
    if (access(p.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}
}  // namespace

Done Program::open_external(std::string_view target) {
  std::string t(target);
  if (t.empty() || t.find('\n') != std::string::npos) return Done::no("nothing to open");
  if (!on_path("xdg-open")) return Done::no("this computer has no xdg-open to open it with");
  // A shell that leaves xdg-open running on its own and ends at once.
  const char* argv[] = {"/bin/sh", "-c",      "xdg-open \"$1\" >/dev/null 2>&1 &",
                        "sh",      t.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return Done::no("xdg-open could not be started");
  int status = 0;
  // Collects the shell so that no zombie is left. The wait is short because xdg-open runs in the
  // background; a yes therefore means only that the shell was started.
  waitpid(pid, &status, 0);
  return Done::yes();
}

}  // namespace pellix::client
