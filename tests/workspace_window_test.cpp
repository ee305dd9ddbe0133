/*
 * Sends the workspace-window, strip and demo-panel commands to a harnessed host and checks two
 * results of them: the JSON reply, and the state of windows kept by a fake platform. Tests set
 * window geometry and the cursor on the fake first, since placement and hit testing work from
 * those values. Work queued while a window is opened has to be drained with run_pending before its
 * final position or visibility is read. The strip's geometry is also tested alone, as a plain
 * function with no host.
 */
#include <gtest/gtest.h>

#include "host_test_app.hpp"
#include "src/host/window/demo_panel.hpp"
#include "src/host/window/workspace.hpp"

namespace tarnel::window {
namespace {

using testing::AppHarness;
using testing::HostTest;
using testing::host_app;

// A null value also serves as the successful "nothing found" reply of the strip hit test, so ok()
// doesn't by itself mean that something was hit.
framework::Json ok(framework::Json value = nullptr) { return {{"ok", true}, {"value", value}}; }
framework::Json error(const std::string& text) { return {{"ok", false}, {"error", text}}; }

TEST_F(HostTest, WorkspaceLabelsAndPlacementsAreCheckedBeforeAnyWindowIsMade) {
  AppHarness h = host_app();
  h.open("main");
  // Failures to read an argument carry this prefix, while a label that reads well but breaks the
  // naming rule gives its bare message.
  const std::string placement = "invalid args `placement` for command `open_workspace_window`: ";
  struct Case {
    framework::Json args;
    std::string error;
  };
  // After the lower-case prefix a label needs 1 to 32 characters, so an empty suffix and one of 33
  // are both refused. So are an underscore, a non-ASCII letter and the labels of the application's
  // other windows.
  const Case cases[] = {
      {{{"label", "workspace-"}, {"placement", "restore"}}, "invalid workspace window label"},
      {{{"label", "workspace-" + std::string(33, 'a')}, {"placement", "restore"}}, "invalid workspace window label"},
      {{{"label", "workspace-a_b"}, {"placement", "cursor"}}, "invalid workspace window label"},
      {{{"label", "Workspace-a"}, {"placement", "cursor"}}, "invalid workspace window label"},
      {{{"label", "main"}, {"placement", "offset"}}, "invalid workspace window label"},
      {{{"label", "workspace-\xc3\xa9"}, {"placement", "offset"}}, "invalid workspace window label"},
      {{{"label", "demo-control-panel"}, {"placement", "offset"}}, "invalid workspace window label"},
      // The placement is read before the label is judged.
      {{{"label", "bad"}}, placement + "command open_workspace_window missing required key placement"},
      {{{"label", "workspace-a"}, {"placement", "Cursor"}},
       placement + "unknown variant `Cursor`, expected one of `restore`, `cursor`, `offset`"},
      {{{"label", "workspace-a"}, {"placement", "Restore"}},
       placement + "unknown variant `Restore`, expected one of `restore`, `cursor`, `offset`"},
      {{{"label", "workspace-a"}, {"placement", 3}}, placement + "invalid type: integer `3`, expected string or map"},
      {{{"label", "workspace-a"}, {"placement", {{"cursor", nullptr}, {"offset", nullptr}}}},
       placement + "invalid value: map, expected map with a single key"},
      {{{"label", "workspace-a"}, {"placement", {{"sideways", nullptr}}}},
       placement + "unknown variant `sideways`, expected one of `restore`, `cursor`, `offset`"},
      {{{"label", 7}, {"placement", "cursor"}},
       "invalid args `label` for command `open_workspace_window`: invalid type: integer `7`, expected a string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.call("main", "open_workspace_window", c.args), error(c.error)) << c.args.dump();
  }
  // All the cases share one harness, so a window left behind by any refused call would show up
  // here.
  EXPECT_EQ(h.fake->window_labels(), std::vector<std::string>{"main"});

  // The longest label, and the one-key map form of a placement.
  std::string longest = "workspace-" + std::string(30, 'x') + "-9";
  // The suffix is 30 letters plus "-9", which is exactly the 32 characters allowed.
  EXPECT_EQ(h.call("main", "open_workspace_window", {{"label", longest}, {"placement", {{"restore", nullptr}}}}), ok());
  EXPECT_NE(h.fake->window(longest), nullptr);
}

TEST_F(HostTest, WorkspaceWindowsArePlacedAtTheCursorBesideTheCallerOrAsMain) {
  AppHarness h = host_app();
  h.open("main");
  h.fake->window("main")->state.width = 900;
  h.fake->window("main")->state.height = 500;
  // The 920 given here differs from the state's width of 900 on purpose: new windows are expected
  // to take 900 by 500.
  h.fake->set_geometry("main", -100, 40, 920, 1.0);
  h.fake->set_cursor(std::pair{500, 300});

  ASSERT_EQ(h.call("main", "open_workspace_window", {{"label", "workspace-c"}, {"placement", "cursor"}}), ok());
  h.fake->run_pending();
  auto* c = h.fake->window("workspace-c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->options.url, "tarnel://localhost/index.html");
  EXPECT_EQ(c->options.title, "Tarnel");
  // The window opens 72 left of and 18 above the cursor: 500 - 72 = 428 and 300 - 18 = 282.
  EXPECT_EQ(std::pair(c->state.x, c->state.y), std::pair(428, 282));
  EXPECT_EQ(std::pair(c->state.width, c->state.height), std::pair(900, 500));
  EXPECT_TRUE(c->state.visible && c->state.focused);

  ASSERT_EQ(h.call("main", "open_workspace_window", {{"label", "workspace-o"}, {"placement", "offset"}}), ok());
  h.fake->run_pending();
  auto* o = h.fake->window("workspace-o");
  // The offset is 32 both ways from the caller, and negative coordinates are kept: -100 + 32 = -68
  // and 40 + 32 = 72.
  EXPECT_EQ(std::pair(o->state.x, o->state.y), std::pair(-68, 72));
  EXPECT_EQ(std::pair(o->state.width, o->state.height), std::pair(900, 500));

  ASSERT_EQ(h.call("main", "open_workspace_window", {{"label", "workspace-r"}, {"placement", "restore"}}), ok());
  auto* r = h.fake->window("workspace-r");
  // Restore takes its size from main's configuration, not from the calling window's current 900 by
  // 500.
  const config::WindowConfig* main = h.app->context().configuration.find_window("main");
  EXPECT_EQ(std::pair(r->state.width, r->state.height),
            std::pair(static_cast<int>(main->width), static_cast<int>(main->height)));

  // Without a cursor the window stays where the system puts it.
  h.fake->set_cursor(std::nullopt);
  ASSERT_EQ(h.call("main", "open_workspace_window", {{"label", "workspace-n"}, {"placement", "cursor"}}), ok());
  EXPECT_EQ(std::pair(h.fake->window("workspace-n")->state.x, h.fake->window("workspace-n")->state.y),
            std::pair(100, 100));

  // An open window is left exactly as it is.
  h.fake->set_geometry("workspace-c", 10, 20, 900, 1.0);
  // Hiding the window and moving it to x = 10 makes any later change visible: a fresh offset
  // placement would show it at x = -68.
  h.app->window_action("workspace-c", platform::WindowAction::hide);
  EXPECT_EQ(h.call("main", "open_workspace_window", {{"label", "workspace-c"}, {"placement", "offset"}}), ok());
  // Drains the queue so that a late move or show would be caught by the checks below.
  h.fake->run_pending();
  EXPECT_FALSE(h.fake->window("workspace-c")->state.visible);
  EXPECT_EQ(h.fake->window("workspace-c")->state.x, 10);
}

TEST(WorkspaceStrip, HitGeometry) {
  struct Case {
    double px, py;
    // The values are left, top, width and scale factor.
    StripWindow window;
    // Distance from the window's left edge divided by the scale, or nullopt for a miss.
    std::optional<double> x;
  };
  // The strip is 48 units high times the scale. At 1.5, a point at x = 250 in a window starting at
  // 100 gives (250 - 100) / 1.5 = 100.
  const Case cases[] = {
      {100, 10, {100, 0, 800, 1.0}, 0.0},       // the left edge belongs to the strip
      {900, 10, {100, 0, 800, 1.0}, std::nullopt},  // the right edge does not
      {899, 47.9, {100, 0, 800, 1.0}, 799.0},
      {300, 48, {100, 0, 800, 1.0}, std::nullopt},  // nor the bottom edge
      {300, -1, {100, 0, 800, 1.0}, std::nullopt},
      {250, 71, {100, 0, 800, 1.5}, 100.0},     // 72 physical pixels high at 1.5
      {250, 72, {100, 0, 800, 1.5}, std::nullopt},
      {-50, -190, {-200, -200, 400, 1.0}, 150.0},
  };
  for (const Case& c : cases) {
    // Doubles are compared exactly, which works because these inputs divide without rounding; a
    // new case should do the same.
    EXPECT_EQ(strip_hit(c.px, c.py, c.window), c.x) << c.px << "," << c.py;
  }
}

TEST_F(HostTest, StripHitTestSkipsTheCallerHiddenMinimisedAndOtherWindows) {
  AppHarness h = host_app();
  // All four windows cover the same area, so only the search order and the skipping rules decide
  // which one is hit.
  for (const char* label : {"main", "workspace-a", "workspace-b", "demo-control-panel"}) {
    h.open(label);
    h.fake->set_geometry(label, 0, 0, 1000, 1.0);
  }
  h.fake->set_cursor(std::pair{250, 20});
  // The first window in the framework's order whose strip is hit.
  EXPECT_EQ(h.call("workspace-b", "hit_test_workspace_strip"), ok({{"label", "main"}, {"x", 250.0}}));
  // Main is now the caller and is passed over, so the next window in order answers.
  EXPECT_EQ(h.call("main", "hit_test_workspace_strip"), ok({{"label", "workspace-a"}, {"x", 250.0}}));
  h.fake->window("workspace-a")->state.minimized = true;
  h.app->window_action("workspace-b", platform::WindowAction::hide);
  EXPECT_EQ(h.call("main", "hit_test_workspace_strip"), ok());  // the panel is never a hit
  h.fake->set_cursor(std::nullopt);
  // Main is still visible and would be a hit for this caller, so the null comes from the missing
  // cursor alone.
  EXPECT_EQ(h.call("workspace-a", "hit_test_workspace_strip"), ok());
  EXPECT_EQ(h.call("main", "capture_workspace_preview"), error("window preview capture is macOS-only"));
}

TEST_F(HostTest, DemoControlPanelIsBuiltOnceThenBroughtForward) {
  AppHarness h = host_app();
  h.open("main");
  // An argument the command doesn't know is ignored rather than refused.
  ASSERT_EQ(h.call("main", "open_demo_control_panel", {{"ignored", 1}}), ok());
  auto* panel = h.fake->window("demo-control-panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->options.url, "tarnel://localhost/demo-control-panel");
  EXPECT_EQ(panel->options.title, "Demo Control Panel");
  EXPECT_EQ(std::pair(panel->options.width, panel->options.height), std::pair(500, 780));
  EXPECT_EQ(std::pair(panel->options.min_width, panel->options.min_height), std::pair(400, 580));
  EXPECT_TRUE(panel->options.center && panel->options.resizable);

  h.app->window_action("demo-control-panel", platform::WindowAction::hide);
  // A position the panel wouldn't be given by itself, so that rebuilding or centring it again
  // would be noticed.
  panel->state.x = 5;
  ASSERT_EQ(h.call("main", "open_demo_control_panel"), ok());
  h.fake->run_pending();
  EXPECT_EQ(h.fake->window_labels().size(), 2u);
  // The pointer dates from the first call, so this checks that the same window was shown and
  // focused. An open workspace window, by contrast, stays hidden when asked for again.
  EXPECT_TRUE(panel->state.visible && panel->state.focused);
  EXPECT_EQ(panel->state.x, 5);
}

}  // namespace
}  // namespace tarnel::window
