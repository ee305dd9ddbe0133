#include "src/host/project/execute_command.hpp"

#include "src/framework/args.hpp"
#include "src/sysutil/child_process.hpp"
#include "src/sysutil/utf8.hpp"

namespace tarnel::project {

using framework::CommandResult;

CommandResult execute_command(const framework::Json& args, const framework::CommandCaller& caller) {
  framework::ArgReader reader(args, caller, "execute_command");
  sysutil::ChildRequest request;
  request.program = reader.text("command");
  request.args = reader.texts("args");
  request.cwd = reader.optional_text("cwd");

  auto outcome = sysutil::run_to_completion(request);
  if (outcome.error) return CommandResult::error("Failed to execute command: " + *outcome.error);
  if (!outcome.succeeded) return CommandResult::error("Command failed: " + sysutil::lossy_utf8(outcome.err));
  return CommandResult::ok(sysutil::lossy_utf8(outcome.out));
}

}  // namespace tarnel::project
