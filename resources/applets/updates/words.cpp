/*
 * Turns the station's answers about updates into what the window shows: a state word, a tone,
 * lines of explanation and button labels. The functions keep no state between calls, and the
 * constants they share are not changed, so the wording depends on the records and the time passed
 * in. Fields that are absent or empty mostly become a placeholder such as "?" or drop their
 * sentence. A rig row is built in stages: a common first line, then the words for its status
 * looked up in a table, then the offers and notes that apply to several statuses. The summary, the
 * plain updates and the history merge the local view with the rig list.
 */
#include "words.h"

#include <algorithm>
#include <cmath>

#include "pellix/util.h"

namespace pellix::updates::words {

namespace {

// A std::string copy of the constant, because the sentences below are joined with + and a
// std::string does not add to a std::string_view.
const std::string server(kServer);

// A field's text form: texts as they are, absent as empty, anything else as JSON.
std::string words_of(const Value& v) {
  // Texts are taken out before dump, which would otherwise put JSON quotes around them in the
  // middle of a sentence.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return dump(v);
}

std::string words(const Value& rec, std::string_view name) { return words_of(field(rec, name)); }

// Whole numbers print without a fraction and others in short form: 3.0 gives "3" and 2.5 gives
// "2.5". Versions and counts arrive as doubles, so both go through here.
std::string number_words(double n) {
  if (n == std::floor(n)) return util::format("%.0f", n);
  return util::format("%g", n);
}

std::string version(double n) { return "version " + number_words(n); }

// Seconds to whole milliseconds for the util time functions. The range is forced before the cast
// because converting a double that int64_t cannot hold is undefined. The upper end matches
// real_time: 10^11 seconds is 10^14 ms. The callers test only `t` with real_time, so for `now`
// this is the one guard: a NaN or a negative becomes 0.
int64_t util_ms(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  return static_cast<int64_t>(std::clamp(seconds * 1000, 0.0, 1e14 - 1));
}

// Who made the installed copy, for the brackets after its version. A copy of the operator's own
// wins over any author named in the row, and an empty result makes local_row leave the brackets
// out.
std::string maker(const Value& row) {
  if (text(row, "have_from") == "own") return "your own copy";
  std::string author = words(row, "author");
  if (author == "Pellix") return "from Pellix";
  if (!author.empty()) return "by " + author;
  return "";
}

// An origin not listed here is shown as the station wrote it. An absent one comes back empty,
// which rig_row relies on to leave out the comma.
std::string rig_from(const Value& row) {
  std::string from = words(row, "rig_from");
  if (from == "station") return "your own copy in the station's rigs folder";
  if (from == "update" || from == "bundled") return "from Pellix";
  if (from == "none") return "not on this station yet";
  return from;
}

// Only exactly 1 takes the singular form: 1 gives "1 update available" and 2 gives "2 updates
// available".
std::string plural(double n, const char* one, const char* many) {
  return n == 1 ? std::string("1 ") + one : number_words(n) + " " + many;
}

}  // namespace

// Zero is refused because the station's records use it for "no time yet". The upper bound keeps
// the milliseconds within what util_ms passes on unclamped, and infinity and NaN fail the first
// test.
bool real_time(double t) { return std::isfinite(t) && t > 0 && t < 1e11; }

std::string at_words(double t, double now) {
  if (!real_time(t)) return "?";
  return util::clock(util_ms(t), false, util_ms(now));
}

std::string ago_words(double t, double now) {
  if (!real_time(t)) return "?";
  return util::ago(util_ms(t), util_ms(now));
}

// The headline is picked in a fixed order: a newer Pellix first, then up to date, then no check
// yet, then a check that told nothing. The line about the last check is added separately, so a
// newer version can be announced together with a later check that failed.
Release release(const Value& a, double now) {
  Release r;
  r.newer = flag(a, "update_available");
  // A time is real only as a number: a text that reads as one is a check at a time not
  // known ("Checked ?"), and only 0 or nothing at all means no check yet.
  const Value& at = field(a, "last_check_utc");
  std::optional<double> checked = as_real(at);
  // An empty optional compares unequal to 0.0, so a time that could not be read still counts as a
  // check. Testing `checked` for a value instead would turn it into "Not checked yet".
  bool ever = !at.is_null() && checked != 0.0;
  if (r.newer) {
    std::string v = words(a, "newest_version");
    r.words = "Pellix " + (v.empty() ? "?" : v) + " is out";
    r.tone = Tone::warn;
    r.lines.push_back(
        {"A new Pellix is installed from About this build, where the station asks "
         "for a technician's password. It replaces the program, so it never happens "
         "by itself."});
  } else if (flag(a, "up_to_date")) {
    r.words = "Up to date";
    r.tone = Tone::ok;
  } else if (!ever) {
    r.words = "Not checked yet";
    r.tone = Tone::muted;
  } else {
    r.words = "Could not tell";
    r.tone = Tone::muted;
  }

  if (ever) {
    // The fallback 0 is not a real time, so an unreadable time comes out as "Checked ?".
    Line check{"Checked " + ago_words(checked.value_or(0), now)};
    // Without a word that it went well, the check failed: say so in the warn tone.
    if (!flag(a, "last_check_ok")) {
      std::string err = words(a, "last_check_error");
      // The reason follows on the same line, as in "Checked 5 minutes ago: it failed" when the
      // station gave none.
      check.text += ": " + (err.empty() ? std::string("it failed") : err);
      check.tone = Tone::warn;
    }
    r.lines.push_back(std::move(check));
  } else {
    r.lines.push_back({"The station has not reached " + server + " for the version check yet."});
  }
  std::string message = words(a, "update_message");
  if (!message.empty()) r.lines.push_back({message});
  return r;
}

// Builds one applet or map pack row: the installed version first, then what its state adds, then
// the ways back, the note and the error. `button`, `restore` and `back` stay unset where there is
// nothing to press, so a new state must set `button` itself to offer an update.
LocalRow local_row(const Value& row) {
  LocalRow r;
  std::string have = words(row, "have");
  std::string first = "Installed: " + (have.empty() ? "?" : have);
  if (std::string by = maker(row); !by.empty()) first += " (" + by + ")";
  r.lines.push_back({first});

  std::string state = text(row, "state");
  std::string available = words(row, "available");
  // An empty version would leave the sentences without a subject.
  std::string newer = available.empty() ? "a newer one" : available;
  if (state == "current") {
    r.words = "Up to date", r.tone = Tone::ok;
  } else if (state == "available") {
    // The fallback has a capital here because it opens the label, while `newer` is the same
    // fallback for the middle of a sentence.
    r.words = (available.empty() ? "A newer one" : available) + " available", r.tone = Tone::warn;
    r.button = "Update";
    std::string line = "Available: " + newer + " from " + server;
    // A size of 0 or less is taken as not known and left out.
    if (double size = number(row, "bytes"); size > 0) line += ", " + util::bytes(size);
    r.lines.push_back({line});
    if (flag(row, "automatic"))
      r.lines.push_back(
          {"It updates by itself at the station's next scheduled check, or press Update now.",
           Tone::muted});
  } else if (state == "downloading") {
    // No button while the download runs, and the two ways back further down are held off for the
    // same time.
    r.words = "Updating...", r.tone = Tone::normal;
  } else if (state == "failed") {
    r.words = "The last update failed", r.tone = Tone::alert;
    // The cause is not given here: it comes from the row's `error`, added at the end as "Why:
    // ...".
    r.button = "Try again";
  } else if (state == "edited") {
    r.words = "You changed your copy", r.tone = Tone::warn;
    // The dots tell the operator that a question follows the press, since the changed copy would
    // be replaced.
    r.button = "Update...";
    r.lines.push_back({(available.empty() ? "A newer one" : available) +
                       " is available. It would replace your changes, so the Applets window "
                       "asks you first."});
  } else if (state == "own") {
    r.words = "Your own copy runs", r.tone = Tone::muted;
    r.lines.push_back(
        {"A folder of your own with this name is used; versions from the list are "
         "not applied to it."});
  } else if (state == "needs_newer") {
    r.words = "Needs a newer Pellix", r.tone = Tone::warn;
    // No button, because the update cannot go in until Pellix itself has been updated.
    r.lines.push_back({(available.empty() ? "A newer one" : available) +
                       " needs a newer Pellix than this one: update Pellix first (at the top)."});
  } else {
    // Takes in every other state, an absent one included.
    r.words = "Not on the list", r.tone = Tone::muted;
  }

  std::string backup = words(row, "backup");
  // Going back would swap the files that a running download is about to replace, so this offer and
  // the next one are left out in that state.
  if (!backup.empty() && state != "downloading") {
    r.lines.push_back(
        {"Your changed copy (" + backup + ") is kept: Go back to my copy puts it back.",
         Tone::muted});
    r.restore = "Go back to my copy";
  }
  std::string previous = words(row, "previous");
  if (!previous.empty() && state != "downloading") {
    r.lines.push_back({previous + ", the version before the update, is kept: Go back to " +
                           previous + " puts it back.",
                       Tone::muted});
    // The label names the version, so it can be told apart from `restore` when a row has both: "Go
    // back to 1.4" beside "Go back to my copy".
    r.back = "Go back to " + previous;
  }
  std::string note = words(row, "note");
  // A note is left out for a row that is up to date, whereas an error is shown in any state.
  if (!note.empty() && state != "current") r.lines.push_back({note, Tone::muted});
  std::string error = words(row, "error");
  if (!error.empty()) r.lines.push_back({"Why: " + error, Tone::alert});
  return r;
}

Value list_state(const Value& view, std::string_view which) {
  return record(record(view, "lists"), which);
}

// One sentence on the state of a list, followed by the time of the next check if one is due.
// `noun` goes into the sentences as it is, so it must be a lower-case plural.
std::string list_line(std::string_view noun_view, const Value& list, double now) {
  std::string noun(noun_view);
  std::string state = text(list, "state", "none");
  std::string s;
  if (state == "off") {
    s = "The station's list of " + noun + " is off (Settings > Internet sources turns it on).";
  } else if (state == "fetching") {
    s = "Fetching the list of " + noun + "...";
  } else if (state == "failed") {
    std::string err = words(list, "error");
    s = "The list of " + noun + " could not be fetched: " + (err.empty() ? "no reason given" : err);
  } else if (double fetched = number(list, "fetched"); fetched > 0) {
    // Reached for any state not named above, once a fetch time is known. Without one the list in
    // use is the one that came with the program.
    s = "List from " + server + ", fetched " + ago_words(fetched, now) + ".";
  } else {
    s = "The list that came with Pellix; the station has not fetched a newer one yet.";
  }
  // A time that has already passed, or equals `now`, is not announced.
  if (double next = number(list, "next_auto"); next > now)
    s += " The station checks again by itself at " + at_words(next, now) + ".";
  return s;
}

namespace {

// What a rig row's status words are read from.
struct RigFacts {
  // A reference, not a copy: the facts must not outlive the row given to rig_row, which holds them
  // only for the duration of its call.
  const Value& row;
  double now;
  bool in_use;
  std::string in_use_words;  // " (the radio in use)" or ""
  std::string fresh;         // the new version
};

// Sends the same action as the "Install" button. Only the label differs, to tell the operator that
// the radio in use is opened again.
const RigButton kInstallNow{"Use it now", RigAction::install};

// The radio in use gets a warning line and its own button, because the new file waits for the
// operator; any other rig file goes in at the next scheduled check. A version the operator went
// back from does not get here, as rig_row handles it first.
void say_available(RigRow& r, const RigFacts& f) {
  if (f.in_use) {
    r.words = f.fresh + " available for the radio in use", r.tone = Tone::warn;
    r.buttons = {kInstallNow};
    r.lines.push_back(
        {"Nothing changes under the radio by itself: the station downloads it at its "
         "next scheduled check and keeps it waiting. Use it now opens the radio again "
         "with it (not while it transmits)."});
    return;
  }
  r.words = f.fresh + " available", r.tone = Tone::warn;
  r.buttons = {{"Install", RigAction::install}};
  r.lines.push_back(
      {"It goes in by itself at the station's next scheduled check, or press Install now.",
       Tone::muted});
}

void say_downloading(RigRow& r, const RigFacts& f) {
  r.words = "Downloading " + f.fresh + "...", r.tone = Tone::normal;
}

// The version actually put in is preferred, and `rig_new_version` stands in when the row has none.
// With a known time the first line is rewritten, not added to, so rig_row must have pushed that
// line before calling this.
void say_updated(RigRow& r, const RigFacts& f) {
  auto updated = as_number(field(f.row, "rig_updated_version"));
  r.words = "Updated to " + version(updated ? *updated : number(f.row, "rig_new_version"));
  r.tone = Tone::ok;
  if (double at = number(f.row, "rig_updated_unix"); at > 0)
    r.lines[0].text = "Updated from " + server + " " + ago_words(at, f.now) + f.in_use_words;
}

void say_waiting_in_use(RigRow& r, const RigFacts& f) {
  r.words = f.fresh + " ready for the radio in use", r.tone = Tone::warn;
  r.buttons = {kInstallNow};
  r.lines.push_back(
      {"It is downloaded, and nothing changes under the radio while the station "
       "runs. It goes in by itself when the station next starts (before the radio "
       "is opened), or now with Use it now, which opens the radio again with it "
       "(not while it transmits or is in an exchange)."});
}

// The update gives way to the file that came with the program. Only the radio in use gets a
// button, since for the others the change comes with the scheduled check.
void say_step_aside(RigRow& r, const RigFacts& f) {
  r.words = "This Pellix has the same version or newer", r.tone = Tone::warn;
  std::string shipped = version(number(f.row, "rig_shipped_version"));
  if (f.in_use) {
    r.buttons = {kInstallNow};
    r.lines.push_back({"The rig file that came with this Pellix (" + shipped +
                       ") takes over from the update when the station next starts, or now "
                       "with Use it now (the radio is opened again)."});
  } else {
    r.lines.push_back({"The rig file that came with this Pellix (" + shipped +
                           ") takes over from the update at the station's next scheduled check.",
                       Tone::muted});
  }
}

// Both buttons are offered because the station needs a decision: the operator's copy stays in use
// until one of them is pressed.
void say_own_copy(RigRow& r, const RigFacts& f) {
  r.words = f.fresh + " available; your own copy is used", r.tone = Tone::warn;
  r.buttons = {{"Keep mine", RigAction::keep_mine}, {"Use the new one", RigAction::use_new}};
  std::string base = words(f.row, "rig_file");
  // Drops the ending so that "myrig.ini" is announced as "myrig-custom.ini" and not
  // "myrig.ini-custom.ini". The length is tested first because size() - 4 would wrap round for a
  // shorter name and compare would then throw.
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".ini") == 0)
    base.resize(base.size() - 4);
  r.lines.push_back({"Your copy is never written over. Use the new one keeps yours beside it as " +
                     base + "-custom.ini, shown as \"(custom)\" in the radio list."});
}

