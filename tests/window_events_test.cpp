// The events the host sends to pages: the close request and resize of a
// window whose page listens for them, every menu and tray item's event, and
// the names of all of them against the one table that the pages read too.
#include <set>

#include <gtest/gtest.h>

#include "config/event_names.hpp"
#include "host_test_app.hpp"
#include "src/framework/bridge.hpp"
#include "src/host/menu/app_menu.hpp"
#include "src/host/tray/tray.hpp"

namespace tarnel {
namespace {

using framework::Json;
using testing::AppHarness;
using testing::HostTest;
using testing::host_app;

const std::string kCloseRequested(config::events::kWindowCloseRequested);
const std::string kResized(config::events::kWindowResized);

Json listen(AppHarness& h, const std::string& label, const std::string& event, bool on = true) {
  return h.call(label, on ? "plugin:event|listen" : "plugin:event|unlisten", {{"event", event}});
}

TEST_F(HostTest, AWindowWhosePageHearsItsCloseRequestClosesWhenThePageSaysSo) {
  settings(R"({"showMenuBarIcon": true})");  // main hides on close
  AppHarness h = host_app();
  h.open("main");
  h.open("workspace-a");
  h.open("workspace-b");
  ASSERT_EQ(listen(h, "workspace-a", kCloseRequested), (Json{{"ok", true}, {"value", nullptr}}));
  listen(h, "main", kCloseRequested);

  // By the window manager and by the page's own close: the page hears it, the window stays.
  h.fake->user_close("workspace-a");
  h.call("workspace-a", "plugin:window|close");
  ASSERT_NE(h.fake->window("workspace-a"), nullptr);
  EXPECT_EQ(events(h.fake->window("workspace-a")), (std::vector<std::string>{kCloseRequested, kCloseRequested}));
  EXPECT_TRUE(events(h.fake->window("workspace-b")).empty());
  EXPECT_EQ(h.call("workspace-a", "plugin:window|destroy"), (Json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(h.fake->window("workspace-a"), nullptr);

  // A page that does not listen closes at once.
  h.fake->user_close("workspace-b");
  EXPECT_EQ(h.fake->window("workspace-b"), nullptr);

  // While the background presence holds, main hides and its page hears nothing.
  h.fake->user_close("main");
  ASSERT_NE(h.fake->window("main"), nullptr);
  EXPECT_FALSE(h.fake->window("main")->state.visible);
  EXPECT_TRUE(events(h.fake->window("main")).empty());
}

TEST_F(HostTest, ACloseRequestIsNotHeldForAPageThatStoppedListeningOrWasReplaced) {
  AppHarness h = host_app();
  for (const char* label : {"workspace-a", "workspace-b"}) {
    h.open(label);
    listen(h, label, kCloseRequested);
  }
  listen(h, "workspace-a", kCloseRequested, false);
  h.fake->host()->page_loading("workspace-b");  // a reload: the new page has not said yet
  h.fake->user_close("workspace-a");
  h.fake->user_close("workspace-b");
  EXPECT_EQ(h.fake->window("workspace-a"), nullptr);
  EXPECT_EQ(h.fake->window("workspace-b"), nullptr);

  h.open("workspace-c");
  EXPECT_EQ(listen(h, "workspace-c", "not an event name!"),
            (Json{{"ok", false}, {"error", std::string(framework::kInvalidEventName)}}));
}

TEST_F(HostTest, AResizeReachesOnlyThePageThatListensInPhysicalPixels) {
  AppHarness h = host_app();
  h.open("main");
  h.open("workspace-a");
  listen(h, "main", kResized);
  h.fake->set_geometry("main", 0, 0, 900, 2.0);
  h.fake->user_resize("main", 900, 500);
  h.fake->user_resize("workspace-a", 700, 400);
  ASSERT_EQ(h.fake->window("main")->events.size(), 1u);
  EXPECT_EQ(Json::parse(h.fake->window("main")->events[0]),
            (Json{{"event", kResized}, {"payload", {{"width", 1800}, {"height", 1000}}}}));
  EXPECT_TRUE(h.fake->window("workspace-a")->events.empty());
}

TEST_F(HostTest, TheAppGroupAnswersTheConfigurationsNameVersionAndIdentifier) {
  AppHarness h = host_app();
  h.open("main");
  const auto& configuration = testing::shared_context()->configuration;
  EXPECT_EQ(h.call("main", "plugin:app|name"), (Json{{"ok", true}, {"value", configuration.product_name}}));
  EXPECT_EQ(h.call("main", "plugin:app|version"), (Json{{"ok", true}, {"value", configuration.version}}));
  EXPECT_EQ(h.call("main", "plugin:app|identifier"), (Json{{"ok", true}, {"value", "app.dunmark.tarnel"}}));
  EXPECT_EQ(configuration.product_name, "Tarnel");
}

// Every text item of the menu bar and the tray, a close request and a resize:
// what reaches the pages is exactly what config/events.json says the host sends.
TEST_F(HostTest, TheHostSendsEveryEventTheTableGivesItAndNoOther) {
  AppHarness h = host_app();
  h.open("main");
  h.open("workspace-a");
  listen(h, "workspace-a", kCloseRequested);
  listen(h, "workspace-a", kResized);
  ASSERT_FALSE(menu::install_app_menu(*h.app).has_value());
  menu::install_menu_event_listener();
  ASSERT_FALSE(tray::ensure_tray(*h.app).has_value());

  std::vector<std::string> ids;
  std::function<void(const std::vector<platform::MenuEntry>&)> collect = [&](const auto& entries) {
    for (const auto& entry : entries) {
      if (entry.kind == platform::MenuEntry::Kind::text) ids.push_back(entry.id);
      collect(entry.entries);
    }
  };
  collect(h.fake->app_menu());
  for (const auto& id : ids) h.fake->choose_menu_item(id);
  ids.clear();
  collect(h.fake->trays().at(tray::kTrayId).options.menu);
  for (const auto& id : ids) h.fake->choose_tray_item(tray::kTrayId, id);
  h.fake->user_resize("workspace-a", 640, 480);
  h.fake->user_close("workspace-a");
  h.fake->run_pending();

  std::set<std::string> sent;
  for (const char* label : {"main", "workspace-a"}) {
    for (const auto& name : events(h.fake->window(label))) sent.insert(name);
  }
  Json table = Json::parse(testing::read_file(std::filesystem::path(TARNEL_SOURCE_DIR) / "config/events.json"));
  std::set<std::string> expected;
  for (const auto& [key, entry] : table.at("events").items()) {
    if (entry.at("from") == "host") expected.insert(entry.at("name").get<std::string>());
  }
  EXPECT_EQ(sent, expected);
}

}  // namespace
}  // namespace tarnel
