/*
 * Pairs command names with the functions that answer them, so that a caller can register them all
 * in one loop.
 */
#include "src/host/host_commands/host_commands.hpp"

#include "src/host/firebase_cli/firebase_tools_config.hpp"
#include "src/host/logs/log_tail.hpp"
#include "src/host/process_info/process_commands.hpp"
#include "src/host/project/execute_command.hpp"
#include "src/host/project/project_files.hpp"
#include "src/host/settings/settings_store.hpp"

namespace tarnel::host_commands {

// The vector is built anew on each call. The names are what the page sends, so renaming one here
// breaks its callers there. The same ten names also stand in kCommands of own_commands.cpp, and a
// change to one table does not reach the other.
std::vector<std::pair<std::string, framework::CommandHandler>> host_commands() {
  return {
      {"execute_command", project::execute_command},
      {"find_pid_on_port", process_info::find_pid_on_port},
      {"get_process_info", process_info::get_process_info},
      {"get_listening_ports_for_pid", process_info::get_listening_ports_for_pid},
      {"find_firebase_emulator_pids", process_info::find_firebase_emulator_pids},
      {"read_project_file", project::read_project_file},
      {"write_project_file", project::write_project_file},
      {"read_firebase_tools_config", firebase_cli::read_firebase_tools_config},
      {"read_last_log_lines", logs::read_last_log_lines},
      {"set_missing_index_notifications_enabled", settings::set_missing_index_notifications_enabled},
  };
}

}  // namespace tarnel::host_commands