// The choice was made already, so only the way to change it is left as a button.
void say_own_kept(RigRow& r, const RigFacts&) {
  r.words = "Keeping your own copy", r.tone = Tone::muted;
  r.buttons = {{"Use the new one", RigAction::use_new}};
}

void say_failed(RigRow& r, const RigFacts&) {
  r.words = "The last download failed", r.tone = Tone::alert;
  r.buttons = {{"Try again", RigAction::install}};
}

void say_unknown(RigRow& r, const RigFacts& f) {
  r.words = "Left as it is", r.tone = Tone::muted;
  r.lines.push_back(
      {"The file here is not one the lists know, so the station cannot tell "
       "whether " +
       f.fresh + " is newer, and leaves it."});
}

// The words of each `rig_status`; any other is up to date.
const struct {
  std::string_view status;
  // Called with a row that already has its first line. It sets the words and tone, and may add
  // buttons and lines; rig_row appends what is common to the statuses afterwards.
  void (*say)(RigRow& r, const RigFacts& f);
} kRigStatusWords[] = {
    {"available", say_available},   {"downloading", say_downloading},
    {"updated", say_updated},       {"waiting_in_use", say_waiting_in_use},
    {"step_aside", say_step_aside}, {"own_copy", say_own_copy},
    {"own_kept", say_own_kept},     {"failed", say_failed},
    {"unknown", say_unknown},
};

}  // namespace

