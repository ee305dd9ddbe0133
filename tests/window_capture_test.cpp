#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "app_harness.hpp"
#include "src/framework/plugins/plugins.hpp"
#include "test_support.hpp"

namespace tarnel::framework {
namespace {

using testing::AppHarness;
namespace fs = std::filesystem;

Json ok(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }
Json err(const std::string& text) { return Json{{"ok", false}, {"error", text}}; }

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

AppBuilder with_screenshots() {
  AppBuilder builder;
  builder.plugin(plugins::screenshots_plugin());
  return builder;
}

// The page's command runs on a worker; the picture is made by the event loop,
// which must keep turning while the worker waits for it.
TEST(WindowCapture, ThePagesScreenshotCommandWaitsForTheLoopsPictureAndWritesIt) {
  testing::TempDir data;
  AppHarness h(with_screenshots(), {}, {"tarnel"}, AppPaths{data.path(), data.path() / "logs"});
  h.open("main");
  h.open("workspace-1a2b3c4d", false);
  h.fake->window("workspace-1a2b3c4d")->state.width = 640;
  h.fake->window("workspace-1a2b3c4d")->state.height = 480;

  Json windows = h.call("main", "plugin:screenshots|get_screenshotable_windows");
  ASSERT_EQ(windows["value"].size(), 2u) << windows.dump();
  EXPECT_EQ(windows["value"][1]["name"], "workspace-1a2b3c4d");

  fs::path file = data.path() / "screenshots" / "window-2.png";
  EXPECT_EQ(h.call("main", "plugin:screenshots|get_window_screenshot", {{"id", 2}}), ok(file.string()));
  EXPECT_EQ(read_file(file), "PNG workspace-1a2b3c4d 640x480");

  // A failed picture is answered as such and leaves no file behind.
  h.fake->fail_next_capture("main", "window capture failed: no picture");
  EXPECT_EQ(h.call("workspace-1a2b3c4d", "plugin:screenshots|get_window_screenshot", {{"id", 1}}),
            err("window capture failed: no picture"));
  EXPECT_FALSE(fs::exists(data.path() / "screenshots" / "window-1.png"));

  // A window that closes before its picture is made.
  std::string png;
  std::optional<std::string> answer;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    answer = h.app->capture_window("gone", png);
    finished = true;
    h.fake->post([] {});  // wakes the loop below to see it
  });
  h.fake->run_until([&] { return finished.load(); });
  worker.join();
  EXPECT_EQ(answer, "window not found: gone");

  // Waiting on the loop's own thread would stop the loop that makes the picture.
  EXPECT_EQ(h.app->capture_window("main", png), "window capture cannot wait on the event loop's thread");
}

}  // namespace
}  // namespace tarnel::framework
