/*
 * Passes the configured identifier and the process environment to the framework's resolver, which
 * picks the folders.
 */
#include "src/host/app_paths/app_paths.hpp"

#include "config/configuration.hpp"
#include "src/framework/plugins/app_folders.hpp"

namespace tarnel::app_paths {

std::optional<framework::AppPaths> resolve() {
  return framework::plugins::resolve_app_paths(config::kIdentifier, framework::plugins::process_environment());
}

}  // namespace tarnel::app_paths
