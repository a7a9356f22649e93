/*
 * Pins down, with GoogleTest, the exact English wording, tone and buttons that the word functions
 * build from loosely typed Value answers. The table tests share one pattern: a row holds an input
 * Value and the expected output, a loop runs it, and a trace or streamed label names the failing
 * row. The clock is passed in as an argument, so ages and next-check times can be compared with a
 * fixed moment. Missing fields, wrong types and unlisted states appear in the tables beside the
 * normal cases, because the functions have to give readable text for those too. A later loop feeds
 * generated malformed values to the same functions and looks at the text alone, not at exact
 * wording.
 */
#include "words.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../support/malformed.h"
#include "pellix/util.h"

using namespace pellix::updates::words;
using pellix::Tone;
using pellix::Value;

namespace {

// Seconds since 1970, equal to 2023-11-14 22:13:20 UTC. The clock times and dates expected in
// WordsTime depend on this value, so changing it means working those out again.
const double NOW = 1700000000;
// Expected sentences are put together with S, so they follow kServer when it changes instead of
// repeating its value.
const std::string S(kServer);

// Flattens lines so that one comparison covers text, tone and order. A line in the warn tone
// becomes "warn|Checked just now: timeout", while a normal one stays bare; an expected string
// without a prefix therefore also asserts the normal tone.
std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines)
    out.push_back(l.tone == Tone::normal ? l.text : std::string(tone_name(l.tone)) + "|" + l.text);
  return out;
}

using L = std::vector<std::string>;

}  // namespace

// The upper limit is exclusive: 1e11 gives "?", while 1e11 - 1 still counts as a real time. Zero,
// negative numbers and NaN are refused as well. A text such as "soon" falls back to 0 through
// value_or when it yields no number, and so ends as "?" too.
TEST(WordsTime, RealOrQuestionMark) {
  for (double t :
       {0.0, -5.0, 1e11, 5e11, std::nan(""), pellix::as_number(Value("soon")).value_or(0)}) {
    // Names the time being tried, since the two expectations below would otherwise fail without
    // telling which value was at fault.
    SCOPED_TRACE(t);
    EXPECT_EQ(ago_words(t, NOW), "?");
    EXPECT_EQ(at_words(t, NOW), "?");
  }
  // 600 seconds divided by 60 gives the 10 minutes.
  EXPECT_EQ(ago_words(NOW - 600, NOW), "10 minutes ago");
  // A time ahead of the clock must not give a negative age, so it reads as "just now".
  EXPECT_EQ(ago_words(1e11 - 1, NOW), "just now");  // in the future
  // The time of day is on this computer's clock: read it in UTC here.
  const char* tz = std::getenv("TZ");
  // Copied before setenv runs, because changing the environment may overwrite or invalidate the
  // memory getenv pointed to. After this, tz serves just to tell whether the variable was set at
  // all.
  std::string was = tz ? tz : "";
  setenv("TZ", "UTC", 1);
  // Makes the C library read TZ again; setenv alone does not promise that local time conversion
  // notices the change.
  tzset();
  // On the same day as the clock the time stands alone. 22:13:20 plus 60 seconds is 22:14:20, and
  // the seconds are dropped.
  EXPECT_EQ(at_words(NOW + 60, NOW), "22:14");
  // One day later the hour alone would be ambiguous, so the date comes first.
  EXPECT_EQ(at_words(NOW + 86400, NOW), "2023-11-15 22:13");
  if (tz)
    setenv("TZ", was.c_str(), 1);
  else
    unsetenv("TZ");
  // The zone has to be put back for the tests that run later in this process. The checks above use
  // EXPECT, which carries on after a failure, so a wrong word does not skip this restoring. An
  // unset TZ is unset again rather than left empty, since the two can mean different zones.
  tzset();
}

