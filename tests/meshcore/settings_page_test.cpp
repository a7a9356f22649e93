// The settings file on the Actions page: the export, the preview of an import, and the
// changes sent one by one, stopping at the first the radio refuses.
#include <gtest/gtest.h>

#include "fixture.h"
#include "settings_file.h"

namespace pellix::meshcore::testing {
namespace {

// The key of slot 0 is spelled out because "Public" is not a #name: the other channels get theirs
// from hashtag_key, this one cannot.
const std::string kPublic = "8b3387e9c5cdea6ac9e5edbaa115cd72";
// The export is expected to write under this name and put_edited puts its file under the same one,
// so the toasts and the dropdown can be checked against it.
const std::string kFile = "meshcore-settings.json";

// What the fake link answers for the channel keys. put_edited builds its file from the same value,
// so a channel the edit leaves alone compares as unchanged. Slot 2 is left out on purpose as a gap
// in the numbering.
Value channel_keys() {
  return Value{{"channels",
                {{{"slot", 0}, {"name", "Public"}, {"key", kPublic}},
                 {{"slot", 1}, {"name", "#hamradio"}, {"key", hashtag_key("#hamradio")}},
                 {{"slot", 3}, {"name", "#pellixdata"}, {"key", hashtag_key("#pellixdata")}}}}};
}

struct Page : Fixture {
  Page() : Fixture(board_status(), kActions) {
    // The answer is set before any test can press Export. A test that needs the request to fail
    // overrides it later with link.fail.
    link.answer("get_meshcore_channel_keys", channel_keys());
    settle();
  }
  // The file as the board would export it, with some values changed.
  void put_edited(const std::function<void(Value&)>& edit) {
    // Starting from the real writer keeps each test to the values it changes: what the edit does
    // not touch matches the radio and gives no change in the preview.
    Value doc = *pellix::parse(write_settings(settings_from_board(board_status(), channel_keys())));
    edit(doc);
    runtime.files().put(kFile, pellix::dump(doc, 2));
    link.advance(4);  // the folder is looked at again
    frame();
  }
  // Previews whichever file the dropdown has picked, so the file must be put or picked first. It
  // does not check that the dialog opened, since for a refused file it must not.
  void open_preview() {
    ui.press("Preview the import");
    frame();
    frame();
  }
  const pellix::testing::Widget* row(const std::string& value) { return ui.with_text(value); }
};

// One change for each of three commands, so the order of sending can be seen. The new frequency
// also brings up the mesh warning, and the new channel has no key because a #name channel derives
// it.
void edit_three(Value& doc) {
  doc["identity"]["name"] = "N0CALL portable";
  doc["radio"]["freq_mhz"] = 869.618;
  doc["channels"].push_back(Value{{"slot", 4}, {"name", "#emcomm"}});
}

TEST(SettingsFilePage, ExportWritesAPrivateFileWithTheKeys) {
  Page fx;
  const auto* warning = fx.ui.with_text(
      "The file holds the channel keys: anyone who has it can read those channels. Pellix writes "
      "it readable by you alone; keep it to yourself.");
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->tone, "warn");
  EXPECT_TRUE(fx.ui.shows("There are no files here yet: export the settings first."));

  fx.ui.press("Export settings");
  fx.frame();
  fx.frame();
  ASSERT_TRUE(fx.runtime.files().is_private(kFile));
  Value doc = *pellix::parse(*fx.runtime.files().text(kFile));
  EXPECT_EQ(pellix::text(doc, "format"), "pellix-meshcore-settings");
  EXPECT_EQ(pellix::text(doc["channels"][0], "key"), kPublic);
  EXPECT_EQ(pellix::text(doc["identity"], "name"), "N0CALL mesh");
  EXPECT_TRUE(fx.toasted("The settings are in meshcore-settings.json.", "ok"));
  EXPECT_EQ(fx.ui.at("dropdown", "settings file").text, kFile);

