#pragma once
// The application's own folders for the host, from the process environment:
// ${XDG_DATA_HOME:-$HOME/.local/share}/app.dunmark.tarnel and its logs folder,
// found by the same rule the framework's path plug-in follows.
// Only paths are built: nothing is created or tested on disk.
#include <optional>

#include "src/framework/app.hpp"

namespace tarnel::app_paths {

// The data and log folders, or nothing when neither XDG_DATA_HOME (absolute)
// nor HOME gives a base. Read from the environment at each call.
std::optional<framework::AppPaths> resolve();

// The text a caller reports when a folder cannot be resolved.
inline constexpr char kUnknownPath[] = "unknown path";

}  // namespace tarnel::app_paths
