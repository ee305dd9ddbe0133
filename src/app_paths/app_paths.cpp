/*
 * Derives the log folder from the data folder and the data folder from an environment base, so a
 * missing base passes through both as an empty result.
 */
#include "src/app_paths/app_paths.hpp"

#include <cstdlib>

namespace tarnel::app_paths {

namespace {

std::optional<std::filesystem::path> data_home() {
  // XDG base-directory rules say a relative XDG_DATA_HOME is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg);
  }
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, since it would otherwise give the relative path .local/share.
  if (home == nullptr || home[0] == '\0') return std::nullopt;
  return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace

std::optional<std::filesystem::path> app_data_dir() {
  auto base = data_home();
  if (!base) return std::nullopt;
  return *base / kIdentifier;
}

std::optional<std::filesystem::path> app_log_dir() {
  auto data = app_data_dir();
  if (!data) return std::nullopt;
  return *data / "logs";
}

}  // namespace tarnel::app_paths
