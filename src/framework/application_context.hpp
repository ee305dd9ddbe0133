#pragma once
// The one value the application is built from: configuration, package
// information, icons, the command authority and the embedded web assets.
// Built once at start-up on a thread of its own, then moved to the run step and
// read-only for the life of the process.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/configuration.hpp"
#include "config/embedded_assets.hpp"
#include "src/framework/command_authority.hpp"

namespace tarnel::framework {

struct ApplicationContext {
  config::Configuration configuration;
  config::PackageInfo package_info;
  std::optional<config::WindowIcon> app_icon;  // absent
  config::WindowIcon default_window_icon;
  std::optional<config::WindowIcon> tray_icon;  // absent: the host makes its own from the default window icon
  CommandAuthority authority;
  const config::EmbeddedAssetTable* assets;  // constant data; never copied
  config::SecurityConfig::Pattern pattern = config::SecurityConfig::Pattern::plain;
  std::optional<std::string> plugin_global_scripts;  // absent: pages import the library

  const config::EmbeddedAssetTable& asset_table() const { return *assets; }
};

// The command authority over the built-in manifests and application capability.
CommandAuthority build_command_authority();

// Builds the context from the build's constants and the asset table. Runs on the
// context thread. Throws ContextBuildError naming the value that failed.
ApplicationContext generated_context(const config::EmbeddedAssetTable& assets);

struct ContextBuildOutcome {
  std::unique_ptr<ApplicationContext> context;  // set on success
  enum class Failure { none, thread, build } failure = Failure::none;
  std::string message;  // the failure, as the run step reports it
};

// The lines a failed build writes to standard error, in order; none on success.
std::vector<std::string> context_failure_lines(const ContextBuildOutcome& outcome);

inline constexpr std::size_t kContextThreadStack = 8u * 1024 * 1024;

// Runs `build` on a new thread with an 8 MiB stack, named for what it does, and
// joins it. The thread failing to start gives Failure::thread with "unable to
// create thread with 8MiB stack: " and the system's error; `build` throwing
// gives Failure::build with the error's text (already written to stderr).
ContextBuildOutcome run_context_thread(const std::function<ApplicationContext()>& build);

// The run step's use: generated_context on its own thread.
ContextBuildOutcome build_application_context(const config::EmbeddedAssetTable& assets = config::embedded_assets());

// Ends the process the way start-up failures do: the thread failure's message,
// or one line saying that creating the application context failed, and exit
// code 101. Returns the context otherwise.
std::unique_ptr<ApplicationContext> application_context_or_exit(ContextBuildOutcome outcome);

}  // namespace tarnel::framework
