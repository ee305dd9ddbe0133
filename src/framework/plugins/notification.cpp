/*
 * Shows desktop notifications by calling Notify on the session bus, and answers the permission
 * commands with fixed values. The notify command reads title and body from its options, with
 * defaults for both, and turns an error text from show_notification into the command's error.
 */
#include "src/framework/plugins/notification.hpp"

#include <gio/gio.h>

namespace tarnel::framework::plugins {

namespace {

std::optional<std::string> show_notification(const std::string& title, const std::string& body) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    // Freed only after the message was copied, because the message belongs to the error.
    g_clear_error(&error);
    return "failed to show the notification: " + text;
  }
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Blocks the calling thread until the reply comes, at most 5000 ms. g_variant_new consumes both
  // builders, so they need no clearing; left empty, they send no actions and no hints. The final
  // -1 leaves the expiry time to the notification service.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", "Tarnel", 0u, "", title.c_str(), body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  // Released before the reply is looked at, so both outcomes give the reference back.
  g_object_unref(bus);
  if (!reply) {
    std::string text = error ? error->message : "no answer";
    g_clear_error(&error);
    return "failed to show the notification: " + text;
  }
  g_variant_unref(reply);
  return std::nullopt;
}

}  // namespace

PluginCommands notification_commands() {
  PluginCommands out;
  out.emplace_back("is_permission_granted", [](const Json&, const CommandCaller&) { return CommandResult::ok(true); });
  out.emplace_back("request_permission", [](const Json&, const CommandCaller&) { return CommandResult::ok("granted"); });
  out.emplace_back("permission_state", [](const Json&, const CommandCaller&) { return CommandResult::ok("granted"); });
  out.emplace_back("notify", [](const Json& args, const CommandCaller&) {
    const Json& options = member(args, "options");
    auto title = optional_string(options, "title").value_or("Tarnel");
    auto body = optional_string(options, "body").value_or("");
    auto err = show_notification(title, body);
    return err ? CommandResult::error(*err) : CommandResult::ok();
  });
  return out;
}

}  // namespace tarnel::framework::plugins
