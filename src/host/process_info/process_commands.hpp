#pragma once
// The process and port questions the page asks to find running emulators.
#include "src/framework/command.hpp"

namespace tarnel::process_info {

// Command {}: ids of the processes whose command line holds both "firebase"
// and "emulators:start".
framework::CommandResult find_firebase_emulator_pids(const framework::Json& args,
                                                     const framework::CommandCaller& caller);

// Command {pid}: {"cwd": ..., "exe": ...}, each null when it cannot be read,
// or "Process <pid> not found".
framework::CommandResult get_process_info(const framework::Json& args, const framework::CommandCaller& caller);

// Command {port}: the id of the process listening on the TCP port, or null.
framework::CommandResult find_pid_on_port(const framework::Json& args, const framework::CommandCaller& caller);

// Command {pid}: the TCP ports the process listens on, ascending.
framework::CommandResult get_listening_ports_for_pid(const framework::Json& args,
                                                     const framework::CommandCaller& caller);

}  // namespace tarnel::process_info