// Install leaves the switch and shares the final return, so a value outside the enumerators also
// reads "install". There is no default case, which lets a compiler warn when a new action is not
// handled here.
std::string_view rig_action_name(RigAction action) {
  switch (action) {
    case RigAction::keep_mine:
      return "keep_mine";
    case RigAction::use_new:
      return "use_new";
    case RigAction::go_back:
      return "go_back";
    case RigAction::install:
      break;
  }
  return "install";
}

// Builds a rig row in a fixed order: the "In use here" line, the status words, the way back, the
// change note, the error. A download under way and a version the operator went back from are
// tested before the status table, since both change what the bare status would say.
RigRow rig_row(const Value& row, double now) {
  RigRow r;
  bool in_use = flag(row, "rig_in_use");
  std::string in_use_words = in_use ? " (the radio in use)" : "";
  // The default of -1 keeps an absent version apart from 0: 3 reads "version 3", 0 reads "none",
  // and absent reads as a version the lists do not know.
  double have = number(row, "rig_have_version", -1);
  std::string here = have > 0    ? version(have)
                     : have == 0 ? "none"
                                 : "a version the lists do not know";
  std::string from = rig_from(row);
  // No origin given: no dangling comma.
  r.lines.push_back({"In use here: " + here + (from.empty() ? "" : ", " + from) + in_use_words});
  RigFacts facts{row, now, in_use, in_use_words, version(number(row, "rig_new_version"))};

  std::string status = text(row, "rig_status");
  auto said = std::find_if(std::begin(kRigStatusWords), std::end(kRigStatusWords),
                           [&](const auto& w) { return w.status == status; });
  // A fetch can run while the status still says something else, such as "available". The row then
  // shows the download and no install button; a status of "downloading" has its own words in the
  // table.
  if (text(row, "rig_download") == "fetching" && status != "downloading") {
    r.words = "Downloading " + facts.fresh + "... press again once it is in", r.tone = Tone::normal;
  } else if (status == "available" && flag(row, "rig_held")) {
    // The operator went back from it: the scheduled check leaves it alone.
    r.words = facts.fresh + (in_use ? " available for the radio in use" : " available");
    r.tone = Tone::warn;
    // Set before the line below, which quotes the label of this button so that the sentence and
    // the button agree.
    r.buttons = {in_use ? kInstallNow : RigButton{"Install", RigAction::install}};
    r.lines.push_back({"You went back from " + facts.fresh + "; it waits until you press " +
                           r.buttons[0].label + ".",
                       Tone::muted});
  } else if (said != std::end(kRigStatusWords)) {
    said->say(r, facts);
  } else {
    // Reached for "current", for an absent status and for one the table does not have.
    r.words = "Up to date" + in_use_words, r.tone = Tone::ok;
  }

  double previous = number(row, "rig_previous_version");
  // The same two signs of a download as above. Going back is not offered until both are gone.
  bool busy = status == "downloading" || text(row, "rig_download") == "fetching";
  if (previous > 0 && !busy) {
    std::string v = version(previous);
    // Added after the status's own buttons, so those keep their place. The version is in the
    // label: "Go back to version 3".
    r.buttons.push_back({"Go back to " + v, RigAction::go_back});
    r.lines.push_back({v + ", the one before the update, is kept: Go back puts it " +
                           (in_use ? "back and opens the radio again with it." : "back."),
                       Tone::muted});
  }
  std::string change = words(row, "rig_change");
  // The change note describes a new version, so an up-to-date row leaves it out.
  if (!change.empty() && status != "current") r.lines.push_back({"What changed: " + change});
  std::string error = words(row, "rig_error");
  if (!error.empty()) r.lines.push_back({"Why: " + error, Tone::alert});
  return r;
}

