/*
 * Puts the application together and runs it to its exit code. The run function registers the
 * plug-ins, the window handler, the setup hook and the commands on one builder, then obtains the
 * context, builds the application and enters the event loop, which is given the setup hook. The
 * folders are resolved early, since later start-up failures are written to a log file found
 * through them. The commands share a slot with run that stays null until the build has succeeded.
 */
#include "src/host/lib/run.hpp"

#include "src/framework/application_context.hpp"
#include "src/host/app_paths/app_paths.hpp"
#include "src/framework/core_plugins.hpp"
#include "src/framework/plugins/plugins.hpp"
#include "src/framework/log.hpp"
#include "src/host/lib/own_commands.hpp"
#include "src/host/menu/app_menu.hpp"
#include "src/host/settings/settings_store.hpp"
#include "src/host/tray/tray.hpp"
#include "src/host/window/presence.hpp"

namespace tarnel::lib {
namespace {

constexpr std::string_view kSource = "tarnel::lib";

// A start-up failure goes to standard error and, once the log folder is known,
// to the log file, which the log plug-in may not have opened yet.
int fail_startup(const std::optional<framework::AppPaths>& paths, const std::string& message) {
  // Without resolved paths there is no file to open, and a log file that is already open is left
  // as it is.
  if (paths && !framework::log::file_open()) framework::log::open_file(paths->log);
  framework::log::failure(kSource, message);
  return kStartupFailure;
}

}  // namespace

// Goes from menu to tray to window and stops at the first error, whose text is the answer; nothing
// means success. The menu listener comes last, so after a failed step chosen menu items are still
// dropped.
std::optional<std::string> setup_app(framework::App& app) {
  if (auto error = menu::install_app_menu(app)) return error;
  auto icon = settings::read_bool_setting(settings::kShowMenuBarIcon);
  if (icon.error) return *icon.error;
  // Only a value equal to false leaves the tray out; a read error has already ended the setup
  // above.
  if (icon.value != false) {
    if (auto error = tray::ensure_tray(app)) return error;
  }
  if (auto error = window::hide_main_window_on_autostart(app)) return error;
  menu::install_menu_event_listener();
  return std::nullopt;
}

int run(std::unique_ptr<platform::Platform> platform, std::vector<std::string> args) {
  framework::AppBuilder builder;
  builder.plugin(framework::plugins::store_plugin());
  builder.plugin(framework::plugins::updater_plugin());
  builder.plugin(framework::plugins::process_plugin());
  builder.plugin(framework::plugins::notification_plugin());
  builder.on_window_event(window::handle_window_event);
  builder.plugin(framework::single_instance_plugin(window::on_second_instance));
  builder.plugin(framework::plugins::autostart_plugin({"--autostart"}));
  auto paths = app_paths::resolve();
  if (!paths) return fail_startup(paths, "Failed to build the application: the data folder is unknown (HOME is not set)");
  builder.plugin(framework::plugins::log_plugin());
  builder.plugin(framework::plugins::opener_plugin());
  builder.plugin(framework::plugins::http_plugin());
  builder.plugin(framework::plugins::fs_plugin());
  builder.plugin(framework::plugins::screenshots_plugin());
  builder.plugin(framework::plugins::window_state_plugin({"demo-control-panel"}));
  builder.plugin(framework::plugins::os_plugin());
  builder.plugin(framework::plugins::path_plugin());
  builder.setup(setup_app);
  // The slot holds a plain pointer and owns nothing: the application belongs to `built`, which
  // lives until this function returns.
  auto app_slot = std::make_shared<framework::App*>(nullptr);
  builder.invoke_handler(own_commands(app_slot));

  // The context thread: on failure this ends the process with exit code 101.
  framework::ContextBuildOutcome outcome = framework::build_application_context();
  // Read before the outcome is moved into the call below, which does not come back after a
  // failure.
  if (auto lines = framework::context_failure_lines(outcome); !lines.empty()) {
    // Already on standard error; the log file gets them too.
    if (!framework::log::file_open()) framework::log::open_file(paths->log);
    for (const auto& line : lines) framework::log::file_record(framework::log::Level::error, kSource, line);
  }
  std::shared_ptr<const framework::ApplicationContext> context = framework::application_context_or_exit(std::move(outcome));

  framework::BuildOptions options;
  options.context = std::move(context);
  options.paths = *paths;
  // Looks through the arguments before they are moved into the options; the flag stays in the list
  // that is handed on.
  for (const auto& arg : args) {
    // Lets WebKitWebDriver drive the first window (tests only).
    if (arg == "--automation") options.automation = true;
  }
  options.args = std::move(args);

  auto built = builder.build(std::move(options), std::move(platform));
  if (auto* failure = std::get_if<framework::BuildFailure>(&built)) {
    return fail_startup(paths, "Failed to build the application: " + failure->message);
  }
  // A build can also end without a failure and without an application; its code then becomes the
  // exit code and the event loop is not entered.
  if (auto* exit = std::get_if<framework::BuildExit>(&built)) return exit->code;
  auto& app = *std::get<std::unique_ptr<framework::App>>(built);
  *app_slot = &app;
  framework::log::info(kSource, "Tarnel " + app.context().configuration.version + " started");
  return framework::AppBuilder::run(app, builder.setup_hook());
}

}  // namespace tarnel::lib
