/*
 * Computes where an application keeps its files from an environment lookup function.
 * AppFolders::resolve fills the whole set in one pass, each folder built from those set before it.
 * resolve_app_paths gives just the data and log folders and answers nothing when no base can be
 * found. scope_folders and base_directory then turn the finished set into lookups by variable name
 * and by numeric code.
 */
#include "src/framework/plugins/app_folders.hpp"

#include <fcntl.h>

#include <cstdlib>
#include <sstream>

#include "src/sysutil/file_io.hpp"

namespace tarnel::framework::plugins {

namespace fs = std::filesystem;

// Each lookup calls getenv anew, so a later change to the process environment is seen. The value
// is copied because the pointer belongs to the environment and may go stale.
Environment process_environment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

// The closure owns the map, so the caller's values need not outlive it. A name mapped to an empty
// text counts as present here, and the callers test for empty themselves.
Environment fixed_environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

namespace {

// XDG base variables count only when set to an absolute path.
std::optional<fs::path> xdg_variable(const Environment& env, const char* name) {
  auto value = env(name);
  if (value && !value->empty() && (*value)[0] == '/') return fs::path(*value);
  return std::nullopt;
}

// A relative value such as "data" falls back just like an unset variable.
fs::path xdg_base(const Environment& env, const char* name, const fs::path& fallback) {
  return xdg_variable(env, name).value_or(fallback);
}

// The identifier must be relative, since joining an absolute path would discard user_data. With
// /home/u/.local/share and "demo" the log folder is /home/u/.local/share/demo/logs.
AppPaths app_paths_under(const fs::path& user_data, const std::string& identifier) {
  fs::path data = user_data / identifier;
  return {data, data / "logs"};
}

std::string read_file_text(const fs::path& path) { return sysutil::read_regular_file(AT_FDCWD, path.c_str()).bytes; }

}  // namespace

std::optional<fs::path> user_data_home(const Environment& env) {
  if (auto xdg = xdg_variable(env, "XDG_DATA_HOME")) return xdg;
  auto home = env("HOME");
  if (!home || home->empty()) return std::nullopt;
  return fs::path(*home) / ".local/share";
}

std::optional<AppPaths> resolve_app_paths(const std::string& identifier, const Environment& env) {
  auto base = user_data_home(env);
  if (!base) return std::nullopt;
  return app_paths_under(*base, identifier);
}

// The last usable entry for the key wins. A line with an unaccepted value is passed over and
// leaves an earlier result in place.
std::optional<fs::path> read_user_dir(const std::string& text, const std::string& key, const fs::path& home) {
  std::istringstream lines(text);
  std::string line;
  std::optional<fs::path> found;
  while (std::getline(lines, line)) {
    auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // The "=" is part of the comparison, so a longer key with the same beginning does not match,
    // nor does a space before the sign.
    if (line.compare(start, key.size() + 1, key + "=") != 0) continue;
    std::string value = line.substr(start + key.size() + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // A backslash is dropped and the character after it is kept as it stands, so a\"b becomes
      // a"b. A lone backslash at the very end stays.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unescaped += value[i];
    }
    if (unescaped == "$HOME" || unescaped == "$HOME/") {
      // The folder set to the home folder itself means the user turned it off.
      found = std::nullopt;
      continue;
    }
    if (unescaped.rfind("$HOME/", 0) == 0) {
      // Six is the length of "$HOME/", so "$HOME/Files" leaves "Files" to join to home.
      found = home / unescaped.substr(6);
    } else if (!unescaped.empty() && unescaped[0] == '/') {
      found = fs::path(unescaped);
    }
  }
  return found;
}

AppFolders AppFolders::resolve(const std::string& identifier, const Environment& env) {
  AppFolders f;
  auto home = env("HOME");
  // Unlike resolve_app_paths, this always yields a folder: without HOME the root stands in. It
  // must be set first, as the fallbacks below build on it.
  f.home = (home && !home->empty()) ? fs::path(*home) : fs::path("/");
  f.user_data = user_data_home(env).value_or(f.home / ".local/share");
  f.user_config = xdg_base(env, "XDG_CONFIG_HOME", f.home / ".config");
  f.user_cache = xdg_base(env, "XDG_CACHE_HOME", f.home / ".cache");
  AppPaths own = app_paths_under(f.user_data, identifier);
  f.data = own.data;
  f.local_data = own.data;
  f.log = own.log;
  f.config = f.user_config / identifier;
  f.cache = f.user_cache / identifier;
  f.autostart = f.user_config / "autostart";
  auto tmp = env("TMPDIR");
  f.temp = (tmp && !tmp->empty() && (*tmp)[0] == '/') ? fs::path(*tmp) : fs::path("/tmp");
  // Needs user_config from above. A missing entry and one that is turned off both give no value
  // and so end at Downloads.
  auto download = read_user_dir(read_file_text(f.user_config / "user-dirs.dirs"), "XDG_DOWNLOAD_DIR", f.home);
  f.download = download.value_or(f.home / "Downloads");
  return f;
}

// $DATA and $LOCALDATA name the same folder, as do $APPDATA and $APPLOCALDATA. The autostart
// folder has no variable here.
ScopeFolders scope_folders(const AppFolders& f) {
  return {{"$APPDATA", f.data},     {"$APPLOCALDATA", f.local_data}, {"$APPLOG", f.log},
          {"$APPCONFIG", f.config}, {"$APPCACHE", f.cache},          {"$DOWNLOAD", f.download},
          {"$HOME", f.home},        {"$TEMP", f.temp},               {"$DATA", f.user_data},
          {"$LOCALDATA", f.user_data}, {"$CONFIG", f.user_config},   {"$CACHE", f.user_cache}};
}

std::optional<fs::path> base_directory(const AppFolders& f, int code) {
  switch (code) {
    case 2: return f.user_cache;
    case 3: return f.user_config;
    case 4: return f.user_data;
    case 5: return f.user_data;
    case 7: return f.download;
    case 12: return f.temp;
    case 13: return f.config;
    case 14: return f.data;
    case 15: return f.local_data;
    case 16: return f.cache;
    case 17: return f.log;
    case 21: return f.home;
    default: return std::nullopt;
  }
}

}  // namespace tarnel::framework::plugins
