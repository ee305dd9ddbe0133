#include <gtest/gtest.h>

#include "host_test_app.hpp"
#include "src/framework/plugins/plugins.hpp"
#include "src/framework/plugins/window_state.hpp"

namespace tarnel::window {
namespace {

using testing::AppHarness;
using testing::HostTest;

framework::Json ok() { return {{"ok", true}, {"value", nullptr}}; }

class WindowStateTest : public HostTest {
 protected:
  // The host's commands and window listener with the window-state plug-in, as the application registers them.
  AppHarness app_with_saved(const framework::Json& saved) {
    std::filesystem::create_directories(app_data());
    testing::write_file(app_data() / framework::plugins::kWindowStateFile, saved.dump());
    auto slot = std::make_shared<framework::App*>(nullptr);
    framework::AppBuilder builder;
    builder.on_window_event(handle_window_event);
    builder.plugin(framework::plugins::window_state_plugin({"demo-control-panel"}));
    builder.invoke_handler(lib::own_commands(slot));
    AppHarness harness(std::move(builder), {}, {"tarnel"}, framework::AppPaths{app_data(), app_data() / "logs"});
    *slot = harness.app.get();
    return harness;
  }
  static framework::Json entry(int width, int height, int x, int y, bool maximized = false) {
    return {{"width", width}, {"height", height}, {"x", x},           {"y", y},
            {"maximized", maximized}, {"visible", true}, {"decorated", true}, {"fullscreen", false}};
  }
};

// The placement is in the options the window is made with, so it never shows
// anywhere else first.
TEST_F(WindowStateTest, SavedPlacementIsPartOfTheWindowAsItIsMade) {
  AppHarness h = app_with_saved({{"main", entry(1100, 640, 37, 53, true)},
                                 {"workspace-r", entry(700, 450, 300, 200)},
                                 {"workspace-o", entry(710, 460, 5, 6)},
                                 {"demo-control-panel", entry(999, 999, 1, 2)}});
  h.open("main");
  auto* main = h.fake->window("main");
  EXPECT_EQ(std::tuple(main->options.width, main->options.height, main->options.x, main->options.y),
            std::tuple(1100, 640, std::optional(37), std::optional(53)));
  EXPECT_TRUE(main->options.maximized);
  EXPECT_FALSE(main->options.center);

  ASSERT_EQ(h.call("main", "open_workspace_window", {{"label", "workspace-r"}, {"placement", "restore"}}), ok());
  auto* r = h.fake->window("workspace-r");
  EXPECT_EQ(std::tuple(r->options.width, r->options.height, r->options.x, r->options.y),
            std::tuple(700, 450, std::optional(300), std::optional(200)));

  // `offset` asks for a position of its own after the build, which wins over the saved one; the saved size stays.
  ASSERT_EQ(h.call("main", "open_workspace_window", {{"label", "workspace-o"}, {"placement", "offset"}}), ok());
  h.fake->run_pending();
  auto* o = h.fake->window("workspace-o");
  EXPECT_FALSE(o->options.visible) << "shown only once it stands where it belongs";
  EXPECT_EQ(std::tuple(o->state.width, o->state.height, o->state.x, o->state.y),
            std::tuple(710, 460, main->state.x + 32, main->state.y + 32));
  EXPECT_TRUE(o->state.visible && o->state.focused);

  // A window without an entry keeps its own options.
  h.open("workspace-new");
  EXPECT_EQ(h.fake->window("workspace-new")->options.x, std::nullopt);

  ASSERT_EQ(h.call("main", "open_demo_control_panel"), ok());
  auto* panel = h.fake->window("demo-control-panel");
  EXPECT_EQ(std::pair(panel->options.width, panel->options.height), std::pair(500, 780));
  EXPECT_TRUE(panel->options.center);
  EXPECT_EQ(panel->options.x, std::nullopt);

  // From then on each window's own changes are kept, the panel's never.
  h.fake->set_geometry("main", 80, 90, 1200, 1.0);
  main->state.maximized = false;
  h.fake->user_focus("demo-control-panel");
  h.fake->user_focus("main");
  auto file = framework::Json::parse(testing::read_file(app_data() / framework::plugins::kWindowStateFile));
  EXPECT_EQ(std::pair(file["main"]["x"], file["main"]["y"]), std::pair(framework::Json(80), framework::Json(90)));
  EXPECT_FALSE(file.contains("demo-control-panel"));
}

}  // namespace
}  // namespace tarnel::window
