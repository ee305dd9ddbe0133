#pragma once
// The framework's plug-ins as the application registers them, each a
// `Plugin` with its commands and set-up. The run step registers them in its
// fixed order; every command passes the command authority first, and the
// scoped ones check their targets against the scopes of the call.
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "src/framework/plugin.hpp"

namespace tarnel::framework::plugins {

// Key-value store files inside the data folder.
Plugin store_plugin();
// The release manifest and public key of the configuration's `updater`
// settings; an empty endpoint list turns updates off.
Plugin updater_plugin();
// restart (after the event loop ends, the executable starts again with the
// same arguments) and exit.
Plugin process_plugin();
// Once the event loop has ended: replaces the process by the executable when
// `restart` asked for it (the file an update installed, with the same
// arguments). Returns only when there is nothing to do or that fails.
void restart_if_requested();
Plugin notification_plugin();
// The autostart entry starts the executable with `args` (`--autostart`).
Plugin autostart_plugin(std::vector<std::string> args);
// Opens `tarnel.log` in the log folder at set-up; takes the pages' records.
Plugin log_plugin();
// Opens allowed links and folders with the desktop's programs; its page
// script hands qualifying link clicks to `open_url`.
Plugin opener_plugin();
Plugin http_plugin();
Plugin fs_plugin();
Plugin screenshots_plugin();
// Saves and restores window placement, except for the excluded labels.
Plugin window_state_plugin(std::set<std::string> excluded);
Plugin os_plugin();
// The framework's path commands (`plugin:path|...`).
Plugin path_plugin();

// The link-interception script of the opener.
extern const char kOpenerPageScript[];

}  // namespace tarnel::framework::plugins
