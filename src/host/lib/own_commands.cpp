#include "src/host/lib/own_commands.hpp"

#include <set>
#include <string_view>

#include "src/host/host_commands/host_commands.hpp"
#include "src/host/tray/tray.hpp"
#include "src/host/window/demo_panel.hpp"
#include "src/host/window/workspace.hpp"

namespace tarnel::lib {
namespace {

// Short window questions that answer inline on the main thread.
const std::set<std::string_view> kMainThreadCommands = {"hit_test_workspace_strip", "capture_workspace_preview"};

using AppCommand = framework::CommandResult (*)(framework::App&, const framework::Json&, const framework::CommandCaller&);

}  // namespace

framework::OwnCommands own_commands(AppSlot app) {
  std::vector<std::pair<std::string, framework::CommandHandler>> handlers = host_commands::host_commands();
  const std::pair<const char*, AppCommand> with_app[] = {
      {"open_workspace_window", window::open_workspace_window},
      {"open_demo_control_panel", window::open_demo_control_panel},
      {"hit_test_workspace_strip", window::hit_test_workspace_strip},
      {"capture_workspace_preview", window::capture_workspace_preview},
      {"update_tray_firestore_counts", tray::update_tray_firestore_counts},
      {"set_menu_bar_icon_enabled", tray::set_menu_bar_icon_enabled},
  };
  for (const auto& [name, command] : with_app) {
    handlers.emplace_back(name, [app, command](const framework::Json& args, const framework::CommandCaller& caller) {
      return command(**app, args, caller);
    });
  }

  framework::OwnCommands table;
  for (auto& [name, handler] : handlers) {
    framework::OwnCommand command;
    command.handler = std::move(handler);
    command.main_thread = kMainThreadCommands.count(name) > 0;
    table.emplace(name, std::move(command));
  }
  return table;
}

}  // namespace tarnel::lib