// Like list_line, but with counts and under the rig list's own field names. When the list is off
// it returns at once, so neither the next check nor the missing catalog is mentioned.
std::string rig_list_line(const Value& list, double now) {
  std::string state = text(list, "manifest_state", "none");
  if (state == "off")
    return "The station's list of rig files is off (Settings > Internet sources turns it on).";
  std::string s;
  if (state == "fetching") {
    s = "Fetching the list of rig files...";
  } else if (state == "failed") {
    // Read as a value and not as text, so that an error the station sends as a record is still
    // shown, as JSON.
    const Value& err = field(list, "manifest_error");
    s = "The list of rig files could not be fetched: " +
        (err.is_null() ? std::string("no reason given") : words_of(err));
  } else if (double at = number(list, "manifest_unix"); at > 0) {
    s = number_words(number(list, "rigs_listed")) + " rig files on the list from " + server +
        " (fetched " + ago_words(at, now) + "); " + number_words(number(list, "rigs_current")) +
        " up to date here.";
  } else {
    s = "The station has not fetched the list of rig files yet.";
  }
  if (double next = number(list, "next_auto_unix"); next > now)
    s += " It checks again by itself at " + at_words(next, now) + ".";
  const Value& catalog = field(list, "release_catalog");
  // Only an explicit false brings the sentence. An absent field, or one of another type, says
  // nothing about the catalog and adds no claim.
  if (catalog.is_boolean() && !catalog.get<bool>())
    s += " This Pellix came without the list of its own rig files, so only a file the list knows "
         "is updated.";
  return s;
}