// A last check at 0 means the station never checked, but -4 is a time that is not real: it gives
// "Could not tell" and "Checked ?". Digits in a text are not taken as a time either; the cast to
// int64_t there makes to_string write 1699913600 without decimals, so the text looks as much like
// a time as it can. A missing last_check_ok counts as a failure, which is why that row also ends
// in "it failed".
TEST(WordsRelease, States) {
  // The newer flag is kept apart from the words, so a caller can act on a new version without
  // reading the sentence. It is true in the rows with update_available, even where the version is
  // missing and shows as "?".
  struct Row {
    const char* name;
    Value answer;
    const char* words;
    const char* tone;
    bool newer;
    L lines;
  } rows[] = {
      {"newer",
       {{"update_available", true},
        {"newest_version", "2.4"},
        {"last_check_utc", NOW - 120},
        {"last_check_ok", true}},
       "Pellix 2.4 is out",
       "warn",
       true,
       {"A new Pellix is installed from About this build, where the station asks for a "
        "technician's password. It replaces the program, so it never happens by itself.",
        "Checked 2 minutes ago"}},
      {"newer, no version",
       {{"update_available", true}, {"last_check_utc", NOW}, {"last_check_ok", true}},
       "Pellix ? is out",
       "warn",
       true,
       {"A new Pellix is installed from About this build, where the station asks for a "
        "technician's password. It replaces the program, so it never happens by itself.",
        "Checked just now"}},
      {"up to date",
       {{"up_to_date", true},
        {"last_check_utc", NOW - 7200},
        {"last_check_ok", true},
        {"update_message", "Next release in spring."}},
       "Up to date",
       "ok",
       false,
       {"Checked 2 hours ago", "Next release in spring."}},
      {"never checked",
       {{"last_check_utc", 0}},
       "Not checked yet",
       "muted",
       false,
       {"The station has not reached " + S + " for the version check yet."}},
      {"failed check",
       {{"last_check_utc", NOW - 60}, {"last_check_ok", false}, {"last_check_error", "timeout"}},
       "Could not tell",
       "muted",
       false,
       {"warn|Checked just now: timeout"}},
      {"failed, no error",
       {{"last_check_utc", NOW - 60}, {"last_check_ok", false}},
       "Could not tell",
       "muted",
       false,
       {"warn|Checked just now: it failed"}},
      // No word that the check went well: a failure, in the warn tone.
      {"no ok flag",
       {{"last_check_utc", NOW - 60}, {"last_check_error", ""}},
       "Could not tell",
       "muted",
       false,
       {"warn|Checked just now: it failed"}},
      {"time not real",
       {{"last_check_utc", -4}, {"last_check_ok", true}},
       "Could not tell",
       "muted",
       false,
       {"Checked ?"}},
      {"time as a text",
       {{"last_check_utc", std::to_string(static_cast<int64_t>(NOW) - 86400)}},
       "Could not tell",
       "muted",
       false,
       {"warn|Checked ?: it failed"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Takes the fixed clock, which makes NOW - 7200 come out as "2 hours ago" on whatever day the
    // test runs.
    Release got = release(r.answer, NOW);
    EXPECT_EQ(got.words, r.words);
    // Tones are compared by name, so a failure prints a word instead of an enum number.
    EXPECT_EQ(tone_name(got.tone), r.tone);
    EXPECT_EQ(got.newer, r.newer);
    EXPECT_EQ(texts(got.lines), r.lines);
  }
}

// The state picks the words, the tone and the button; the other fields add detail. 1500000 bytes
// become "1.5 MB", counting a megabyte as 1000000 bytes. Without bytes the size is left out, and
// without the automatic flag so is the line about updating by itself. An empty "available" turns
// into "a newer one". A note is shown for the state "own" but not for "current". A row with no
// state reads the same as "not_listed".
TEST(WordsLocalRow, States) {
  const std::string installed = "Installed: 1.2 (from Pellix)";
  // Holds just what differs from the base row built in the loop. An empty button means there is
  // nothing to press; "Update..." with dots is the label where the user is asked before changes
  // are replaced.
  struct Row {
    Value extra;
    const char* words;
    const char* tone;
    std::optional<std::string> button;
    L lines;
  } rows[] = {
      {{{"state", "current"}, {"note", "quiet"}}, "Up to date", "ok", std::nullopt, {installed}},
      {{{"state", "available"}, {"available", "1.3"}, {"bytes", 1500000}, {"automatic", true}},
       "1.3 available",
       "warn",
       "Update",
       {installed, "Available: 1.3 from " + S + ", 1.5 MB",
        "muted|It updates by itself at the station's next scheduled check, or press Update now."}},
      {{{"state", "available"}, {"available", ""}},
       "A newer one available",
       "warn",
       "Update",
       {installed, "Available: a newer one from " + S}},
      {{{"state", "downloading"}}, "Updating...", "normal", std::nullopt, {installed}},
      {{{"state", "failed"}, {"error", "disk full"}},
       "The last update failed",
       "alert",
       "Try again",
       {installed, "alert|Why: disk full"}},
      {{{"state", "edited"}, {"available", "1.3"}},
       "You changed your copy",
       "warn",
       "Update...",
       {installed,
        "1.3 is available. It would replace your changes, so the Applets window asks you "
        "first."}},
      {{{"state", "edited"}, {"available", ""}},
       "You changed your copy",
       "warn",
       "Update...",
       {installed,
        "A newer one is available. It would replace your changes, so the Applets window asks you "
        "first."}},
      {{{"state", "own"}, {"note", "From a friend."}},
       "Your own copy runs",
       "muted",
       std::nullopt,
       {installed,
        "A folder of your own with this name is used; versions from the list are not applied to "
        "it.",
        "muted|From a friend."}},
      {{{"state", "needs_newer"}, {"available", "2.0"}},
       "Needs a newer Pellix",
       "warn",
       std::nullopt,
       {installed, "2.0 needs a newer Pellix than this one: update Pellix first (at the top)."}},
      {{{"state", "not_listed"}}, "Not on the list", "muted", std::nullopt, {installed}},
      {Value::object(), "Not on the list", "muted", std::nullopt, {installed}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.extra.dump());
    Value row = {{"have", "1.2"}, {"author", "Pellix"}};
    // Lays the case's fields over the base, which is rebuilt on each pass so that nothing leaks
    // from one case into the next. The base supplies the version and author behind the "Installed:
    // 1.2 (from Pellix)" line.
    row.update(r.extra);
    LocalRow got = local_row(row);
    EXPECT_EQ(got.words, r.words);
    EXPECT_EQ(tone_name(got.tone), r.tone);
    EXPECT_EQ(got.button, r.button);
    EXPECT_EQ(texts(got.lines), r.lines);
  }
}

// Where the copy came from outranks its author: with have_from "own" the author Pellix is not
// mentioned. Otherwise Pellix gives "from", another name gives "by", and an empty author drops the
// brackets. An empty or missing version shows as "?", even when the row is a null Value.
TEST(WordsLocalRow, Maker) {
  struct Row {
    Value row;
    const char* first;
  } rows[] = {
      {{{"have", "1.0"}, {"have_from", "own"}, {"author", "Pellix"}},
       "Installed: 1.0 (your own copy)"},
      {{{"have", "1.0"}, {"author", "Jo"}}, "Installed: 1.0 (by Jo)"},
      {{{"have", "1.0"}, {"author", ""}}, "Installed: 1.0"},
      {{{"have", ""}}, "Installed: ?"},
      {Value(), "Installed: ?"},
  };
  // at(0) throws if no line comes back, which GoogleTest reports as a failure; indexing an empty
  // vector with [] would be undefined.
  for (const Row& r : rows) EXPECT_EQ(local_row(r.row).lines.at(0).text, r.first) << r.row.dump();
}

// An answer without a state is judged by its "fetched" time: with one it reads like "ok", without
// one the text speaks of the list that came with Pellix. The next check is added even when the
// list is off, but it must lie after the clock, so next_auto equal to NOW adds nothing. An empty
// error and a missing one both become "no reason given".
TEST(WordsLists, ListLine) {
  struct Row {
    Value list;
    std::string line;
  } rows[] = {
      {{{"state", "off"}},
       "The station's list of applets is off (Settings > Internet sources turns it on)."},
      {{{"state", "fetching"}}, "Fetching the list of applets..."},
      {{{"state", "failed"}, {"error", "no route"}},
       "The list of applets could not be fetched: no route"},
      {{{"state", "failed"}, {"error", ""}},
       "The list of applets could not be fetched: no reason given"},
      {{{"state", "failed"}}, "The list of applets could not be fetched: no reason given"},
      {{{"state", "ok"}, {"fetched", NOW - 3 * 86400}}, "List from " + S + ", fetched 3 days ago."},
      {Value::object(),
       "The list that came with Pellix; the station has not fetched a newer one yet."},
      {{{"state", "off"}, {"next_auto", NOW + 3600}},
       "The station's list of applets is off (Settings > Internet sources turns it on). The "
       "station checks again by itself at " +
           at_words(NOW + 3600, NOW) + "."},
      {{{"fetched", NOW}, {"next_auto", NOW}}, "List from " + S + ", fetched just now."},
  };
  // The first argument is a noun placed in the sentence as it is, not a key to look up; the next
  // check does the same with "map packs", written with a space.
  for (const Row& r : rows) EXPECT_EQ(list_line("applets", r.list, NOW), r.line) << r.list.dump();
  EXPECT_EQ(list_line("map packs", Value{{"state", "fetching"}}, NOW),
            "Fetching the list of map packs...");
  // list_state takes the key with its underscore and looks under "lists". For a list that is
  // absent it returns an empty object, which list_line can word without a special case.
  Value view = {{"lists", {{"map_packs", {{"state", "off"}}}}}};
  EXPECT_EQ(list_state(view, "map_packs"), (Value{{"state", "off"}}));
  EXPECT_EQ(list_state(view, "applets"), Value::object());
}

// A version that is missing or is a text such as "x" gives "a version the lists do not know",
// while 0 with "none" means there is no file yet. The sources "update" and "bundled" both read
// "from Pellix". An unlisted source is shown as it stands, and with no source the comma goes too.
TEST(WordsRigRow, FirstLine) {
  struct Row {
    Value row;
    const char* first;
  } rows[] = {
      {{{"rig_have_version", 3}, {"rig_from", "station"}, {"rig_in_use", true}},
       "In use here: version 3, your own copy in the station's rigs folder (the radio in use)"},
      {{{"rig_have_version", 0}, {"rig_from", "none"}},
       "In use here: none, not on this station yet"},
      {{{"rig_from", "update"}}, "In use here: a version the lists do not know, from Pellix"},
      {{{"rig_have_version", "x"}, {"rig_from", "bundled"}},
       "In use here: a version the lists do not know, from Pellix"},
      {{{"rig_have_version", 2}, {"rig_from", "usb stick"}}, "In use here: version 2, usb stick"},
      {{{"rig_have_version", 2}}, "In use here: version 2"},
  };
  // Only the opening line is compared, so the notes a status adds below it can change without
  // touching this table.
  for (const Row& r : rows)
    EXPECT_EQ(rig_row(r.row, NOW).lines.at(0).text, r.first) << r.row.dump();
}

// The status leads, and rig_in_use changes the advice and sometimes the buttons: "step_aside"
// offers "Use it now" just for the radio in use. A download being fetched leaves no button.
// "Updated to version" takes rig_updated_version, here 5, and falls back to rig_new_version, here
// 4. With rig_updated_unix the usual first line gives way to the time of the update. ic7300.ini is
// set aside as ic7300-custom.ini, the suffix going in before the extension. A status that is not
// listed, "fine", is worded as up to date.
TEST(WordsRigRow, States) {
  const std::string first = "In use here: version 3, from Pellix";
  const std::string first_in_use = first + " (the radio in use)";
  struct Row {
    const char* name;
    Value extra;
    const char* words;
    const char* tone;
    // A button pairs its label with an action, and the vector compares both as well as the order.
    // The same action can carry different labels: install appears as "Install", "Use it now" and
    // "Try again".
    std::vector<RigButton> buttons;
    L lines;
  } rows[] = {
      {"fetching",
       {{"rig_status", "available"}, {"rig_download", "fetching"}},
       "Downloading version 4... press again once it is in",
       "normal",
       {},
       {first}},
      {"available in use",
       {{"rig_status", "available"}, {"rig_in_use", true}},
       "version 4 available for the radio in use",
       "warn",
       {{"Use it now", RigAction::install}},
       {first_in_use,
        "Nothing changes under the radio by itself: the station downloads it at its next "
        "scheduled check and keeps it waiting. Use it now opens the radio again with it (not "
        "while it transmits)."}},
      {"available",
       {{"rig_status", "available"}},
       "version 4 available",
       "warn",
       {{"Install", RigAction::install}},
       {first,
        "muted|It goes in by itself at the station's next scheduled check, or press Install "
        "now."}},
      {"downloading",
       {{"rig_status", "downloading"}, {"rig_download", "fetching"}},
       "Downloading version 4...",
       "normal",
       {},
       {first}},
      {"updated",
       {{"rig_status", "updated"}, {"rig_updated_version", 5}},
       "Updated to version 5",
       "ok",
       {},
       {first}},
      {"updated at",
       {{"rig_status", "updated"}, {"rig_updated_unix", NOW - 600}, {"rig_in_use", true}},
       "Updated to version 4",
       "ok",
       {},
       {"Updated from " + S + " 10 minutes ago (the radio in use)"}},
      {"waiting",
       {{"rig_status", "waiting_in_use"}, {"rig_in_use", true}},
       "version 4 ready for the radio in use",
       "warn",
       {{"Use it now", RigAction::install}},
       {first_in_use,
        "It is downloaded, and nothing changes under the radio while the station runs. It goes "
        "in by itself when the station next starts (before the radio is opened), or now with Use "
        "it now, which opens the radio again with it (not while it transmits or is in an "
        "exchange)."}},
      {"step aside in use",
       {{"rig_status", "step_aside"}, {"rig_in_use", true}, {"rig_shipped_version", 6}},
       "This Pellix has the same version or newer",
       "warn",
       {{"Use it now", RigAction::install}},
       {first_in_use,
        "The rig file that came with this Pellix (version 6) takes over from the update when the "
        "station next starts, or now with Use it now (the radio is opened again)."}},
      {"step aside",
       {{"rig_status", "step_aside"}},
       "This Pellix has the same version or newer",
       "warn",
       {},
       {first,
        "muted|The rig file that came with this Pellix (version 0) takes over from the update at "
        "the station's next scheduled check."}},
      {"own copy",
       {{"rig_status", "own_copy"}, {"rig_file", "ic7300.ini"}},
       "version 4 available; your own copy is used",
       "warn",
       {{"Keep mine", RigAction::keep_mine}, {"Use the new one", RigAction::use_new}},
       {first,
        "Your copy is never written over. Use the new one keeps yours beside it as "
        "ic7300-custom.ini, shown as \"(custom)\" in the radio list."}},
      {"own kept",
       {{"rig_status", "own_kept"}},
       "Keeping your own copy",
       "muted",
       {{"Use the new one", RigAction::use_new}},
       {first}},
      {"failed",
       {{"rig_status", "failed"}, {"rig_error", "checksum"}},
       "The last download failed",
       "alert",
       {{"Try again", RigAction::install}},
       {first, "alert|Why: checksum"}},
      {"unknown",
       {{"rig_status", "unknown"}},
       "Left as it is",
       "muted",
       {},
       {first,
        "The file here is not one the lists know, so the station cannot tell whether version 4 "
        "is newer, and leaves it."}},
      {"current",
       {{"rig_status", "current"}, {"rig_change", "Faster polling."}},
       "Up to date",
       "ok",
       {},
       {first}},
      {"other",
       {{"rig_status", "fine"}, {"rig_in_use", true}, {"rig_change", "Faster polling."}},
       "Up to date (the radio in use)",
       "ok",
       {},
       {first_in_use, "What changed: Faster polling."}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Versions 3 and 4 differ so that a mix-up of the installed and the new version shows in the
    // text.
    Value row = {{"rig_have_version", 3}, {"rig_from", "update"}, {"rig_new_version", 4}};
    row.update(r.extra);
    RigRow got = rig_row(row, NOW);
    EXPECT_EQ(got.words, r.words);
    EXPECT_EQ(tone_name(got.tone), r.tone);
    EXPECT_EQ(got.buttons, r.buttons);
    EXPECT_EQ(texts(got.lines), r.lines);
  }
  // Without the base row there is no new version number, and the missing number reads as 0.
  EXPECT_EQ(rig_row(Value{{"rig_status", "available"}}, NOW).words, "version 0 available");
}

// When the list is off, the sentence stands alone, although that row also has a next check and a
// missing catalog to report. Otherwise the next check comes first and the catalog remark after it.
// The remark needs release_catalog to be false; leaving the field out adds nothing. Counts are
// read more leniently than the release's check time: the text "38" counts as 38, and a missing
// count as 0.
TEST(WordsRigList, Line) {
  const std::string no_catalog =
      " This Pellix came without the list of its own rig files, so only a file the list knows is "
      "updated.";
  // Built with at_words rather than a fixed hour, because the result depends on the time zone of
  // the computer. Where midnight falls within those 600 seconds it even includes a date.
  const std::string next = " It checks again by itself at " + at_words(NOW + 600, NOW) + ".";
  struct Row {
    Value list;
    std::string line;
  } rows[] = {
      {{{"manifest_state", "off"}, {"next_auto_unix", NOW + 600}, {"release_catalog", false}},
       "The station's list of rig files is off (Settings > Internet sources turns it on)."},
      {{{"manifest_state", "fetching"}}, "Fetching the list of rig files..."},
      {{{"manifest_state", "failed"}, {"manifest_error", ""}},
       "The list of rig files could not be fetched: "},
      {{{"manifest_state", "failed"}},
       "The list of rig files could not be fetched: no reason given"},
      {{{"manifest_unix", NOW - 120}, {"rigs_listed", 40}, {"rigs_current", "38"}},
       "40 rig files on the list from " + S + " (fetched 2 minutes ago); 38 up to date here."},
      {{{"manifest_unix", NOW - 120}},
       "0 rig files on the list from " + S + " (fetched 2 minutes ago); 0 up to date here."},
      {Value::object(), "The station has not fetched the list of rig files yet."},
      {{{"next_auto_unix", NOW + 600}, {"release_catalog", false}},
       "The station has not fetched the list of rig files yet." + next + no_catalog},
      {{{"next_auto_unix", NOW - 1}, {"release_catalog", true}},
       "The station has not fetched the list of rig files yet."},
  };
  for (const Row& r : rows) EXPECT_EQ(rig_list_line(r.list, NOW), r.line) << r.list.dump();
}

// Two counts are kept apart: updates that can simply be taken, and those that need a decision from
// the user. A count of zero is left out of the text, and the verb follows the number, as in "1
// waits" and "2 wait". A new Pellix counts as a decision. With nothing to count, null answers give
// "Everything is up to date".
TEST(WordsSummary, Counting) {
  // Builds a list whose rows hold a single field, since the state is what is being counted. The
  // field name is a parameter because applets and map packs keep it in "state" but rig files in
  // "rig_status".
  auto rows = [](std::initializer_list<const char*> states, const char* field) {
    Value list = Value::array();
    for (const char* s : states) list.push_back({{field, s}});
    return list;
  };
  struct Row {
    Value view, rigs, rel;
    bool checking;
    const char* text;
    const char* tone;
  } table[] = {
      {Value(), Value(), Value(), true, "Checking for updates...", "normal"},
      {Value(), Value(), Value(), false, "Everything is up to date", "ok"},
      {{{"applets", rows({"current", "available"}, "state")}},
       Value(),
       Value(),
       false,
       "1 update available",
       "warn"},
      {{{"applets", rows({"available", "failed", "edited"}, "state")},
        {"map_packs", rows({"available", "edited"}, "state")}},
       {{"rigs",
         rows({"available", "failed", "waiting_in_use", "own_copy", "current"}, "rig_status")}},
       {{"update_available", true}},
       false,
       "5 updates available, 4 wait for your choice",
       "warn"},
      {Value(), Value(), {{"update_available", true}}, false, "1 waits for your choice", "warn"},
      {Value(),
       {{"rigs", rows({"own_copy", "waiting_in_use"}, "rig_status")}},
       Value(),
       false,
       "2 wait for your choice",
       "warn"},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.text);
    // The checking flag is passed separately from the answers; when it is true the text speaks of
    // the check, even though the answers are still null.
    Summary s = summary(r.view, r.rigs, r.rel, r.checking);
    EXPECT_EQ(s.text, r.text);
    EXPECT_EQ(tone_name(s.tone), r.tone);
  }
}

// A row is taken when it is available or failed and not held. Held must be a real true: row "e"
// has the text "yes" and is still taken. That leaves a, b and e from the local rows.
TEST(WordsPlainUpdates, UpdateAllTakesWhatNeedsNoChoiceAndLeavesRowsGoneBackFrom) {
  Value local[] = {
      {{"id", "a"}, {"state", "available"}},
      {{"id", "b"}, {"state", "failed"}},
      {{"id", "c"}, {"state", "available"}, {"held", true}},  // went back from it
      {{"id", "d"}, {"state", "failed"}, {"held", true}},
      {{"id", "e"}, {"state", "available"}, {"held", "yes"}},  // not a flag
      {{"id", "f"}, {"state", "edited"}},                      // asks first
      {{"id", "g"}, {"state", "current"}},
  };
  // Of these, a.ini and b.ini are taken. d.ini is available too, but it belongs to the radio in
  // use, so it is left out like the held c.ini.
  Value rig_list{{"rigs",
                  {{{"rig_file", "a.ini"}, {"rig_status", "available"}},
                   {{"rig_file", "b.ini"}, {"rig_status", "failed"}},
                   {{"rig_file", "c.ini"}, {"rig_status", "available"}, {"rig_held", true}},
                   {{"rig_file", "d.ini"}, {"rig_status", "available"}, {"rig_in_use", true}},
                   {{"rig_file", "e.ini"}, {"rig_status", "waiting_in_use"}},
                   {{"rig_file", "f.ini"}, {"rig_status", "own_copy"}}}}};
  // Map packs after applets, rig files last.
  Value view{{"map_packs", Value::array()}, {"applets", Value::array()}};
  for (const char* list : {"applets", "map_packs"})
    for (Value row : local) {
      // row is a copy, so the prefix does not stay in local. With a reference the second pass
      // would produce "map_packs:applets:a".
      row["id"] = std::string(list) + ":" + pellix::text(row, "id");
      view[list].push_back(row);
    }
  L got;
  // p.rig tells which kind of row this is and so which key names it; "rig " in front keeps the two
  // kinds distinct in the result.
  for (const Plain& p : plain_updates(view, rig_list))
    got.push_back(p.rig ? "rig " + pellix::text(p.row, "rig_file") : pellix::text(p.row, "id"));
  EXPECT_EQ(got, (L{"applets:a", "applets:b", "applets:e", "map_packs:a", "map_packs:b",
                    "map_packs:e", "rig a.ini", "rig b.ini"}));
  // A null view and a text where the list of rigs should be give an empty result, not an error.
  EXPECT_TRUE(plain_updates(Value(), Value{{"rigs", "junk"}}).empty());
}

// The line names the earlier of two next checks, one from the applets list and one from the rig
// list, and counts a time only if it lies after the clock. Without such a time the bracket is
// dropped and head and tail join directly.
TEST(WordsAutoLine, NextCheck) {
  const std::string head =
      "Applets and rig files that come with Pellix update by themselves when the station checks "
      "on its own";
  const std::string tail = ". Map packs and Pellix itself wait for you.";
  // Fills in just the path that is read, lists, then applets, then next_auto.
  auto view = [](double next) { return Value{{"lists", {{"applets", {{"next_auto", next}}}}}}; };
  EXPECT_EQ(auto_line(Value(), Value(), NOW), head + tail);
  EXPECT_EQ(auto_line(view(NOW + 60), Value(), NOW),
            head + " (next at " + at_words(NOW + 60, NOW) + ")" + tail);
  // This check and the next one swap which side is earlier, so taking always the first or always
  // the second argument would fail one of them.
  EXPECT_EQ(auto_line(view(NOW + 600), Value{{"next_auto_unix", NOW + 60}}, NOW),
            head + " (next at " + at_words(NOW + 60, NOW) + ")" + tail);
  EXPECT_EQ(auto_line(view(NOW + 60), Value{{"next_auto_unix", NOW + 600}}, NOW),
            head + " (next at " + at_words(NOW + 60, NOW) + ")" + tail);
  // The applets time has passed. A plain minimum would choose it because it is smaller; dropping
  // past times first leaves NOW + 600.
  EXPECT_EQ(auto_line(view(NOW - 60), Value{{"next_auto_unix", NOW + 600}}, NOW),
            head + " (next at " + at_words(NOW + 600, NOW) + ")" + tail);
  // Exactly NOW is no longer ahead, so neither time counts.
  EXPECT_EQ(auto_line(view(NOW), Value{{"next_auto_unix", NOW - 1}}, NOW), head + tail);
}

// Events from both sources are merged by time, newest first, and the local input is out of order
// on purpose to show that sorting takes place. An entry that is not an object is skipped.
TEST(WordsHistory, MergedNewestFirst) {
  Value local = Value::parse(R"([
    {"what": "failed", "title": "Chat", "text": "disk full", "time": 100},
    {"what": "updated", "title": "Chat", "time": 400},
    {"what": "updated_automatically", "title": "Maps", "time": 300},
    {"what": "installed", "title": "Logbook", "time": 50},
    {"what": "back_to_shipped", "title": "Chat", "time": 40},
    {"what": "renamed", "title": "Chat", "time": 30},
    "stray"
  ])");
  // A rig event is named by hist_name, or by hist_file when the name is missing or empty. An
  // unlisted kind is dropped here: "exploded" at 500 would otherwise come first. The local side
  // differs and shows "renamed" as it is. For "own_moved" a note replaces the words "your copy was
  // set aside".
  Value rig = Value::parse(R"([
    {"hist_what": "installed", "hist_name": "IC-7300", "hist_version": 4, "hist_unix": 350},
    {"hist_what": "waiting", "hist_file": "ft991.ini", "hist_version": 2, "hist_unix": 200},
    {"hist_what": "stepped_aside", "hist_name": "", "hist_file": "x.ini", "hist_version": 3,
     "hist_unix": 20},
    {"hist_what": "kept_own", "hist_name": "K3", "hist_unix": 15},
    {"hist_what": "own_moved", "hist_name": "K3", "hist_version": 5, "hist_unix": 10},
    {"hist_what": "own_moved", "hist_name": "K4", "hist_version": 5, "hist_note": "moved to k4-custom.ini", "hist_unix": 9},
    {"hist_what": "failed", "hist_name": "K3", "hist_unix": 8},
    {"hist_what": "exploded", "hist_name": "K3", "hist_unix": 500}
  ])");
  std::vector<std::string> got;
  // The time goes in front without decimals, so the comparison also proves the order and that the
  // time was carried over from the event.
  for (const HistoryLine& l : history(local, rig))
    got.push_back(pellix::util::format("%.0f ", l.time) +
                  (l.tone == Tone::normal ? "" : std::string(tone_name(l.tone)) + "|") + l.text);
  EXPECT_EQ(got,
            (L{
                "400 Chat: updated (you pressed Update)",
                "350 IC-7300: rig file updated to version 4 from " + S,
                "300 Maps: updated by itself",
                "200 ft991.ini: version 2 downloaded; it waits until the radio is opened again",
                "100 alert|Chat: update failed: disk full",
                "50 Logbook: updated",
                "40 Chat: back to the copy that came with Pellix (this Pellix has the same "
                "version or newer)",
                "30 Chat: renamed",
                "20 x.ini: back to the rig file that came with Pellix (version 3)",
                "15 K3: you kept your own rig file",
                "10 K3: now version 5; your copy was set aside",
                "9 K4: now version 5; moved to k4-custom.ini",
                "8 alert|K3: update failed: no reason given",
            }));
  // Inputs that are not lists at all, a null and a text, count as no history.
  EXPECT_TRUE(history(Value(), Value("none")).empty());
}

