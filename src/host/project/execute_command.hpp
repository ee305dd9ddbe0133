#pragma once
#include "src/framework/command.hpp"

namespace tarnel::project {

// Command {command, args, cwd}: runs one program with its arguments as separate
// arguments (never through a shell) and answers its standard output, or
// "Command failed: " and its standard error when it exits with another code than 0.
framework::CommandResult execute_command(const framework::Json& args, const framework::CommandCaller& caller);

}  // namespace tarnel::project
