#pragma once
// The plug-ins whose work is small: page records into the native log, the
// operating system's facts, the application's folders, start at login.
#include <filesystem>
#include <string>
#include <vector>

#include "src/framework/plugins/app_folders.hpp"
#include "src/framework/plugins/plugin_args.hpp"

namespace tarnel::framework::plugins {

// log: one record of a page at its level, with "webview:<location>" (or
// "webview") as its source.
PluginCommands log_commands();

// os: arch, exe_extension, family, locale, os_type, platform, version.
struct OsFacts {
  std::string arch;
  std::string version;
  std::optional<std::string> locale;  // a language tag such as "en-US"
};
OsFacts read_os_facts(const Environment& env);
// "de_DE.UTF-8" -> "de-DE"; "C" and "POSIX" name no language.
std::optional<std::string> locale_tag(const std::string& posix_locale);
PluginCommands os_commands(OsFacts facts);

// path: resolve_directory (by the framework's folder code, with an optional
// path below it), join, and the plain path helpers.
PluginCommands path_commands(AppFolders folders);

// autostart: an XDG autostart entry that starts the executable with the
// launch arguments.
class Autostart {
 public:
  Autostart(std::filesystem::path autostart_folder, std::string identifier, std::string app_name,
            std::filesystem::path executable, std::vector<std::string> args);
  std::optional<std::string> enable() const;
  std::optional<std::string> disable() const;
  bool is_enabled() const;
  std::string entry_text() const;
  const std::filesystem::path& entry_file() const { return entry_; }
  PluginCommands commands() const;

 private:
  std::filesystem::path entry_;
  std::string app_name_;
  std::filesystem::path executable_;
  std::vector<std::string> args_;
};

// Quotes one argument for the Exec key of a desktop entry.
std::string desktop_exec_argument(const std::string& arg);

// The executable of this process, as it is when asked (before an update
// renames a new file over it).
std::filesystem::path current_executable();

}  // namespace tarnel::framework::plugins
