/*
 * Pairs four command names with the functions that serve them. The list is built anew and returned
 * by value, so own_commands may move each handler out into its table.
 */
#include "src/host_commands/host_commands.hpp"

#include "src/project/execute_command.hpp"
#include "src/project/project_files.hpp"
#include "src/settings/settings_store.hpp"

namespace tarnel::host_commands {

std::vector<std::pair<std::string, framework::CommandHandler>> host_commands() {
  return {
      {"execute_command", project::execute_command},
      {"read_project_file", project::read_project_file},
      {"write_project_file", project::write_project_file},
      {"set_missing_index_notifications_enabled", settings::set_missing_index_notifications_enabled},
  };
}

}  // namespace tarnel::host_commands
