/*
 * Runs a program named by a caller's JSON arguments and turns its outcome into a command result.
 * All arguments are read before the program starts, so a malformed one starts nothing.
 */
#include "src/project/execute_command.hpp"

#include "src/command_args/command_args.hpp"
#include "src/sysutil/child_process.hpp"
#include "src/sysutil/utf8.hpp"

namespace tarnel::project {

framework::CommandResult execute_command(const framework::Json& args, const framework::CommandCaller&) {
  using framework::CommandResult;
  constexpr char kName[] = "execute_command";
  auto command = command_args::read_string(kName, args, "command");
  if (!command) return CommandResult::error(command.error);
  auto arguments = command_args::read_string_list(kName, args, "args");
  if (!arguments) return CommandResult::error(arguments.error);
  auto cwd = command_args::read_optional_string(kName, args, "cwd");
  if (!cwd) return CommandResult::error(cwd.error);

  // Blocks this thread until the program has ended.
  auto outcome = sysutil::run_to_completion({*command, *arguments, *cwd});
  if (outcome.error) return CommandResult::error("Failed to execute command: " + *outcome.error);
  // Only one stream is passed on: standard error after a failure, standard output after success.
  // Invalid UTF-8 in it is replaced.
  if (!outcome.succeeded) return CommandResult::error("Command failed: " + sysutil::lossy_utf8(outcome.err));
  return CommandResult::ok(sysutil::lossy_utf8(outcome.out));
}

}  // namespace tarnel::project