  // Over a file already there only after a question; without the keys nothing is written.
  fx.link.fail("get_meshcore_channel_keys", "the station is busy");
  // The second export meets the file written by the first, so it has to ask. The failing key
  // request only matters once Replace is pressed.
  fx.ui.press("Export settings");
  fx.frame();
  ASSERT_TRUE(fx.app.core().confirm());
  EXPECT_EQ(fx.app.core().confirm()->title, "Replace the file?");
  fx.ui.press("Replace");
  fx.frame();
  fx.frame();
  // Still 1, from the first export: the keys are read before anything is written, so a failed read
  // leaves the old file as it was even after the user agreed to replace it.
  EXPECT_EQ(fx.runtime.files().writes(), 1);
  EXPECT_TRUE(fx.ui.shows("Could not read the channel keys from the station: the station is busy"));
}

TEST(SettingsFilePage, ThePreviewShowsEachChangeAndSendsNothing) {
  Page fx;
  fx.put_edited(edit_three);
  fx.open_preview();
  const auto& modal = fx.ui.at("modal", "Import settings?");
  EXPECT_TRUE(modal.open);
  EXPECT_TRUE(fx.ui.shows("Node name"));
  ASSERT_NE(fx.row("\"N0CALL mesh\"  →  \"N0CALL portable\""), nullptr);
  ASSERT_NE(fx.row("910.525 MHz  →  869.618 MHz"), nullptr);
  ASSERT_NE(fx.row("empty  →  \"#emcomm\""), nullptr);
  const auto& cut = fx.ui.at("notice", Target::nth("notice", 0));
  EXPECT_EQ(cut.title, "This radio will leave its mesh");
  EXPECT_EQ(cut.tone, "warn");
  EXPECT_NE(cut.text.find("the other nodes on the mesh stay on the old settings"),
            std::string::npos);
  // The unedited file has 13 values equal to the radio's. The edit changes the name and the
  // frequency, which leaves 11; the channel in slot 4 is new and was never among the 13.
  EXPECT_TRUE(
      fx.ui.shows("11 of the file's settings and channels are already the same on the radio."));
  for (const char* cmd : {"set_meshcore_name", "set_meshcore_radio", "set_meshcore_channel"})
    EXPECT_EQ(fx.link.count(cmd), 0) << cmd;

  fx.ui.press("Cancel");
  fx.frame();
  fx.frame();
  EXPECT_FALSE(fx.ui.has("Import settings?"));
  // The name is the first change an import sends, so a run started by mistake would show up here.
  EXPECT_EQ(fx.link.count("set_meshcore_name"), 0);
}

TEST(SettingsFilePage, ApplyAllSendsEachChangeAfterTheRadioTookTheLast) {
  Page fx;
  fx.put_edited(edit_three);
  fx.open_preview();
  // The second argument is the id that radio_says uses later to answer that action. All three are
  // set before Apply all, numbered in the order the changes are expected to go out: name, channel,
  // radio.
  fx.answer_action("set_meshcore_name", 1);
  fx.answer_action("set_meshcore_channel", 2);
  fx.answer_action("set_meshcore_radio", 3);
  fx.ui.press("Apply all");
  fx.frame();
  fx.frame();
  EXPECT_EQ(fx.link.last_params("set_meshcore_name"), (Value{{"name", "N0CALL portable"}}));
  EXPECT_EQ(fx.link.count("set_meshcore_channel"), 0);  // waits for the radio's answer
  EXPECT_TRUE(fx.ui.shows("sent, waiting for the radio..."));
  // Only this answer lets the next change go. The radio settings come last, after the changes that
  // do not affect the link to the mesh.
  fx.radio_says(1, true);
  fx.frame();
  EXPECT_EQ(fx.link.last_params("set_meshcore_channel"),
            (Value{{"slot", 4}, {"name", "#emcomm"}}));  // a #name channel: no key sent
  fx.radio_says(2, true);
  fx.frame();
  // Only the frequency differs, but the command carries all four radio values, the other three as
  // they stand. Transmit power is not among them; it has a command of its own.
  EXPECT_EQ(fx.link.last_params("set_meshcore_radio"),
            (Value{{"freq_mhz", 869.618}, {"bw_khz", 62.5}, {"sf", 7}, {"cr", 5}}));
  fx.radio_says(3, true);
  fx.frame();
  fx.frame();
  const auto* done = fx.ui.with_text("All 3 changes were applied.");
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->tone, "ok");
  EXPECT_TRUE(
      fx.toasted("Settings from meshcore-settings.json: all 3 changes were applied.", "ok"));
  // Each went through the action log like a change made on its own page.
  EXPECT_EQ(fx.app.core().log().entries().size(), 3u);
  // The radio settings were sent last and stand at index 0, so the log is newest first.
  EXPECT_EQ(fx.app.core().log().entries()[0]->label, "Radio settings");
}

