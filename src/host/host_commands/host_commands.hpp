#pragma once
// The host's commands that need no window, by the names the page calls them.
// The dispatcher registers every pair of this table.
#include <string>
#include <utility>
#include <vector>

#include "src/framework/command.hpp"

namespace tarnel::host_commands {

std::vector<std::pair<std::string, framework::CommandHandler>> host_commands();

}  // namespace tarnel::host_commands
