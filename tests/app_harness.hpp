#pragma once
// An application built on the fake platform, for tests that need windows,
// the bridge and the dispatcher without a display. The test's thread is the
// main thread; `fake` drains the event loop on demand.
#include <memory>
#include <string>
#include <vector>

#include "src/framework/app.hpp"
#include "src/platform/fake/fake_platform.hpp"

namespace tarnel::testing {

// The real built-in context, built once for all tests.
inline std::shared_ptr<const framework::ApplicationContext> shared_context() {
  static auto context =
      std::make_shared<const framework::ApplicationContext>(framework::generated_context(config::embedded_assets()));
  return context;
}

struct AppHarness {
  platform::FakePlatform* fake = nullptr;
  std::unique_ptr<framework::App> app;

  explicit AppHarness(framework::AppBuilder builder, framework::CommandCheck check = {},
                      std::vector<std::string> args = {"tarnel"}, framework::AppPaths paths = {}) {
    framework::BuildOptions options;
    options.paths = std::move(paths);
    options.context = shared_context();
    options.args = std::move(args);
    options.check = std::move(check);
    auto platform = std::make_unique<platform::FakePlatform>();
    fake = platform.get();
    auto built = builder.build(std::move(options), std::move(platform));
    app = std::move(std::get<std::unique_ptr<framework::App>>(built));
  }

  void open(const std::string& label, bool visible = true) {
    platform::WindowOptions options;
    options.label = label;
    options.visible = visible;
    options.url = "tarnel://localhost/index.html";
    app->create_window(options);
  }

  // Sends a call as the page's bridge script does and answers the parsed reply.
  framework::Json call(const std::string& label, const std::string& command, const framework::Json& args = {},
                       const std::string& page = "tarnel://localhost/index.html") {
    framework::Json message{
        {"cmd", command}, {"args", args.is_null() ? framework::Json::object() : args}, {"key", app->bridge_key()}};
    return framework::Json::parse(fake->page_call(label, message.dump(), page));
  }
};

}  // namespace tarnel::testing
