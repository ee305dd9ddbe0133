/*
 * Turns the process and port lookups into commands: an argument is read by name where one is
 * needed, the lookup runs, and its answer becomes JSON or an error text.
 */
#include "src/host/process_info/process_commands.hpp"

#include "src/framework/args.hpp"
#include "src/host/process_info/listening_ports.hpp"
#include "src/host/process_info/proc_table.hpp"

namespace tarnel::process_info {

using framework::CommandResult;
using framework::Json;

// A process whose command line cannot be read yields an empty text, which does not match. No match
// at all gives an empty array, not an error.
CommandResult find_firebase_emulator_pids(const Json&, const framework::CommandCaller&) {
  Json pids = Json::array();
  for (std::uint32_t pid : list_process_ids()) {
    if (is_emulator_suite_command_line(joined_command_line(pid))) pids.push_back(pid);
  }
  return CommandResult::ok(std::move(pids));
}

CommandResult get_process_info(const Json& args, const framework::CommandCaller& caller) {
  std::uint32_t pid = framework::ArgReader(args, caller, "get_process_info").u32("pid");
  // Checked first because a failed link read becomes null, which could not tell a missing process
  // from an unreadable link.
  if (!is_process(pid)) return CommandResult::error("Process " + std::to_string(pid) + " not found");
  auto as_json = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); };
  return CommandResult::ok(
      Json{{"cwd", as_json(read_process_link(pid, "cwd"))}, {"exe", as_json(read_process_link(pid, "exe"))}});
}

CommandResult find_pid_on_port(const Json& args, const framework::CommandCaller& caller) {
  std::uint16_t port = framework::ArgReader(args, caller, "find_pid_on_port").u16("port");
  auto owner = lookup_pid_on_port(port);
  if (owner.error) return CommandResult::error(*owner.error);
  // Null stands both for a port without a listener and for a listener whose descriptors cannot be
  // read.
  return CommandResult::ok(owner.pid ? Json(*owner.pid) : Json(nullptr));
}

CommandResult get_listening_ports_for_pid(const Json& args, const framework::CommandCaller& caller) {
  std::uint32_t pid = framework::ArgReader(args, caller, "get_listening_ports_for_pid").u32("pid");
  // An id that names no process gives an empty list here, unlike get_process_info, which answers
  // with an error.
  auto listening = lookup_ports_for_pid(pid);
  if (listening.error) return CommandResult::error(*listening.error);
  return CommandResult::ok(Json(listening.ports));
}

}  // namespace tarnel::process_info
