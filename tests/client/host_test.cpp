/*
 * Drives AppletHost through loading, failing, reloading and background running, with real plugin
 * libraries but stubs for the link and the Ui. Each test copies built plugins into a folder of its
 * own, makes hosts on the fixture's services and reads what the applets did from their badge, log
 * and error texts. The links share one map of handlers, so an event fired into it reaches each
 * applet still subscribed. Hosts are locals of a test body, so they are gone before the map and
 * the folder are.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "../support/program_services.h"
#include "host/applet_host.h"
#include "null_ui.h"
#include "stub_link.h"

namespace pellix::client {
namespace {

namespace fs = std::filesystem;

// One folder for each way the test applet is built, with a counter.so in it.
const fs::path kPlugins = TEST_APPLETS;

// A program's worth of services around applets loaded from a folder of this test.
class HostTest : public ::testing::Test, protected test::ProgramServices {
 protected:
  void SetUp() override {
    dir = test::case_dir("pellix-host");
    fs::create_directories(dir / "applets");
    wire(dir);
    // The applet's name, its permission check and the press mark are ignored. The link gets a
    // plain pointer to the fixture's map, which therefore has to outlive it.
    services.make_link = [this](const std::string&, std::function<bool(std::string_view)>,
                                const PressMark*) {
      auto link = std::make_unique<testing::StubLink>();
      link->handlers = &handlers;
      return link;
    };
  }
  void TearDown() override { fs::remove_all(dir); }

  // Puts a built test plugin in place as applets/NAME/NAME.so.
  AppletFolder install(const std::string& variant, const std::string& name = "counter") {
    fs::path folder = dir / "applets" / name;
    fs::create_directories(folder);
    fs::path lib = folder / (name + ".so");
    // Every variant is built as counter.so, so the copy is what gives the library its applet's
    // name.
    fs::copy_file(kPlugins / variant / "counter.so", lib, fs::copy_options::overwrite_existing);
    return {name, lib};
  }

  fs::path dir;
  std::multimap<std::string, std::shared_ptr<EventFn>> handlers;
  testing::NullUi ui;
};

TEST_F(HostTest, BrokenPluginsAreReportedAndTheRestRuns) {
  struct Case {
    const char* variant;
    const char* says;
  } cases[] = {
      {"no_entry", "no entry point"},
      {"bad_abi", "ABI"},
      {"unresolved", "does not load"},
  };
  // Started before the faulty ones, so that their failures happen beside an applet that is already
  // loaded.
  AppletHost good(install("good", "good"), services, ui);
  ASSERT_TRUE(good.start()) << good.load_error();
  for (const Case& c : cases) {
    AppletHost host(install(c.variant, c.variant), services, ui);
    EXPECT_FALSE(host.start()) << c.variant;
    EXPECT_NE(host.load_error().find(c.says), std::string::npos) << host.load_error();
    EXPECT_FALSE(host.loaded());
    host.draw(100, 100);  // calls on an applet that never loaded do nothing
    host.tick();
  }
  // Not a library at all, and a folder without one.
  fs::create_directories(dir / "applets" / "text");
  std::ofstream(dir / "applets" / "text" / "text.so") << "not an ELF file";
  AppletHost text({"text", dir / "applets" / "text" / "text.so"}, services, ui);
  EXPECT_FALSE(text.start());
  AppletHost empty({"empty", {}}, services, ui);
  EXPECT_FALSE(empty.start());
  EXPECT_NE(empty.load_error().find("empty.so"), std::string::npos);

  // One line at least for each applet that failed: three variants, the text file and the empty
  // folder.
  EXPECT_GE(client_log.lines().size(), 5u);
  good.set_open(true);
  good.draw(100, 100);
  // The count starts at 0 and each draw adds one before showing it, so a single draw gives 1.
  EXPECT_EQ(good.attention(), 1);
  EXPECT_TRUE(good.error().empty());
}

TEST_F(HostTest, ThrowingCallbacksStopOnlyThatApplet) {
  AppletHost throws(install("throws", "throws"), services, ui);
  AppletHost events(install("event_throws", "events"), services, ui);
  AppletHost good(install("good", "good"), services, ui);
  for (AppletHost* h : {&throws, &events, &good}) {
    ASSERT_TRUE(h->start()) << h->load_error();
    h->set_open(true);
  }
  throws.draw(100, 100);
  EXPECT_NE(throws.error().find("draw threw: boom in draw"), std::string::npos) << throws.error();
  // The error is there straight after the throw; that the applet is unloaded is checked after
  // reap().
  throws.reap();
  EXPECT_FALSE(throws.loaded());
  throws.draw(100, 100);  // stopped: not called again

  testing::fire(handlers, "chat", Value{{"text", "hi"}});
  EXPECT_NE(events.error().find("event went wrong"), std::string::npos) << events.error();
  events.reap();
  testing::fire(handlers, "chat", Value{{"text", "again"}});  // its handler is gone

  good.draw(100, 100);
  EXPECT_TRUE(good.error().empty());
  // The good applet heard both events. Its draw logs nothing, so the second event is still the
  // last line.
  EXPECT_EQ(good.log().lines().back().text, "chat {\"text\":\"again\"}");

  // The operator restarts it from its window.
  EXPECT_TRUE(throws.restart());
  EXPECT_TRUE(throws.error().empty());
  EXPECT_TRUE(throws.loaded());
}

TEST_F(HostTest, ReloadHandsSaveToLoad) {
  AppletFolder folder = install("good");
  AppletHost host(folder, services, ui);
  ASSERT_TRUE(host.start());
  host.set_open(true);
  // Three draws bring the count to 3, which save() hands over as {"count":3}.
  for (int i = 0; i < 3; ++i) host.draw(100, 100);
  EXPECT_EQ(host.rules_version(), "v1");
  EXPECT_FALSE(host.reload_if_changed());

  // The build writes the new code; it loads once the file has settled.
  fs::remove(folder.library);
  fs::copy_file(kPlugins / "good2" / "counter.so", folder.library);
  // The first call after the change does not load yet. Only after the clock has moved on does the
  // next call reload.
  EXPECT_FALSE(host.reload_if_changed());
  now += 1;
  EXPECT_TRUE(host.reload_if_changed());
  EXPECT_EQ(host.rules_version(), "v2");
  EXPECT_EQ(host.attention(), 3);  // load() shows the handed count
  // The client's line follows the applet's own "loaded with count 3", so it is written after
  // load() has run.
  EXPECT_EQ(host.log().lines().back().text, "[client] reloaded");
  EXPECT_TRUE(host.open());
  host.draw(100, 100);
  EXPECT_EQ(host.attention(), 4);

  // A reload into a broken file keeps the error and loads the next good one.
  fs::remove(folder.library);
  fs::copy_file(kPlugins / "no_entry" / "counter.so", folder.library);
  host.reload_if_changed();
  now += 1;
  EXPECT_FALSE(host.reload_if_changed());
  EXPECT_FALSE(host.load_error().empty());
  fs::remove(folder.library);
  fs::copy_file(kPlugins / "good" / "counter.so", folder.library);
  host.reload_if_changed();
  now += 1;
  EXPECT_TRUE(host.reload_if_changed());
  EXPECT_TRUE(host.loaded());
}

TEST_F(HostTest, ClosedAppletsRunOnlyWithBackground) {
  AppletHost host(install("good"), services, ui);
  ASSERT_TRUE(host.start());
  EXPECT_FALSE(host.running());
  testing::fire(handlers, "chat", Value{{"n", 1}});
  // A line that starts with "chat" would give 0. The last line here is still the one load() wrote.
  EXPECT_NE(host.log().lines().back().text.rfind("chat", 0), 0u);  // not delivered

  // The grant goes by the applet's name, which is the default one of install().
  permissions->set("counter", "background", true);
  host.set_open(false);
  EXPECT_TRUE(host.running());
  testing::fire(handlers, "chat", Value{{"n", 2}});
  EXPECT_EQ(host.log().lines().back().text, "chat {\"n\":2}");
}

}  // namespace
}  // namespace pellix::client
