#pragma once
// The application menu on every window, and the one menu-event listener that
// sends each chosen id to the application menu's or the tray menu's actions.
// Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "src/framework/app.hpp"

namespace tarnel::menu {

// The whole bar: "Tarnel", "Edit", "Window" and "Help".
std::vector<platform::MenuEntry> build_app_menu(const framework::App& app);
// Builds the bar and installs it for every window; the error is the platform's.
std::optional<std::string> install_app_menu(framework::App& app);

// From now on chosen items reach `handle_menu_event`; earlier ones are dropped.
void install_menu_event_listener();
// Ids beginning with "tray_" go to the tray's actions, all others to the application menu's.
void handle_menu_event(framework::App& app, const std::string& id);
void handle_app_menu_event(framework::App& app, const std::string& id);
// Creates the log folder when missing and opens it in the file manager.
std::optional<std::string> show_log_directory(framework::App& app);

}  // namespace tarnel::menu
