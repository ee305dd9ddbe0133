#pragma once
#include "src/framework/command.hpp"
#include "src/host/project/emulator_suites.hpp"

namespace tarnel::project {

// Command {command, args, cwd}: runs one program with its arguments as separate
// arguments (never through a shell) and answers its standard output, or
// "Command failed: " and its standard error when it exits with another code than 0.
// Only the `node` executable of a running emulator suite's process runs
// (`program`), named by its path, and only in the working folder of such a
// process (`folder`) when a folder is given.
framework::CommandResult execute_command(const framework::Json& args, const framework::CommandCaller& caller,
                                         const ProgramCheck& program = suite_program_check(),
                                         const FolderCheck& folder = suite_folder_check());

inline constexpr char kNotASuiteWorkingFolder[] = "Working folder must be the folder of a running emulator suite";

}  // namespace tarnel::project
