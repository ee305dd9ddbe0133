#pragma once
// The notification plug-in: this desktop asks no permission for
// notifications, so the permission is always granted; a notification is shown
// through the desktop's notification service on the session bus.
#include "src/framework/plugins/plugin_args.hpp"

namespace tarnel::framework::plugins {

// is_permission_granted, request_permission, permission_state, notify.
PluginCommands notification_commands();

}  // namespace tarnel::framework::plugins
