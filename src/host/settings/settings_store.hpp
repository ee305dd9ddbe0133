#pragma once
// settings.json: the host's own two booleans, kept in one store per file per
// process. The file is read once, at the first opening; every later read and
// write works on the copy in memory, and every write saves the whole object.
// Members the host does not know stay as they were.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "src/framework/command.hpp"

namespace tarnel::settings {

inline constexpr char kSettingsFileName[] = "settings.json";
inline constexpr char kShowMenuBarIcon[] = "showMenuBarIcon";
inline constexpr char kShowMissingIndexNotifications[] = "showMissingIndexNotifications";

// Stored true, stored false, or absent: a missing key and a value that is not
// a JSON boolean both read as absent.
using BoolSetting = std::optional<bool>;

// The in-memory copy of one settings file. Any thread; mutex_ guards object_.
class SettingsStore {
 public:
  // Loads the file; a missing or unreadable file, or one that is not a JSON
  // object, gives an empty store.
  explicit SettingsStore(std::filesystem::path file);

  BoolSetting get_bool(std::string_view key) const;

  // Sets the key in memory, then writes the whole object to the file (creating
  // its folder). Answers the error text when the save fails; the new value stays
  // in memory all the same.
  std::optional<std::string> set_bool_and_save(std::string_view key, bool value);

  const std::filesystem::path& file() const { return file_; }

 private:
  std::optional<std::string> save_locked() const;

  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  nlohmann::ordered_json object_;
};

// The store of settings.json in the application data folder as the environment
// names it now: one store per resolved path, living until the process ends.
// The error text is "unknown path" when the folder cannot be resolved.
struct OpenedStore {
  SettingsStore* store = nullptr;
  std::string error;
};
OpenedStore open_settings_store();

struct BoolSettingRead {
  BoolSetting value;
  std::optional<std::string> error;
};

// The one reader and the one writer of the host's settings.
BoolSettingRead read_bool_setting(std::string_view key);
std::optional<std::string> write_bool_setting(std::string_view key, bool value);

// Whether the application keeps running with no window shown: the tray icon is
// wanted (stored true, absent or unreadable), or it is stored off and
// missing-index notifications are stored on. Never fails.
bool is_background_presence_on();

// Command: copies the page's missing-index notification setting into the file.
framework::CommandResult set_missing_index_notifications_enabled(const framework::Json& args,
                                                                 const framework::CommandCaller& caller);

}  // namespace tarnel::settings
