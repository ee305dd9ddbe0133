#pragma once
// settings.json: the host's own two booleans, in the key-value store of the
// application data folder, the same store object the store plug-in answers for
// that file. The file is read once, at the first opening in the process; every
// later read and write works on the copy in memory, and every write saves the
// whole object. Members the host does not know stay as they were.
#include <optional>
#include <string>
#include <string_view>

#include "src/framework/command.hpp"

namespace tarnel::settings {

inline constexpr char kSettingsFileName[] = "settings.json";
inline constexpr char kShowMenuBarIcon[] = "showMenuBarIcon";
inline constexpr char kShowMissingIndexNotifications[] = "showMissingIndexNotifications";

// Stored true, stored false, or absent: a missing key and a value that is not
// a JSON boolean both read as absent.
using BoolSetting = std::optional<bool>;

struct BoolSettingRead {
  BoolSetting value;
  std::optional<std::string> error;
};

// The one reader and the one writer of the host's settings. The folder is the
// application's data folder as the environment names it now; both fail with
// "unknown path" when it cannot be resolved. A failed save answers the store's
// own error text and keeps the new value in memory.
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
