#pragma once
// The application's own folders, found as the XDG base directories say:
// ${XDG_DATA_HOME:-$HOME/.local/share}/app.dunmark.tarnel and its logs folder.
// Only paths are built: nothing is created or tested on disk.
#include <filesystem>
#include <optional>
#include <string>

namespace tarnel::app_paths {

inline constexpr char kIdentifier[] = "app.dunmark.tarnel";

// The application data folder, or nothing when neither XDG_DATA_HOME (absolute)
// nor HOME gives a base. Read from the environment at each call.
std::optional<std::filesystem::path> app_data_dir();

// The application log folder: the data folder followed by "logs".
std::optional<std::filesystem::path> app_log_dir();

// The text a caller reports when a folder cannot be resolved.
inline constexpr char kUnknownPath[] = "unknown path";

}  // namespace tarnel::app_paths
