/*
 * Turns a page's request into one child process and the outcome of that process into a command
 * answer. The arguments are read first, then the program check and, when a folder is given, the
 * folder check must pass before anything starts. The first refusal or failure ends the command
 * with its text.
 */
#include "src/host/project/execute_command.hpp"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "src/framework/args.hpp"
#include "src/sysutil/child_process.hpp"
#include "src/sysutil/os_error.hpp"
#include "src/sysutil/utf8.hpp"

namespace tarnel::project {

using framework::CommandResult;

CommandResult execute_command(const framework::Json& args, const framework::CommandCaller& caller,
                              const ProgramCheck& program, const FolderCheck& folder) {
  framework::ArgReader reader(args, caller, "execute_command");
  sysutil::ChildRequest request;
  request.program = reader.text("command");
  request.args = reader.texts("args");
  request.cwd = reader.optional_text("cwd");

  if (auto refusal = program(request.program)) return CommandResult::error(*refusal);
  if (request.cwd) {
    // realpath allocates the buffer it returns, so the pointer frees it on every way out.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(request.cwd->c_str(), nullptr), &std::free);
    if (!real) return CommandResult::error("Failed to execute command: " + sysutil::os_error_text(errno));
    // The check's own text speaks of a project root, so only its verdict is used here.
    if (folder(real.get())) return CommandResult::error(kNotASuiteWorkingFolder);
  }

  auto outcome = sysutil::run_to_completion(request);
  if (outcome.error) return CommandResult::error("Failed to execute command: " + *outcome.error);
  if (!outcome.succeeded) return CommandResult::error("Command failed: " + sysutil::lossy_utf8(outcome.err));
  return CommandResult::ok(sysutil::lossy_utf8(outcome.out));
}

}  // namespace tarnel::project
