#include "src/lib/own_commands.hpp"

#include <set>
#include <string_view>

#include "src/host_commands/host_commands.hpp"

namespace tarnel::lib {
namespace {

// Short window questions that answer inline on the main thread.
const std::set<std::string_view> kMainThreadCommands = {"hit_test_workspace_strip", "capture_workspace_preview"};

}  // namespace

framework::OwnCommands own_commands() {
  framework::OwnCommands table;
  for (auto& [name, handler] : host_commands::host_commands()) {
    framework::OwnCommand command;
    command.handler = std::move(handler);
    command.main_thread = kMainThreadCommands.count(name) > 0;
    table.emplace(name, std::move(command));
  }
  return table;
}

}  // namespace tarnel::lib