TEST(SettingsFilePage, AFailureStopsAndSaysWhatWasAppliedAndWhatNot) {
  Page fx;
  fx.put_edited(edit_three);
  fx.open_preview();
  fx.answer_action("set_meshcore_name", 1);
  fx.answer_action("set_meshcore_channel", 2);
  fx.ui.press("Apply all");
  fx.frame();
  fx.radio_says(1, true);
  fx.frame();
  // The second of three changes is refused, which gives one row of each kind: applied, failed and
  // not sent.
  fx.radio_says(2, false, "the radio's channel table is busy");
  fx.frame();
  fx.frame();
  EXPECT_EQ(fx.row("failed: the radio's channel table is busy")->tone, "error");
  EXPECT_EQ(fx.row("not sent")->tone, "muted");
  // The refused channel is listed as not applied together with the radio settings that were never
  // tried.
  const auto* stop = fx.ui.with_text(
      "Stopped at the first change that did not go through. Applied: Node name. Not applied: "
      "Channel in slot 4; Radio settings.");
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->tone, "error");
  // Well past the 15 seconds an action waits for its answer, to show that no timer starts the
  // remaining change.
  fx.link.advance(30);
  fx.frame();
  EXPECT_EQ(fx.link.count("set_meshcore_radio"), 0);

  // A late answer of the radio stops it too, and the late "done" sends nothing more.
  fx.answer_action("set_meshcore_name", 5);
  fx.open_preview();
  fx.ui.press("Apply all");
  fx.frame();
  // One second more than the 15 the page waits, so the name change, still unanswered, counts as
  // failed.
  fx.link.advance(16);
  fx.frame();
  fx.frame();
  EXPECT_TRUE(fx.ui.shows("no answer from the radio after 15 seconds"));
  fx.radio_says(5, true);
  fx.frame();
  // The 1 is the channel command of the first run. The late success for id 5 must not wake the
  // stopped run and add a second.
  EXPECT_EQ(fx.link.count("set_meshcore_channel"), 1);
}

TEST(SettingsFilePage, AFileThatIsNotOneOrHoldsWrongValues) {
  Page fx;
  fx.runtime.files().put("notes.txt", "hello");
  fx.link.advance(4);
  fx.frame();
  fx.ui.pick(Target("settings file"), "notes.txt");
  fx.frame();
  fx.open_preview();
  EXPECT_FALSE(fx.ui.has("Import settings?"));
  EXPECT_EQ(
      fx.row("notes.txt: This is not a MeshCore settings file: it is not a JSON record.")->tone,
      "warn");

  // Spreading factor 13 is one above the limit of 12, and slot 9 is beyond the last slot, 7.
  // Replacing the whole channel list leaves that refused entry as the only one, so no channel is
  // left to send.
  fx.put_edited([](Value& doc) {
    doc["radio"]["sf"] = 13;
    doc["radio"]["tx_power_dbm"] = 20;
    doc["identity"]["name"] = "Portable";
    doc["channels"] = Value::array({Value{{"slot", 9}, {"name", "#far"}}});
  });
  // notes.txt is still in the folder and still picked, so the settings file has to be chosen by
  // hand here.
  fx.ui.pick(Target("settings file"), kFile);
  fx.frame();
  fx.open_preview();
  ASSERT_TRUE(fx.ui.has("Import settings?"));
  EXPECT_TRUE(fx.ui.shows("Left out: what the radio cannot take"));
  EXPECT_EQ(fx.row("Spreading factor: Spreading factor is a whole number from 5 to 12.")->tone,
            "warn");
  EXPECT_TRUE(fx.ui.shows("Channel in slot 9: this radio has slots 0 to 7."));
  // The radio settings were left out whole: no warning about the mesh, only the name goes.
  EXPECT_FALSE(fx.ui.shows("This radio will leave its mesh"));
  EXPECT_FALSE(fx.ui.has("Frequency"));
  fx.answer_action("set_meshcore_name", 1);
  fx.ui.press("Apply all");
  fx.frame();
  fx.radio_says(1, true);
  fx.frame();
  fx.frame();
  EXPECT_TRUE(fx.ui.shows("The change was applied."));
  EXPECT_EQ(fx.link.count("set_meshcore_radio"), 0);
  EXPECT_EQ(fx.link.count("set_meshcore_channel"), 0);
}

}  // namespace
}  // namespace pellix::meshcore::testing
