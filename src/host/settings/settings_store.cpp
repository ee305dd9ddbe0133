/*
 * Reads and writes boolean settings by key through one shared store. Each call opens the store
 * through open_settings_store, which resolves the data folder anew and hands back either the store
 * or an error text. Errors are returned as values, so a caller can tell an unreadable setting from
 * an absent one.
 */
#include "src/host/settings/settings_store.hpp"

#include <memory>
#include <variant>

#include "src/framework/args.hpp"
#include "src/framework/plugins/store.hpp"
#include "src/host/app_paths/app_paths.hpp"

namespace tarnel::settings {

namespace {

// A null store means the opening failed, and error then holds the reason.
struct Opened {
  std::shared_ptr<framework::plugins::Store> store;
  std::string error;
};

// The store of settings.json, loaded at its first opening in the process.
Opened open_settings_store() {
  auto paths = app_paths::resolve();
  if (!paths) return {nullptr, app_paths::kUnknownPath};
  auto opened = framework::plugins::StoreRegistry::of_folder(paths->data)->open_or_empty(kSettingsFileName);
  if (auto* error = std::get_if<std::string>(&opened)) return {nullptr, *error};
  return {std::get<std::shared_ptr<framework::plugins::Store>>(opened), {}};
}

}  // namespace

BoolSettingRead read_bool_setting(std::string_view key) {
  auto opened = open_settings_store();
  if (!opened.store) return {std::nullopt, opened.error};
  auto value = opened.store->get(std::string(key));
  // A value of another type, such as the string "true", is neither converted nor reported as an
  // error.
  if (!value || !value->is_boolean()) return {std::nullopt, std::nullopt};
  return {value->get<bool>(), std::nullopt};
}

std::optional<std::string> write_bool_setting(std::string_view key, bool value) {
  auto opened = open_settings_store();
  if (!opened.store) return opened.error;
  return opened.store->set(std::string(key), value);
}

bool is_background_presence_on() {
  // Both keys are read every time, in this order.
  auto menu_bar_icon = read_bool_setting(kShowMenuBarIcon);
  auto notifications = read_bool_setting(kShowMissingIndexNotifications);
  // An absent value compares unequal to false, so only a stored false gets past this line.
  if (menu_bar_icon.error || menu_bar_icon.value != false) return true;
  // Here absence counts the other way: with the icon stored off, a missing or unreadable
  // notification setting answers false.
  return !notifications.error && notifications.value == true;
}

framework::CommandResult set_missing_index_notifications_enabled(const framework::Json& args,
                                                                 const framework::CommandCaller& caller) {
  bool enabled = framework::ArgReader(args, caller, "set_missing_index_notifications_enabled").boolean("enabled");
  if (auto error = write_bool_setting(kShowMissingIndexNotifications, enabled)) {
    return framework::CommandResult::error(*error);
  }
  return framework::CommandResult::ok(nullptr);
}

}  // namespace tarnel::settings