// Collects the rows that can be updated without a further question. Each row is copied into the
// result, so the list stays usable after the view and the rig list are replaced by newer answers.
std::vector<Plain> plain_updates(const Value& view, const Value& rigs) {
  std::vector<Plain> out;
  for (const char* list : {"applets", "map_packs"}) {
    for (const Value& row : records(view, list)) {
      std::string state = text(row, "state");
      // A failed update counts as plain too, so that it is tried again with the rest.
      if ((state == "available" || state == "failed") && !flag(row, "held"))
        out.push_back({row, false});
    }
  }
  for (const Value& row : records(rigs, "rigs")) {
    std::string status = text(row, "rig_status");
    // The radio in use changes only when the operator says so, row by row.
    if ((status == "available" || status == "failed") && !flag(row, "rig_in_use") &&
        !flag(row, "rig_held"))
      out.push_back({row, true});
  }
  return out;
}

// Counts updates and open choices across all sources. It also counts held rows and the radio in
// use, which plain_updates leaves out, so the number shown can be larger than the number "Update
// all" takes. A check under way hides the counts.
Summary summary(const Value& view, const Value& rigs, const Value& rel, bool checking) {
  if (checking) return {"Checking for updates...", Tone::normal};
  double updates = 0, choices = 0;
  for (const char* kind : {"applets", "map_packs"}) {
    for (const Value& row : records(view, kind)) {
      std::string state = text(row, "state");
      if (state == "available" || state == "failed") ++updates;
      // An edited applet needs the operator's answer before it is replaced; only applets are
      // counted for this.
      if (state == "edited" && std::string_view(kind) == "applets") ++choices;
    }
  }
  for (const Value& row : records(rigs, "rigs")) {
    std::string status = text(row, "rig_status");
    if (status == "available" || status == "failed") ++updates;
    if (status == "waiting_in_use" || status == "own_copy") ++choices;
  }
  // A new Pellix counts as a choice and not as an update, since it does not install by itself.
  if (flag(rel, "update_available")) ++choices;
  if (updates == 0 && choices == 0) return {"Everything is up to date", Tone::ok};
  std::vector<std::string> parts;
  if (updates > 0) parts.push_back(plural(updates, "update available", "updates available"));
  if (choices > 0)
    parts.push_back(plural(choices, "waits for your choice", "wait for your choice"));
  // At least one part exists here, as both counts being 0 returned above. With 2 updates and 1
  // choice the text is "2 updates available, 1 waits for your choice".
  std::string text = parts[0];
  if (parts.size() > 1) text += ", " + parts[1];
  return {text, Tone::warn};
}

