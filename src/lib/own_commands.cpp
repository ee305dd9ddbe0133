#include "src/lib/own_commands.hpp"

#include <set>
#include <string_view>

#include "src/host_commands/host_commands.hpp"

namespace tarnel::lib {
namespace {

// The first argument of each command, named when a page sends raw bytes instead of an object.
std::string first_key(std::string_view name) {
  static const std::map<std::string_view, std::string_view> keys = {
      {"execute_command", "command"},
      {"find_pid_on_port", "port"},
      {"get_process_info", "pid"},
      {"get_listening_ports_for_pid", "pid"},
      {"read_project_file", "projectRoot"},
      {"write_project_file", "projectRoot"},
      {"read_last_log_lines", "lines"},
      {"update_tray_firestore_counts", "indexCount"},
      {"set_menu_bar_icon_enabled", "enabled"},
      {"set_missing_index_notifications_enabled", "enabled"},
      {"open_workspace_window", "label"},
  };
  auto found = keys.find(name);
  return found == keys.end() ? std::string() : std::string(found->second);
}

// Short window questions that answer inline on the main thread.
const std::set<std::string_view> kMainThreadCommands = {"hit_test_workspace_strip", "capture_workspace_preview"};

}  // namespace

framework::OwnCommands own_commands() {
  framework::OwnCommands table;
  for (auto& [name, handler] : host_commands::host_commands()) {
    framework::OwnCommand command;
    command.handler = std::move(handler);
    command.main_thread = kMainThreadCommands.count(name) > 0;
    command.first_key = first_key(name);
    table.emplace(name, std::move(command));
  }
  return table;
}

}  // namespace tarnel::lib
