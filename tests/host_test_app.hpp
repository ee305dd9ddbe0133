#pragma once
// An application on the fake platform with the host's own command table, for
// the tests of the menu, the tray and the window commands. Each test gets its
// own data folder (one settings store per folder) and a tray lock as at process start.
#include "app_harness.hpp"
#include "src/host/lib/own_commands.hpp"
#include "src/host/tray/tray.hpp"
#include "src/host/window/presence.hpp"
#include "test_support.hpp"

namespace tarnel::testing {

inline AppHarness host_app() {
  auto slot = std::make_shared<framework::App*>(nullptr);
  framework::AppBuilder builder;
  builder.on_window_event(window::handle_window_event);
  builder.invoke_handler(lib::own_commands(slot));
  AppHarness harness(std::move(builder));
  *slot = harness.app.get();
  return harness;
}

class HostTest : public ::testing::Test {
 protected:
  HostTest() { tray::testing::reset_tray_lock(); }
  ~HostTest() override { tray::testing::reset_tray_lock(); }

  std::filesystem::path app_data() const { return data_.path() / "app.dunmark.tarnel"; }
  void settings(const std::string& json) {
    std::filesystem::create_directories(app_data());
    write_file(app_data() / "settings.json", json);
  }
  static std::string captured_stderr(const std::function<void()>& action) {
    ::testing::internal::CaptureStderr();
    action();
    return ::testing::internal::GetCapturedStderr();
  }
  // Event names delivered to a window's page, in order.
  static std::vector<std::string> events(platform::FakePlatform::Window* window) {
    std::vector<std::string> names;
    for (const auto& text : window->events) names.push_back(framework::Json::parse(text).value("event", ""));
    return names;
  }

  TempDir data_;
  ScopedEnv xdg_{"XDG_DATA_HOME", data_.path().string()};
};

}  // namespace tarnel::testing