// Malformed values must neither crash a word function nor leave garbage in its text. The generator
// is given the field names and status words used in the tables above, so that its records can
// reach the same branches instead of being ignored as unknown.
TEST(WordsRobust, MalformedAnswers) {
  pellix::test::Malformed gen(
      4242,
      {"update_available",
       "newest_version",
       "up_to_date",
       "last_check_utc",
       "last_check_ok",
       "last_check_error",
       "update_message",
       "state",
       "have",
       "have_from",
       "author",
       "available",
       "bytes",
       "automatic",
       "note",
       "error",
       "fetched",
       "next_auto",
       "rig_status",
       "rig_in_use",
       "rig_have_version",
       "rig_from",
       "rig_new_version",
       "rig_download",
       "rig_updated_version",
       "rig_updated_unix",
       "rig_shipped_version",
       "rig_file",
       "rig_change",
       "rig_error",
       "manifest_state",
       "manifest_error",
       "manifest_unix",
       "rigs_listed",
       "rigs_current",
       "next_auto_unix",
       "release_catalog",
       "applets",
       "map_packs",
       "rigs",
       "lists",
       "history",
       "what",
       "title",
       "text",
       "time",
       "hist_what",
       "hist_name",
       "hist_file",
       "hist_version",
       "hist_note",
       "hist_unix"},
      {"current",        "available",   "failed",        "edited",     "own",
       "needs_newer",    "downloading", "fetching",      "off",        "updated",
       "waiting_in_use", "step_aside",  "own_copy",      "own_kept",   "unknown",
       "installed",      "waiting",     "stepped_aside", "kept_own",   "own_moved",
       "Pellix",         "station",     "update",        "ic7300.ini", ".ini"});
  // Streams the offending text, because the input is generated and the failure could not be
  // understood from the call alone.
  auto clean = [](const std::string& s) { EXPECT_FALSE(pellix::test::shows_garbage(s)) << s; };
  auto clean_lines = [&](const std::vector<Line>& lines) {
    for (const Line& l : lines) clean(l.text);
  };
  // The clock can be unusable as well. Converting NaN or 1e300 to an integer is undefined in C++,
  // so the time functions must check the range before they convert.
  const double nows[] = {NOW, 0, -1, 1e300, std::nan("")};
  for (int i = 0; i < 1000; ++i) {
    // Mixes records with values of other shapes, so the functions also meet an answer that is no
    // object at all.
    Value a = gen.pick(6) == 0 ? gen.any() : gen.record();
    Value b = gen.pick(6) == 0 ? gen.any() : gen.record();
    // pick must return less than its argument for this index to stay inside the array.
    double now = nows[gen.pick(std::size(nows))];

    // The same value goes to functions that expect different answers. This works because the field
    // names are mixed in one pool, and it also tries fields meant for one function on another.
    Release rel = release(a, now);
    clean(rel.words);
    clean_lines(rel.lines);
    LocalRow lr = local_row(a);
    clean(lr.words);
    clean_lines(lr.lines);
    RigRow rr = rig_row(a, now);
    clean(rr.words);
    clean_lines(rr.lines);
    clean(list_line("applets", a, now));
    // Chains the two calls as the view would, so list_state has to find its way through a
    // malformed view before list_line words the result.
    clean(list_line("map packs", list_state(a, "map_packs"), now));
    clean(rig_list_line(a, now));
    clean(summary(a, b, gen.any(), gen.pick(2)).text);
    clean(auto_line(a, b, now));
    for (const HistoryLine& h : history(pellix::field(a, "history"), gen.list())) {
      clean(h.text);
      // Feeds the event's own time back in, which pairs times taken from malformed input with the
      // unusable clocks.
      clean(ago_words(h.time, now));
    }
  }
}

