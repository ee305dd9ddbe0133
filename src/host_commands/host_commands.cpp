#include "src/host_commands/host_commands.hpp"

#include "src/settings/settings_store.hpp"

namespace tarnel::host_commands {

std::vector<std::pair<std::string, framework::CommandHandler>> host_commands() {
  return {
      {"set_missing_index_notifications_enabled", settings::set_missing_index_notifications_enabled},
  };
}

}  // namespace tarnel::host_commands
