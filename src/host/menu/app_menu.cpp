/*
 * Builds the menu bar and carries out what is chosen from it. The platform calls back with an
 * item's id; once the listener flag is set, the id goes either to the tray's handler or to the one
 * here. Reload and the logs folder are handled directly, while the other items go through the
 * window code, which reveals a window and emits an event. Errors of these actions are logged,
 * since a menu choice has no caller to answer to.
 */
#include "src/host/menu/app_menu.hpp"

#include <filesystem>
#include <system_error>

#include "src/framework/file_uri.hpp"
#include "src/host/logs/log_tail.hpp"
#include "config/event_names.hpp"
#include "src/framework/log.hpp"
#include "src/host/tray/tray.hpp"
#include "src/host/window/presence.hpp"

#ifndef TARNEL_WEBSITE_URL
// A definition given by the build takes the place of this one.
#define TARNEL_WEBSITE_URL ""
#endif

namespace tarnel::menu {

// Failures of the handlers here go to standard error and to the log file.
constexpr std::string_view kFailureSource = "tarnel::menu";
namespace {

using platform::MenuEntry;
using platform::MenuRole;

// Set once and never cleared; until then the menu callback ignores what is chosen.
bool listener_installed = false;  // main thread only

}  // namespace

std::vector<MenuEntry> build_app_menu(const framework::App& app) {
  platform::AboutMetadata about;
  about.name = "Tarnel";
  about.version = app.context().configuration.version;
  about.website = TARNEL_WEBSITE_URL;
  const auto& icon = app.context().default_window_icon;
  // Without pixels the icon fields keep their defaults; otherwise the size must go along with the
  // bytes, which carry no dimensions of their own.
  if (!icon.rgba.empty()) {
    about.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
    about.icon_width = icon.width;
    about.icon_height = icon.height;
  }
  MenuEntry about_item = MenuEntry::predefined(MenuRole::about);
  about_item.label = "About Tarnel";
  about_item.about = std::move(about);

  using E = MenuEntry;
  // The ids given to E::text are what the callback receives, so each must match a comparison or a
  // table row in handle_app_menu_event. The predefined entries are given a role and no id.
  return {
      E::submenu("Tarnel", {about_item, E::separator(), E::text("settings", "Settings...", "CmdOrCtrl+,"),
                            E::text("check_for_updates", "Check for Updates..."),
                            E::text("reload", "Reload", "CmdOrCtrl+R"), E::separator(), E::predefined(MenuRole::quit)}),
      E::submenu("Edit", {E::predefined(MenuRole::undo), E::predefined(MenuRole::redo), E::separator(),
                          E::predefined(MenuRole::cut), E::predefined(MenuRole::copy), E::predefined(MenuRole::paste),
                          E::predefined(MenuRole::select_all)}),
      E::submenu("Window", {E::predefined(MenuRole::minimize), E::predefined(MenuRole::maximize), E::separator(),
                            E::predefined(MenuRole::close_window)}),
      E::submenu("Help", {E::text("report_bug", "Report Bug..."),
                          E::text("view_mutation_history", "View Mutation History..."), E::separator(),
                          E::text("open_logs_directory", "Open Logs Directory")}),
  };
}

// The callback keeps a bare pointer, so the application must outlive the installed menu. The flag
// is read at each choice, not at installation, which lets the menu be in place before the listener
// is on.
std::optional<std::string> install_app_menu(framework::App& app) {
  framework::App* a = &app;
  return app.platform().set_app_menu(build_app_menu(app), [a](const std::string& id) {
    if (listener_installed) handle_menu_event(*a, id);
  });
}

void install_menu_event_listener() { listener_installed = true; }

void handle_menu_event(framework::App& app, const std::string& id) {
  // The prefix is tested but not removed: an id such as "tray_x" arrives whole at the tray's
  // handler.
  if (id.size() >= 5 && id.compare(0, 5, "tray_") == 0) {
    tray::handle_tray_menu_event(app, id);
  } else {
    handle_app_menu_event(app, id);
  }
}

void handle_app_menu_event(framework::App& app, const std::string& id) {
  if (id == "reload") {
    // Revealing comes first because it yields the label of the window to reload; without a label
    // there is nothing to act on.
    window::Revealed revealed = window::reveal_app_window(app);
    if (!revealed.label) {
      framework::log::failure(kFailureSource, "Failed to focus window for reload: " + revealed.error);
      return;
    }
    if (auto error = app.window_action(*revealed.label, platform::WindowAction::reload)) {
      framework::log::failure(kFailureSource, "Failed to reload webview window: " + *error);
    }
    return;
  }
  if (id == "open_logs_directory") {
    if (auto error = show_log_directory(app)) {
      framework::log::failure(kFailureSource, "Failed to open logs directory: " + *error);
    }
    return;
  }
  struct Entry {
    const char* id;
    std::string_view event;
    const char* failure;
  };
  namespace events = config::events;
  static const Entry kEntries[] = {
      {"settings", events::kTrayOpenSettings, "Failed to open settings: "},
      {"report_bug", events::kTrayOpenBugReport, "Failed to open bug report: "},
      {"check_for_updates", events::kMenuCheckForUpdates, "Failed to check for updates: "},
      {"view_mutation_history", events::kTrayOpenMutationHistory, "Failed to open mutation history: "},
  };
  // An id that matches no row falls through without a message, so a new menu item does nothing
  // until it has a row or a branch here.
  for (const Entry& entry : kEntries) {
    if (id != entry.id) continue;
    if (auto error = window::reveal_and_emit(app, std::string(entry.event))) {
      framework::log::failure(kFailureSource, entry.failure + *error);
    }
    return;
  }
}

std::optional<std::string> show_log_directory(framework::App& app) {
  logs::LogDirectory folder = logs::log_directory();
  if (!folder.path) return folder.error;
  std::error_code error;
  // An existing folder is no error for this call, and the error_code form reports failures by
  // value instead of throwing them.
  std::filesystem::create_directories(*folder.path, error);
  if (error) {
    return "Failed to create log directory: " + error.message() + " (os error " + std::to_string(error.value()) + ")";
  }
  if (auto failure = app.platform().open_external(framework::file_uri(*folder.path))) {
    return "Failed to open logs directory: " + *failure;
  }
  return std::nullopt;
}

}  // namespace tarnel::menu