// A kept previous version adds a button and a muted line explaining it. Local versions are texts
// such as "1.1" and the label uses them directly; rig versions are numbers and get the word
// "version" in front.
TEST(WordsGoBack, TheVersionAnUpdateReplacedHasItsButtonUntilItsRowIsBusy) {
  Value row{{"state", "current"}, {"have", "1.2"}, {"author", "Pellix"}, {"previous", "1.1"}};
  LocalRow r = local_row(row);
  EXPECT_EQ(r.back, "Go back to 1.1");
  EXPECT_EQ(texts(r.lines), (L{"Installed: 1.2 (from Pellix)",
                               "muted|1.1, the version before the update, is kept: Go back to "
                               "1.1 puts it back."}));
  // The previous version is still in the row, but going back must not be offered while a download
  // is running.
  row["state"] = "downloading";
  EXPECT_FALSE(local_row(row).back);

  Value rig{{"rig_status", "updated"},
            {"rig_have_version", 7},
            {"rig_previous_version", 6},
            {"rig_from", "update"}};
  RigRow rr = rig_row(rig, NOW);
  // "updated" brings no button of its own, so going back is the only one here.
  EXPECT_EQ(rr.buttons, (std::vector<RigButton>{{"Go back to version 6", RigAction::go_back}}));
  EXPECT_EQ(texts(rr.lines).back(),
            "muted|version 6, the one before the update, is kept: Go back puts it back.");
  // For the radio in use the status adds "Use it now", and going back comes after it as the last
  // button. The sentence also warns that the radio is opened again.
  rig["rig_in_use"] = true;
  rig["rig_status"] = "waiting_in_use";
  rr = rig_row(rig, NOW);
  EXPECT_EQ(rr.buttons.back(), (RigButton{"Go back to version 6", RigAction::go_back}));
  EXPECT_EQ(texts(rr.lines).back(),
            "muted|version 6, the one before the update, is kept: Go back puts it back and opens "
            "the radio again with it.");
  // A running download removes the whole set, including "Go back", not just the button that
  // started it.
  rig["rig_download"] = "fetching";
  EXPECT_TRUE(rig_row(rig, NOW).buttons.empty());

  // Gone back: the newer one waits for a press, not for the scheduled check.
  Value held{{"rig_status", "available"},
             {"rig_have_version", 6},
             {"rig_new_version", 7},
             {"rig_held", true}};
  // Being held does not take Install away; it replaces the promise that the update goes in by
  // itself. There is no previous version in this row, so no button for going back.
  rr = rig_row(held, NOW);
  EXPECT_EQ(rr.buttons, (std::vector<RigButton>{{"Install", RigAction::install}}));
  EXPECT_EQ(texts(rr.lines).back(),
            "muted|You went back from version 7; it waits until you press Install.");
  // The sentence has to name the button the user sees, and for the radio in use that is "Use it
  // now", not "Install".
  held["rig_in_use"] = true;
  EXPECT_EQ(texts(rig_row(held, NOW).lines).back(),
            "muted|You went back from version 7; it waits until you press Use it now.");

  // For "went_back" the local event's text holds a version, 2.3, whereas for "failed" it holds the
  // reason. The rig event has its version in hist_version instead.
  std::vector<std::string> got;
  for (const HistoryLine& l : history(
           Value::parse(R"([{"what": "went_back", "title": "Chat", "text": "2.3", "time": 9}])"),
           Value::parse(R"([{"hist_what": "went_back", "hist_name": "IC-7300",
                                 "hist_version": 3, "hist_unix": 8}])")))
    got.push_back(l.text);
  EXPECT_EQ(got, (L{"Chat: back to 2.3, the version before the update",
                    "IC-7300: back to version 3, the one before the update"}));
}
