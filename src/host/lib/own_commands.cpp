/*
 * Turns a constant table of command names, functions and threads into the command map that the
 * framework takes. own_commands walks the rows, and handler_of gives both kinds of function one
 * handler signature by binding the application slot to those that need it.
 */
#include "src/host/lib/own_commands.hpp"

#include <string_view>
#include <variant>

#include "src/host/firebase_cli/firebase_tools_config.hpp"
#include "src/host/logs/log_tail.hpp"
#include "src/host/process_info/process_commands.hpp"
#include "src/host/project/execute_command.hpp"
#include "src/host/project/project_files.hpp"
#include "src/host/settings/settings_store.hpp"
#include "src/host/tray/tray.hpp"
#include "src/host/window/demo_panel.hpp"
#include "src/host/window/workspace.hpp"

namespace tarnel::lib {
namespace {

using PlainCommand = framework::CommandResult (*)(const framework::Json&, const framework::CommandCaller&);
using AppCommand = framework::CommandResult (*)(framework::App&, const framework::Json&, const framework::CommandCaller&);

// Decides the flag that own_commands passes on with each handler: true for main, false for worker.
enum class Thread { worker, main };

struct Row {
  std::string_view name;
  std::variant<PlainCommand, AppCommand> command;
  // Short window questions answer inline on the main thread; everything else
  // runs on a worker.
  Thread thread = Thread::worker;
};

// The signature of each function selects the variant alternative, so a row needs no mark for
// whether it takes the App. A row that names no thread runs on a worker; a command that must run
// on the main thread has to say so here.
constexpr Row kCommands[] = {
    {"execute_command", [](const framework::Json& a, const framework::CommandCaller& c) { return project::execute_command(a, c); }},
    {"find_pid_on_port", process_info::find_pid_on_port},
    {"get_process_info", process_info::get_process_info},
    {"get_listening_ports_for_pid", process_info::get_listening_ports_for_pid},
    {"find_firebase_emulator_pids", process_info::find_firebase_emulator_pids},
    {"read_project_file", [](const framework::Json& a, const framework::CommandCaller& c) { return project::read_project_file(a, c); }},
    {"write_project_file", [](const framework::Json& a, const framework::CommandCaller& c) { return project::write_project_file(a, c); }},
    {"read_firebase_tools_config", firebase_cli::read_firebase_tools_config},
    {"read_last_log_lines", logs::read_last_log_lines},
    {"set_missing_index_notifications_enabled", settings::set_missing_index_notifications_enabled},
    {"open_workspace_window", window::open_workspace_window},
    {"open_demo_control_panel", window::open_demo_control_panel},
    {"hit_test_workspace_strip", window::hit_test_workspace_strip, Thread::main},
    {"capture_workspace_preview", window::capture_workspace_preview, Thread::main},
    {"update_tray_firestore_counts", tray::update_tray_firestore_counts},
    {"set_menu_bar_icon_enabled", tray::set_menu_bar_icon_enabled},
};

// A plain function is returned as it is. An App function is wrapped in a closure that holds its
// own copy of the slot.
framework::CommandHandler handler_of(const Row& row, const AppSlot& app) {
  if (auto plain = std::get_if<PlainCommand>(&row.command)) return *plain;
  return [app, command = std::get<AppCommand>(row.command)](const framework::Json& args,
                                                           const framework::CommandCaller& caller) {
    // The slot is dereferenced at the call and not when the table is built, so the App has to be
    // in place by the first command, not before own_commands runs.
    return command(**app, args, caller);
  };
}

}  // namespace

framework::OwnCommands own_commands(AppSlot app) {
  framework::OwnCommands table;
  for (const Row& row : kCommands) {
    table.emplace(std::string(row.name), framework::OwnCommand{handler_of(row, app), row.thread == Thread::main});
  }
  return table;
}

}  // namespace tarnel::lib