// Names the earlier of the two coming checks. With `now` at 800, applets at 1000 and rig files at
// 900 give 900; a time not after `now` is ignored, and with neither left the bracket is dropped.
// The map packs' time is not read, because they do not update by themselves.
std::string auto_line(const Value& view, const Value& rigs, double now) {
  std::optional<double> next;
  if (double a = number(list_state(view, "applets"), "next_auto"); a > now) next = a;
  if (double r = number(rigs, "next_auto_unix"); r > now && (!next || r < *next)) next = r;
  std::string s =
      "Applets and rig files that come with Pellix update by themselves when the station checks "
      "on its own";
  if (next) s += " (next at " + at_words(*next, now) + ")";
  return s + ". Map packs and Pellix itself wait for you.";
}

namespace {

// One history line for an applet or map pack. An event not listed here is shown by its raw word,
// so no entry is lost.
HistoryLine local_entry(const Value& e) {
  std::string what = words(e, "what");
  Tone tone = Tone::normal;
  std::string said;
  if (what == "failed")
    said = "update failed: " + words(e, "text"), tone = Tone::alert;
  else if (what == "updated")
    said = "updated (you pressed Update)";
  else if (what == "updated_automatically")
    said = "updated by itself";
  else if (what == "installed")
    said = "updated";
  else if (what == "kept_backup")
    said = "your changed copy was kept before the update replaced it";
  else if (what == "restored")
    said = "back to your changed copy";
  else if (what == "went_back")
    said = "back to " + words(e, "text") + ", the version before the update";
  else if (what == "back_to_shipped")
    said = "back to the copy that came with Pellix (this Pellix has the same version or newer)";
  else
    said = what;
  return HistoryLine{number(e, "time"), words(e, "title") + ": " + said, tone};
}

// One history line for a rig file. Unlike local_entry it gives nothing for an event it does not
// know, and history then skips the entry. A new kind of event needs a branch here to be seen.
std::optional<HistoryLine> rig_entry(const Value& e) {
  std::string what = words(e, "hist_what");
  std::string v = number_words(number(e, "hist_version"));
  std::string note = words(e, "hist_note");
  Tone tone = Tone::normal;
  std::string said;
  if (what == "installed")
    said = "rig file updated to version " + v + " from " + server;
  else if (what == "waiting")
    said = "version " + v + " downloaded; it waits until the radio is opened again";
  else if (what == "stepped_aside")
    said = "back to the rig file that came with Pellix (version " + v + ")";
  else if (what == "kept_own")
    said = "you kept your own rig file";
  else if (what == "own_moved")
    said = "now version " + v + "; " + (note.empty() ? "your copy was set aside" : note);
  else if (what == "failed")
    said = "update failed: " + (note.empty() ? "no reason given" : note), tone = Tone::alert;
  else if (what == "went_back")
    said = "back to version " + v + ", the one before the update";
  else
    return std::nullopt;
  // The file name stands in for a missing rig name, so the line still has a subject.
  std::string name = words(e, "hist_name");
  if (name.empty()) name = words(e, "hist_file");
  return HistoryLine{number(e, "hist_unix"), name + ": " + said, tone};
}

}  // namespace

std::vector<HistoryLine> history(const Value& local, const Value& rigs) {
  std::vector<HistoryLine> out;
  for (const Value& e : records(local)) out.push_back(local_entry(e));
  for (const Value& e : records(rigs))
    if (auto l = rig_entry(e)) out.push_back(std::move(*l));
  // The sort is stable: entries with the same time keep the order they were added in, local ones
  // before rig files. The comparison must stay strict, as >= would break what the sort requires.
  std::stable_sort(out.begin(), out.end(),
                   [](const HistoryLine& a, const HistoryLine& b) { return a.time > b.time; });
  return out;
}

}  // namespace pellix::updates::words
