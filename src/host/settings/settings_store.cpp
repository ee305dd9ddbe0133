#include "src/host/settings/settings_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>

#include "src/host/app_paths/app_paths.hpp"
#include "src/framework/args.hpp"
#include "src/sysutil/file_io.hpp"
#include "src/sysutil/os_error.hpp"

namespace tarnel::settings {

namespace {

nlohmann::ordered_json load_object(const std::filesystem::path& file) {
  auto read = sysutil::read_regular_file(AT_FDCWD, file.c_str());
  if (read.error) return nlohmann::ordered_json::object();
  auto parsed = nlohmann::ordered_json::parse(read.bytes, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return nlohmann::ordered_json::object();
  return parsed;
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)), object_(load_object(file_)) {}

BoolSetting SettingsStore::get_bool(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = object_.find(std::string(key));
  if (it == object_.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<std::string> SettingsStore::set_bool_and_save(std::string_view key, bool value) {
  std::lock_guard lock(mutex_);
  object_[std::string(key)] = value;
  return save_locked();
}

std::optional<std::string> SettingsStore::save_locked() const {
  std::error_code ec;
  if (file_.has_parent_path()) {
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec) return sysutil::os_error_text(ec.value());
  }
  // Written in place, not renamed over: a read-only settings file stays refused.
  std::string text = object_.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return sysutil::os_error_text(errno);
  auto error = sysutil::write_all(fd, text);
  ::close(fd);
  return error;
}

OpenedStore open_settings_store() {
  auto paths = app_paths::resolve();
  if (!paths) return {nullptr, app_paths::kUnknownPath};
  std::filesystem::path file = paths->data / kSettingsFileName;

  // One store per resolved file path for the life of the process.
  static std::mutex stores_mutex;
  static std::map<std::filesystem::path, std::unique_ptr<SettingsStore>> stores;
  std::lock_guard lock(stores_mutex);
  auto& store = stores[file];
  if (!store) store = std::make_unique<SettingsStore>(file);
  return {store.get(), {}};
}

BoolSettingRead read_bool_setting(std::string_view key) {
  auto opened = open_settings_store();
  if (!opened.store) return {std::nullopt, opened.error};
  return {opened.store->get_bool(key), std::nullopt};
}

std::optional<std::string> write_bool_setting(std::string_view key, bool value) {
  auto opened = open_settings_store();
  if (!opened.store) return opened.error;
  return opened.store->set_bool_and_save(key, value);
}

bool is_background_presence_on() {
  // Both keys are read every time, in this order.
  auto menu_bar_icon = read_bool_setting(kShowMenuBarIcon);
  auto notifications = read_bool_setting(kShowMissingIndexNotifications);
  if (menu_bar_icon.error || menu_bar_icon.value != false) return true;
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
