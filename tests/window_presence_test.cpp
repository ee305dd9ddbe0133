/*
 * Drives the window rules against a fake platform: which labels belong to the application, which
 * window a reveal brings forward, and when closing or autostarting hides main instead. The fake's
 * user_focus and user_close stand for the user and reach handle_window_event, which remembers the
 * last focused application window and decides what a close does. Reveals then use that memory
 * together with the windows' current state. Settings are read from a data folder named by
 * XDG_DATA_HOME, so the environment has to be set before an application is built.
 */
#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "src/host/window/labels.hpp"
#include "src/host/window/presence.hpp"
#include "test_support.hpp"

namespace tarnel::window {
namespace {

using platform::WindowAction;
using testing::AppHarness;
using testing::ScopedEnv;
using testing::TempDir;

TEST(WindowLabels, Rules) {
  struct Case {
    std::string label;
    bool workspace;
    bool application;
  };
  // The first flag is for workspace labels, the second for those or main. Matching is exact and
  // case-sensitive, with no trimming. After "workspace-" come 1 to 32 ASCII letters, digits or
  // hyphens: 32 times 'a' passes, 33 times fails, and so does the bare prefix.
  const Case cases[] = {
      {"main", false, true},
      {"Main", false, false},
      {" main", false, false},
      {"main ", false, false},
      {"", false, false},
      {"workspace-", false, false},
      {"workspace-a", true, true},
      {"workspace-7", true, true},
      {"workspace--", true, true},
      {"workspace-" + std::string(32, 'a'), true, true},
      {"workspace-" + std::string(33, 'a'), false, false},
      {"workspace-AbC-12-", true, true},
      {"workspace-1a2b3c4d", true, true},
      {"workspace-1a2b3c4d5e6f", true, true},
      {"Workspace-1", false, false},
      {"WORKSPACE-1", false, false},
      {"workspace-a_b", false, false},
      {"workspace-a b", false, false},
      {"workspace-a.b", false, false},
      {"workspace-a/b", false, false},
      {"workspace-a:b", false, false},
      {"workspace-\xc3\xa9", false, false},
      {"demo-control-panel", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(is_workspace_label(c.label), c.workspace);
    EXPECT_EQ(is_main_or_workspace_label(c.label), c.application);
  }
}

// Each test gets its own settings.json (one store per data folder).
class PresenceTest : public ::testing::Test {
 protected:
  void settings(const std::string& json) {
    auto folder = data_.path() / "app.dunmark.tarnel";
    std::filesystem::create_directories(folder);
    testing::write_file(folder / "settings.json", json);
  }
  // Runs the action and returns what it wrote to standard error, one entry per line without the
  // line feed. Silence gives an empty list, so comparing with a one-entry list also shows that
  // nothing else was printed.
  std::vector<std::string> stderr_lines(const std::function<void()>& action) {
    ::testing::internal::CaptureStderr();
    action();
    std::string text = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  // Declared before xdg_, which takes its path from it. Destruction runs the other way, so the
  // variable is restored before the folder is removed.
  TempDir data_;
  ScopedEnv xdg_{"XDG_DATA_HOME", data_.path().string()};
};

// The window event handler has to be registered here: without it the fake's focus changes would
// not be remembered and closing main would not be turned into hiding.
AppHarness presence_app(std::vector<std::string> args = {"tarnel"}) {
  framework::AppBuilder builder;
  builder.on_window_event(handle_window_event);
  return AppHarness(std::move(builder), {}, std::move(args));
}

TEST_F(PresenceTest, RevealPicksByFocusThenLastFocusedThenVisibleMainThenAnyVisible) {
  AppHarness h = presence_app();
  h.open("main");
  h.open("workspace-a");
  h.open("workspace-b");
  h.open("demo-control-panel");

  // The last focused workspace window wins over a visible main even while hidden.
  h.fake->user_focus("workspace-b");
  h.fake->user_focus("demo-control-panel");  // not an application window: not remembered
  EXPECT_EQ(last_focused_window_label(), "workspace-b");
  // Hidden and then minimized, while main stays in view, so the reveal has to prefer memory to
  // visibility and undo both states.
  h.app->window_action("workspace-b", WindowAction::hide);
  h.fake->window("workspace-b")->state.minimized = true;
  h.fake->user_focus("");  // focus goes to another program
  EXPECT_EQ(reveal_app_window(*h.app).label, "workspace-b");
  auto b = h.fake->window("workspace-b")->state;
  EXPECT_TRUE(b.visible && b.focused && !b.minimized);

  // A focused window is chosen even when another one was remembered.
  h.fake->user_focus("workspace-a");
  h.fake->window("workspace-a")->state.focused = true;
  EXPECT_EQ(reveal_app_window(*h.app).label, "workspace-a");

  // The remembered window has closed: a visible main; without one, the first other visible window.
  h.app->window_action("workspace-a", WindowAction::destroy);
  // With no window focused and the remembered one destroyed, the choice falls through to the
  // visible windows.
  h.fake->user_focus("");
  EXPECT_EQ(reveal_app_window(*h.app).label, "main");
  h.app->window_action("main", WindowAction::destroy);
  h.fake->user_focus("");
  // Still visible from the first reveal. demo-control-panel is open too, but its label is not an
  // application label.
  EXPECT_EQ(reveal_app_window(*h.app).label, "workspace-b");
}

TEST_F(PresenceTest, RevealFindsAHiddenMainOrBuildsItAnewAndStopsAtTheFirstFailure) {
  AppHarness h = presence_app();
  h.open("main", false);
  // Hidden and minimized are separate states, and the reveal has to clear both.
  h.fake->window("main")->state.minimized = true;
  EXPECT_EQ(reveal_app_window(*h.app).label, "main");
  EXPECT_TRUE(h.fake->window("main")->state.visible);
  EXPECT_FALSE(h.fake->window("main")->state.minimized);

  h.app->window_action("main", WindowAction::destroy);
  h.open("demo-control-panel");
  // The panel is visible and focused, yet it does not count as an application window, so main is
  // built again instead of the panel being brought forward.
  h.fake->user_focus("demo-control-panel");
  EXPECT_EQ(reveal_app_window(*h.app).label, "main");
  ASSERT_NE(h.fake->window("main"), nullptr);
  EXPECT_EQ(h.fake->window("main")->options.url, "tarnel://localhost/index.html");

  h.fake->user_focus("");
  h.fake->fail_next_action("main", "cannot show");
  Revealed failed = reveal_app_window(*h.app);
  // On failure the label stays unset and the window's own error text is passed on unchanged.
  EXPECT_EQ(failed.label, std::nullopt);
  EXPECT_EQ(failed.error, "cannot show");
}

TEST_F(PresenceTest, RevealAndEmitSendsNullToEveryWindow) {
  AppHarness h = presence_app();
  h.open("main");
  h.open("workspace-a");
  EXPECT_EQ(reveal_and_emit(*h.app, "tray://open-settings"), std::nullopt);
  for (const char* label : {"main", "workspace-a"}) {
    // Comparing the whole list shows that the event arrives exactly once in each window, including
    // the one that was not revealed, and that the reveal adds no event of its own.
    EXPECT_EQ(h.fake->window(label)->events,
              std::vector<std::string>{R"({"event":"tray://open-settings","payload":null})"});
  }
}

TEST_F(PresenceTest, BackgroundPresenceDecidesCloseOfMainAndTheAutostartLaunch) {
  struct Case {
    const char* settings;  // settings.json, or "" for none
    bool presence;
  };
  // Presence holds when the icon is on or the notifications are on. showMenuBarIcon counts as on
  // unless it is the boolean false, so "no" still gives true. showMissingIndexNotifications counts
  // as on when it is the boolean true, so 1 or a missing entry gives false once the icon is off.
  const Case cases[] = {
      {"", true},
      {R"({"showMenuBarIcon": true})", true},
      {R"({"showMenuBarIcon": "no"})", true},
      {R"({"showMenuBarIcon": false})", false},
      {R"({"showMenuBarIcon": false, "showMissingIndexNotifications": true})", true},
      {R"({"showMenuBarIcon": false, "showMissingIndexNotifications": false})", false},
      {R"({"showMenuBarIcon": false, "showMissingIndexNotifications": 1})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    TempDir data;  // a fresh settings store per case
    // Overrides the fixture's variable for this round. Both applications below are declared later,
    // so they are gone before the variable is restored and the folder deleted.
    ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    if (*c.settings) {
      std::filesystem::create_directories(data.path() / "app.dunmark.tarnel");
      testing::write_file(data.path() / "app.dunmark.tarnel" / "settings.json", c.settings);
    }

    // Another flag comes first, so --autostart has to be found beyond the first argument.
    AppHarness autostart = presence_app({"tarnel", "--flag", "--autostart"});
    autostart.open("main");
    EXPECT_EQ(hide_main_window_on_autostart(*autostart.app), std::nullopt);
    EXPECT_EQ(autostart.fake->window("main")->state.visible, !c.presence);

    AppHarness h = presence_app();
    h.open("main");
    h.open("workspace-a");
    h.fake->user_close("main");
    // Without presence the close goes through and the window is gone, so the state below is read
    // only when the window was kept.
    ASSERT_EQ(h.fake->window("main") != nullptr, c.presence);
    if (c.presence) {
      EXPECT_FALSE(h.fake->window("main")->state.visible);
    }
    h.fake->user_close("workspace-a");  // workspace windows always close
    EXPECT_EQ(h.fake->window("workspace-a"), nullptr);
  }
}

TEST_F(PresenceTest, AutostartArgumentMustMatchExactly) {
  for (const char* arg : {"--Autostart", "--autostart=1", "-autostart", "autostart", "--autostart "}) {
    SCOPED_TRACE(arg);
    AppHarness h = presence_app({"tarnel", arg});
    h.open("main");
    // No error is also the answer when nothing was hidden, so the visibility check below is what
    // tells the two apart.
    EXPECT_EQ(hide_main_window_on_autostart(*h.app), std::nullopt);
    EXPECT_TRUE(h.fake->window("main")->state.visible);
  }
}

TEST_F(PresenceTest, SecondLaunchBringsAWindowForwardUnlessItIsAnAutostart) {
  AppHarness h = presence_app();
  // Main starts hidden, so its visibility shows whether a launch revealed it.
  h.open("main", false);
  on_second_instance(*h.app, {"tarnel", "--autostart"}, "/");
  EXPECT_FALSE(h.fake->window("main")->state.visible);
  on_second_instance(*h.app, {"tarnel", "some-file.txt"}, "/");
  EXPECT_TRUE(h.fake->window("main")->state.visible);
  EXPECT_TRUE(h.fake->window("main")->state.focused);

  h.fake->user_focus("");
  h.fake->fail_next_action("main", "no display");
  // The second launch gets no result to inspect, so a failed reveal shows up as one line on
  // standard error.
  EXPECT_EQ(stderr_lines([&] { on_second_instance(*h.app, {"tarnel"}, "/"); }),
            std::vector<std::string>{"Failed to focus existing Tarnel instance: no display"});
}

TEST_F(PresenceTest, AFailedHideOnCloseKeepsMainOpenAndSaysSo) {
  AppHarness h = presence_app();
  h.open("main");
  // No settings file exists here, so presence holds and closing main tries to hide it. The refused
  // hide must not fall back to a real close.
  h.fake->fail_next_action("main", "hide refused");
  EXPECT_EQ(stderr_lines([&] { h.fake->user_close("main"); }),
            std::vector<std::string>{"Failed to hide main window on close: hide refused"});
  ASSERT_NE(h.fake->window("main"), nullptr);
  EXPECT_TRUE(h.fake->window("main")->state.visible);
}

}  // namespace
}  // namespace tarnel::window
