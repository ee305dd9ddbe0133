/*
 * Finds the configuration file from the environment and returns its text unparsed as a command
 * result. The path is worked out again on each call, and each failure becomes an error result with
 * its own message.
 */
#include "src/host/firebase_cli/firebase_tools_config.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "src/sysutil/file_io.hpp"
#include "src/sysutil/utf8.hpp"

namespace tarnel::firebase_cli {

namespace {

// A variable that is unset or not valid UTF-8 counts as unset.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !sysutil::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// Adds a slash only where one is missing, and none after an empty base: "/home/u/" and ".config"
// give "/home/u/.config", while "" and ".config" give the relative ".config".
std::string join(std::string base, std::initializer_list<std::string_view> parts) {
  for (auto part : parts) {
    if (!base.empty() && base.back() != '/') base += '/';
    base.append(part);
  }
  return base;
}

}  // namespace

ConfigPath firebase_tools_config_path() {
  if (auto xdg = variable("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
    return {join(*xdg, {"configstore", "firebase-tools.json"}), {}};
  }
  if (auto home = variable("HOME")) return {join(*home, {".config", "configstore", "firebase-tools.json"}), {}};
  return {std::nullopt, "HOME environment variable is not set"};
}

framework::CommandResult read_firebase_tools_config(const framework::Json&, const framework::CommandCaller&) {
  using framework::CommandResult;
  auto path = firebase_tools_config_path();
  if (!path.path) return CommandResult::error(path.error);
  struct stat info {};
  // Tested before the read so that a file that cannot be found gets the advice to log in, while
  // one that exists but cannot be read reports the cause.
  if (::stat(path.path->c_str(), &info) != 0) {
    return CommandResult::error("Firebase CLI config not found. Run `firebase login` in your terminal first.");
  }
  auto read = sysutil::read_regular_file(AT_FDCWD, path.path->c_str());
  if (read.error) return CommandResult::error("Failed to read firebase-tools.json: " + *read.error);
  // The bytes go into the result unchanged, so text that is not valid UTF-8 has to be refused
  // here.
  if (!sysutil::is_valid_utf8(read.bytes)) {
    return CommandResult::error(std::string("Failed to read firebase-tools.json: ") + sysutil::kInvalidUtf8);
  }
  return CommandResult::ok(std::move(read.bytes));
}

}  // namespace tarnel::firebase_cli
