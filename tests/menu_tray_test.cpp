/*
 * Drives the app menu and the tray icon through a fake platform and checks what follows: entries,
 * labels, window events, reloads, opened folders, lines on standard error and log records. A test
 * builds a harness, opens windows, then chooses items as a user would or calls commands as a page
 * would. Events are read only after run_pending. The tray tests walk one icon, its lock and the
 * stored showMenuBarIcon setting through several states, so the steps inside such a test depend on
 * their order.
 */
#include <gtest/gtest.h>

#include "host_test_app.hpp"
#include "src/framework/args.hpp"
#include "src/framework/log.hpp"
#include "src/host/menu/app_menu.hpp"
#include "src/host/settings/settings_store.hpp"

namespace tarnel {
namespace {

using platform::MenuEntry;
using platform::MenuRole;
using testing::AppHarness;
using testing::HostTest;
using testing::host_app;
using Kind = MenuEntry::Kind;

// One line per entry: "text id label accelerator", "role", "---".
std::vector<std::string> describe(const std::vector<MenuEntry>& entries) {
  // Indexed by the number of the role, so the order must follow MenuRole; a role added in the
  // middle there would shift the names here.
  static const char* const kRoles[] = {"About", "Quit", "Undo", "Redo", "Cut", "Copy", "Paste", "Select All",
                                       "Minimize", "Maximize", "Close Window"};
  std::vector<std::string> lines;
  for (const MenuEntry& e : entries) {
    switch (e.kind) {
      case Kind::separator: lines.push_back("---"); break;
      // The label is added only if the entry has its own: "About About Tarnel" is the role About
      // with the label "About Tarnel".
      case Kind::predefined: lines.push_back(std::string(kRoles[static_cast<int>(e.role)]) + (e.label.empty() ? "" : " " + e.label)); break;
      case Kind::text:
        // Checked here so that each list compared through this helper also proves its text items
        // enabled.
        EXPECT_TRUE(e.enabled) << e.id;
        lines.push_back(e.id + " " + e.label + (e.accelerator.empty() ? "" : " " + e.accelerator));
        break;
      // Gives the label only; a test passes the submenu's entries to a call of their own.
      case Kind::submenu: lines.push_back("submenu " + e.label); break;
    }
  }
  return lines;
}

TEST_F(HostTest, AppMenuHoldsFourSubmenusWithTheirItemsIdsAndShortcuts) {
  AppHarness h = host_app();
  std::vector<MenuEntry> bar = menu::build_app_menu(*h.app);
  EXPECT_EQ(describe(bar), (std::vector<std::string>{"submenu Tarnel", "submenu Edit", "submenu Window", "submenu Help"}));
  for (const auto& sub : bar) EXPECT_TRUE(sub.enabled);
  EXPECT_EQ(describe(bar[0].entries),
            (std::vector<std::string>{"About About Tarnel", "---", "settings Settings... CmdOrCtrl+,",
                                      "check_for_updates Check for Updates...", "reload Reload CmdOrCtrl+R", "---",
                                      "Quit"}));
  EXPECT_EQ(describe(bar[1].entries),
            (std::vector<std::string>{"Undo", "Redo", "---", "Cut", "Copy", "Paste", "Select All"}));
  EXPECT_EQ(describe(bar[2].entries), (std::vector<std::string>{"Minimize", "Maximize", "---", "Close Window"}));
  EXPECT_EQ(describe(bar[3].entries),
            (std::vector<std::string>{"report_bug Report Bug...", "view_mutation_history View Mutation History...",
                                      "---", "open_logs_directory Open Logs Directory"}));

  const auto& about = bar[0].entries[0].about;
  ASSERT_TRUE(about.has_value());
  EXPECT_EQ(about->name, "Tarnel");
  EXPECT_EQ(about->version, "1.8.0");
  // A search backwards from position 0 can match only at the front, so this tests the prefix.
  EXPECT_EQ(about->website.rfind("https://", 0), 0u);
  // 32 rows of 32 pixels with 4 bytes each make 4096.
  EXPECT_EQ(about->icon_rgba.size(), 4096u);
  EXPECT_EQ(about->icon_width, 32u);

  // Installed as is, for every window.
  ASSERT_FALSE(menu::install_app_menu(*h.app).has_value());
  // Four top-level entries, as many as build_app_menu returned above.
  EXPECT_EQ(h.fake->app_menu().size(), 4u);
}

// Two windows are open so that an event for every window can be told from an action on the focused
// one alone.
TEST_F(HostTest, MenuItemsSendTheirEventsToEveryWindowAndReloadTheFocusedOne) {
  AppHarness h = host_app();
  h.open("main");
  h.open("workspace-a");
  ASSERT_FALSE(menu::install_app_menu(*h.app).has_value());
  menu::install_menu_event_listener();

  struct Case {
    const char* id;
    const char* event;
  };
  const Case cases[] = {
      {"settings", "tray://open-settings"},
      {"report_bug", "tray://open-bug-report"},
      {"check_for_updates", "menu://check-for-updates"},
      {"view_mutation_history", "tray://open-mutation-history"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Drops the events of the case before, since the whole list is compared with exactly one
    // event.
    h.fake->window("main")->events.clear();
    h.fake->window("workspace-a")->events.clear();
    h.fake->choose_menu_item(c.id);
    h.fake->run_pending();
    EXPECT_EQ(testing::HostTest::events(h.fake->window("main")), std::vector<std::string>{c.event});
    EXPECT_EQ(testing::HostTest::events(h.fake->window("workspace-a")), std::vector<std::string>{c.event});
  }

  // The focus goes to the window that is not "main", which shows that reload follows the focus and
  // not a fixed label.
  h.fake->user_focus("workspace-a");
  h.fake->choose_menu_item("reload");
  EXPECT_EQ(h.fake->window("workspace-a")->reloads, 1);
  EXPECT_EQ(h.fake->window("main")->reloads, 0);

  // Ids of no entry do nothing and print nothing.
  for (const char* id : {"Settings", "settings ", "tray_", "tray_reload", "quit", ""}) {
    // Ids must match exactly: "Settings" and "settings " differ from a real id by case and by a
    // space, and "tray_reload" puts the tray's prefix on an id of the menu.
    h.fake->window("main")->events.clear();
    EXPECT_EQ(captured_stderr([&] { h.fake->choose_menu_item(id); }), "") << id;
    h.fake->run_pending();
    EXPECT_TRUE(h.fake->window("main")->events.empty()) << id;
  }
}

// An armed failure is used up by the next action on that window, so it is set again before each
// choice.
TEST_F(HostTest, FailedMenuActionsPrintOneLineEach) {
  AppHarness h = host_app();
  h.open("main");
  h.fake->user_focus("main");
  ASSERT_FALSE(menu::install_app_menu(*h.app).has_value());
  menu::install_menu_event_listener();

  h.fake->fail_next_action("main", "no display");
  EXPECT_EQ(captured_stderr([&] { h.fake->choose_menu_item("settings"); }), "Failed to open settings: no display\n");
  h.fake->fail_next_action("main", "no display");
  // Here the failure hits the focusing step of the reload, hence the other wording.
  EXPECT_EQ(captured_stderr([&] { h.fake->choose_menu_item("reload"); }),
            "Failed to focus window for reload: no display\n");

  // The log folder is created with its parents and opened; a file in its way fails the creation.
  EXPECT_EQ(captured_stderr([&] { h.fake->choose_menu_item("open_logs_directory"); }), "");
  EXPECT_TRUE(std::filesystem::is_directory(app_data() / "logs"));
  ASSERT_EQ(h.fake->opened_externally().size(), 1u);
  EXPECT_EQ(h.fake->opened_externally()[0], "file://" + (app_data() / "logs").string());
  // A plain file takes the place of the data folder, so "logs" cannot be created below it.
  std::filesystem::remove_all(app_data());
  testing::write_file(app_data(), "not a folder");
  std::string line = captured_stderr([&] { h.fake->choose_menu_item("open_logs_directory"); });
  // Only the front of the line and the " (os error " part are compared; the system's own text
  // between and after them is left open.
  EXPECT_EQ(line.rfind("Failed to open logs directory: Failed to create log directory: ", 0), 0u) << line;
  EXPECT_NE(line.find(" (os error "), std::string::npos) << line;
  // Still the one from before: when the folder cannot be made, nothing is opened.
  EXPECT_EQ(h.fake->opened_externally().size(), 1u);
}

// One failure each from the menu, the tray and the window code must show up twice, on standard
// error and as an ERROR record under the source of that code.
TEST_F(HostTest, MenuTrayAndWindowFailuresAlsoReachTheLogFileButNotStandardOutput) {
  testing::TempDir logs;
  // Holds for the whole process, so it is turned on again further down; otherwise later tests
  // would run with a silent log.
  framework::log::set_stdout(false);
  ASSERT_FALSE(framework::log::open_file(logs.path()).has_value());
  AppHarness h = host_app();
  h.open("main");
  h.fake->user_focus("main");
  ASSERT_FALSE(menu::install_app_menu(*h.app).has_value());
  menu::install_menu_event_listener();

  h.fake->fail_next_action("main", "no display");
  EXPECT_EQ(captured_stderr([&] { h.fake->choose_menu_item("settings"); }), "Failed to open settings: no display\n");
  h.fake->fail_next_action("main", "no display");
  // No tray icon is made in this test. The "tray_" id alone leads to the tray's action, and its
  // record carries the source tarnel::tray.
  EXPECT_EQ(captured_stderr([&] { h.fake->choose_menu_item("tray_open_firestore_indexes"); }),
            "Failed to open firestore indexes: no display\n");
  h.fake->fail_next_action("main", "no display");
  ::testing::internal::CaptureStdout();
  // Calls the window code directly, with no arguments and an empty folder. Standard output is
  // captured around this step only.
  EXPECT_EQ(captured_stderr([&] { window::on_second_instance(*h.app, {}, ""); }),
            "Failed to focus existing Tarnel instance: no display\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // Closed before the file is read back, so that the records are complete in it.
  framework::log::close_file();
  framework::log::set_stdout(true);

  const std::string text = testing::read_file(logs.path() / "tarnel.log");
  // The expected texts start at the source, which leaves out the date and time that change with
  // each run.
  for (const char* record : {"[tarnel::menu][ERROR] Failed to open settings: no display\n",
                             "[tarnel::tray][ERROR] Failed to open firestore indexes: no display\n",
                             "[tarnel::window][ERROR] Failed to focus existing Tarnel instance: no display\n"}) {
    EXPECT_NE(text.find(record), std::string::npos) << record << " in\n" << text;
  }
}

// ---- tray

std::vector<std::string> tray_texts(AppHarness& h) {
  // Gives the labels of the text items in menu order and the tooltip last. With the tray's four
  // items, index 1 is the requests label, 2 the indexes label and 4 the tooltip. Without an icon
  // the list is empty.
  const auto& trays = h.fake->trays();
  auto found = trays.find("main-tray");
  if (found == trays.end()) return {};
  std::vector<std::string> texts;
  for (const auto& entry : found->second.options.menu) {
    if (entry.kind == Kind::text) texts.push_back(entry.label);
  }
  texts.push_back(found->second.options.tooltip);
  return texts;
}

// A label shows its count only above zero, and a count that is missing or null is taken as 0. The
// tooltip uses the sum of both: 0 gives the bare name, 1 gives "issue", more gives "issues".
TEST_F(HostTest, TrayCountsGiveTheLabelsAndTooltip) {
  AppHarness h = host_app();
  h.open("main");
  struct Case {
    framework::Json args;
    std::string indexes, requests, tooltip;
  };
  // In the last case 4294967295 + 1 wraps round to 0, so the tooltip shows no issues although both
  // labels show their counts.
  const Case cases[] = {
      {framework::Json::object(), "Firestore Indexes...", "Firestore Requests...", "Tarnel"},
      {{{"indexCount", 0}, {"requestCount", 0}}, "Firestore Indexes...", "Firestore Requests...", "Tarnel"},
      {{{"indexCount", 3}, {"requestCount", nullptr}}, "Firestore Indexes (3)...", "Firestore Requests...", "Tarnel: 3 issues"},
      {{{"indexCount", 0}, {"requestCount", 1}}, "Firestore Indexes...", "Firestore Requests (1)...", "Tarnel: 1 issue"},
      {{{"indexCount", 1}, {"requestCount", 1}}, "Firestore Indexes (1)...", "Firestore Requests (1)...", "Tarnel: 2 issues"},
      {{{"indexCount", 2}, {"requestCount", 5}}, "Firestore Indexes (2)...", "Firestore Requests (5)...", "Tarnel: 7 issues"},
      {{{"requestCount", 12345}}, "Firestore Indexes...", "Firestore Requests (12345)...", "Tarnel: 12345 issues"},
      // The total wraps as a 32-bit sum.
      {{{"indexCount", 4294967295u}, {"requestCount", 1}}, "Firestore Indexes (4294967295)...", "Firestore Requests (1)...", "Tarnel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(h.call("main", "update_tray_firestore_counts", c.args), framework::Json({{"ok", true}, {"value", nullptr}}));
    // The menu lists requests before indexes, the reverse of the order of the fields in Case.
    EXPECT_EQ(tray_texts(h), (std::vector<std::string>{"Open Tarnel", c.requests, c.indexes, "Settings...", c.tooltip}));
  }
  EXPECT_EQ(h.fake->trays_created(), 1);  // made once, relabelled since
}

// The reply to a command that succeeds without a result, in the form h.call gives it.
framework::Json ok() { return {{"ok", true}, {"value", nullptr}}; }
framework::Json error(const std::string& text) { return {{"ok", false}, {"error", text}}; }

// A valid call sets the indexes to 2 first, so there is a known label that the rejected calls must
// leave alone.
TEST_F(HostTest, TrayCountArgumentsAreCheckedBeforeAnythingChanges) {
  AppHarness h = host_app();
  h.open("main");
  ASSERT_EQ(h.call("main", "update_tray_firestore_counts", {{"indexCount", 2}}), ok());
  const std::string prefix = "invalid args `indexCount` for command `update_tray_firestore_counts`: ";
  struct Case {
    framework::Json args;
    std::string error;
  };
  // 4294967296 is one more than a u32 can hold. Where both counts are wrong, as with true and "x",
  // the error names indexCount, so that one is checked first.
  const Case cases[] = {
      {{{"indexCount", -1}}, prefix + "invalid value: integer `-1`, expected u32"},
      {{{"indexCount", 4294967296u}}, prefix + "invalid value: integer `4294967296`, expected u32"},
      {{{"indexCount", 2.5}}, prefix + "invalid type: floating point `2.5`, expected u32"},
      {{{"indexCount", "3"}}, prefix + "invalid type: string \"3\", expected u32"},
      {{{"indexCount", true}, {"requestCount", "x"}}, prefix + "invalid type: boolean `true`, expected u32"},
      {{{"requestCount", -4}},
       "invalid args `requestCount` for command `update_tray_firestore_counts`: invalid value: integer `-4`, expected u32"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.call("main", "update_tray_firestore_counts", c.args), error(c.error)) << c.args.dump();
  }
  // Still the count from the first call, after all the rejected ones.
  EXPECT_EQ(tray_texts(h)[2], "Firestore Indexes (2)...");
}

// The stored setting decides whether a count update may make an icon; the command stores the
// setting and then makes or removes the icon. Each step starts from the state the one before it
// left.
TEST_F(HostTest, TrayFollowsTheStoredSettingAndTheSettingCommand) {
  AppHarness h = host_app();
  h.open("main");
  h.fake->user_focus("main");

  // Stored false: a count update makes no icon.
  settings(R"({"showMenuBarIcon": false})");
  EXPECT_EQ(h.call("main", "update_tray_firestore_counts", {{"indexCount", 1}}), ok());
  EXPECT_TRUE(h.fake->trays().empty());

  // Turned on: stored, and an icon with the plain texts.
  EXPECT_EQ(h.call("main", "set_menu_bar_icon_enabled", {{"enabled", true}}), ok());
  // The exact text counts: an indent of two spaces and no line feed at the end.
  EXPECT_EQ(testing::read_file(app_data() / "settings.json"), "{\n  \"showMenuBarIcon\": true\n}");
  EXPECT_EQ(tray_texts(h), (std::vector<std::string>{"Open Tarnel", "Firestore Requests...", "Firestore Indexes...",
                                                     "Settings...", "Tarnel"}));
  ASSERT_EQ(h.call("main", "update_tray_firestore_counts", {{"indexCount", 4}}), ok());
  // On again: the same icon keeps its counts.
  EXPECT_EQ(h.call("main", "set_menu_bar_icon_enabled", {{"enabled", true}}), ok());
  // Enabling again neither rebuilds the icon nor resets it to the plain texts.
  EXPECT_EQ(tray_texts(h)[4], "Tarnel: 4 issues");
  EXPECT_EQ(h.fake->trays_created(), 1);

  // Off while shown: the icon goes and a hidden main comes forward.
  h.app->window_action("main", platform::WindowAction::hide);
  // The window was hidden just before, so being visible and focused below can come only from this
  // command.
  EXPECT_EQ(h.call("main", "set_menu_bar_icon_enabled", {{"enabled", false}}), ok());
  EXPECT_TRUE(h.fake->trays().empty());
  EXPECT_TRUE(h.fake->window("main")->state.visible);
  EXPECT_TRUE(h.fake->window("main")->state.focused);

  // Off with no icon, as every page sends at its start: no window is brought forward.
  h.app->window_action("main", platform::WindowAction::hide);
  EXPECT_EQ(h.call("main", "set_menu_bar_icon_enabled", {{"enabled", false}}), ok());
  // The same call on the same hidden window as above; only the icon is missing, and that makes the
  // difference.
  EXPECT_FALSE(h.fake->window("main")->state.visible);

  // Stored false with an icon made earlier: the icon stays and takes the counts.
  ASSERT_FALSE(tray::ensure_tray(*h.app).has_value());
  // ensure_tray does not look at the setting, so it made an icon although false is stored. The
  // update then finds that icon and relabels it, where at the start of this test it made none.
  EXPECT_EQ(h.call("main", "update_tray_firestore_counts", {{"requestCount", 1}}), ok());
  EXPECT_EQ(tray_texts(h)[4], "Tarnel: 1 issue");

  // Argument errors store nothing.
  for (const framework::Json& bad : {framework::Json("false"), framework::Json(0), framework::Json(nullptr)}) {
    // A string, an integer and null are all refused; "false" as text is not taken for the boolean.
    EXPECT_EQ(h.call("main", "set_menu_bar_icon_enabled", {{"enabled", bad}}),
              error("invalid args `enabled` for command `set_menu_bar_icon_enabled`: invalid type: " +
                    framework::describe_json_value(bad) + ", expected a boolean"));
  }
  EXPECT_EQ(h.call("main", "set_menu_bar_icon_enabled", framework::Json::object()),
            error("invalid args `enabled` for command `set_menu_bar_icon_enabled`: command set_menu_bar_icon_enabled "
                  "missing required key enabled"));
  // The value from the last accepted call.
  EXPECT_EQ(testing::read_file(app_data() / "settings.json"), "{\n  \"showMenuBarIcon\": false\n}");
}

// Takes the icon through failed creation, failed relabelling, removal and a poisoned lock. The
// lock stays poisoned once it is, so those checks have to come last.
TEST_F(HostTest, TrayLockLifecycleFailuresAndPoison) {
  AppHarness h = host_app();
  h.open("main");
  // Removing before any creation makes no lock.
  EXPECT_FALSE(tray::remove_tray(*h.app));
  EXPECT_FALSE(tray::testing::tray_lock_exists());

  // A failed creation stores nothing; the next call builds it.
  h.fake->fail_next_tray("create", "no image");
  // The platform's error text becomes the command's error unchanged.
  EXPECT_EQ(h.call("main", "update_tray_firestore_counts", {{"indexCount", 1}}), error("no image"));
  EXPECT_TRUE(h.fake->trays().empty());
  EXPECT_EQ(h.call("main", "update_tray_firestore_counts", {{"indexCount", 1}}), ok());
  EXPECT_EQ(tray_texts(h)[2], "Firestore Indexes (1)...");

  // One failed relabel leaves the others done.
  h.fake->fail_next_tray("text", "gone");
  // The command answers ok although one text failed. The indexes label was to become (2) and stays
  // at (1), the requests label becomes (3), and the tooltip counts the new values: 2 + 3 = 5.
  EXPECT_EQ(h.call("main", "update_tray_firestore_counts", {{"indexCount", 2}, {"requestCount", 3}}), ok());
  EXPECT_EQ(tray_texts(h), (std::vector<std::string>{"Open Tarnel", "Firestore Requests (3)...",
                                                     "Firestore Indexes (1)...", "Settings...", "Tarnel: 5 issues"}));

  // Removed and made again: plain texts, the counts come with the next update.
  EXPECT_TRUE(tray::remove_tray(*h.app));
  // The answer tells whether there was an icon to remove, so the second call gives false.
  EXPECT_FALSE(tray::remove_tray(*h.app));
  ASSERT_FALSE(tray::ensure_tray(*h.app).has_value());
  EXPECT_EQ(tray_texts(h)[4], "Tarnel");

  // The tray's own items act like the menu's.
  h.fake->user_focus("main");
  h.fake->window("main")->events.clear();
  // The tray's ids carry the "tray_" prefix, but tray_settings sends the same event as the menu's
  // "settings".
  h.fake->choose_tray_item("main-tray", "tray_open_firestore_requests");
  h.fake->choose_tray_item("main-tray", "tray_settings");
  h.fake->run_pending();
  EXPECT_EQ(testing::HostTest::events(h.fake->window("main")),
            (std::vector<std::string>{"tray://open-firestore-requests", "tray://open-settings"}));
  h.fake->fail_next_action("main", "no display");
  EXPECT_EQ(captured_stderr([&] { h.fake->choose_tray_item("main-tray", "tray_open_firestore_indexes"); }),
            "Failed to open firestore indexes: no display\n");

  // Poisoned: creation fails every time, removal and updates change nothing.
  tray::testing::poison_tray_lock();
  // Fails even though an icon is there: the lock comes before the question whether one must be
  // made.
  EXPECT_EQ(tray::ensure_tray(*h.app), std::string("poisoned lock: another task failed inside"));
  EXPECT_EQ(h.call("main", "update_tray_firestore_counts", {{"indexCount", 9}}),
            error("poisoned lock: another task failed inside"));
  // False does not mean that there is no icon here; the next line still finds it.
  EXPECT_FALSE(tray::remove_tray(*h.app));
  EXPECT_EQ(h.fake->trays().size(), 1u);
  // With false stored, the update no longer tries to create an icon, so it answers ok in place of
  // the error. It still cannot relabel, and the tooltip stays without the 9 issues.
  ASSERT_FALSE(tarnel::settings::write_bool_setting(tarnel::settings::kShowMenuBarIcon, false).has_value());
  EXPECT_EQ(h.call("main", "update_tray_firestore_counts", {{"indexCount", 9}}), ok());
  EXPECT_EQ(tray_texts(h)[4], "Tarnel");
}

}  // namespace
}  // namespace tarnel
