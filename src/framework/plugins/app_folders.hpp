#pragma once
// The application's folders in their XDG forms. Everything is computed from an
// environment snapshot so that tests can aim the folders at a temporary tree.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "src/framework/app.hpp"
#include "src/framework/scope_match.hpp"

namespace tarnel::framework::plugins {

using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// Reads the real process environment.
Environment process_environment();
// An environment made of fixed values, for tests.
Environment fixed_environment(std::map<std::string, std::string> values);

// The base of the user's data folders: XDG_DATA_HOME when it is absolute (the
// XDG rules ignore a relative one), else $HOME/.local/share; nothing when
// neither gives one.
std::optional<std::filesystem::path> user_data_home(const Environment& env);

// The folders the App is built with: <user data home>/<identifier> and its
// "logs" folder. Nothing when there is no user data home.
std::optional<AppPaths> resolve_app_paths(const std::string& identifier, const Environment& env);

struct AppFolders {
  std::filesystem::path home;
  std::filesystem::path data;       // ${XDG_DATA_HOME:-$HOME/.local/share}/<identifier>
  std::filesystem::path local_data; // same folder: this platform has no roaming split
  std::filesystem::path log;        // <data>/logs
  std::filesystem::path config;     // ${XDG_CONFIG_HOME:-$HOME/.config}/<identifier>
  std::filesystem::path cache;      // ${XDG_CACHE_HOME:-$HOME/.cache}/<identifier>
  std::filesystem::path user_data;  // ${XDG_DATA_HOME:-$HOME/.local/share}
  std::filesystem::path user_config;
  std::filesystem::path user_cache;
  std::filesystem::path download;   // XDG_DOWNLOAD_DIR of user-dirs.dirs, else $HOME/Downloads
  std::filesystem::path temp;
  std::filesystem::path autostart;  // ${XDG_CONFIG_HOME:-$HOME/.config}/autostart

  static AppFolders resolve(const std::string& identifier, const Environment& env);
};

// The folder codes that page-side path resolution sends (the framework's
// base-directory list); nothing for a code this platform does not serve.
std::optional<std::filesystem::path> base_directory(const AppFolders& folders, int code);

// The folders that the path variables of the scopes stand for.
ScopeFolders scope_folders(const AppFolders& folders);

// Reads one XDG_*_DIR entry of a user-dirs.dirs text; only "$HOME/..." and
// absolute forms are accepted, as the file's own format allows.
std::optional<std::filesystem::path> read_user_dir(const std::string& user_dirs_text, const std::string& key,
                                                   const std::filesystem::path& home);

}  // namespace tarnel::framework::plugins
