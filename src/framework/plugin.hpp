#pragma once
// A plug-in: a name, its commands and an optional set-up. Pages address its
// commands as "plugin:<name>|<command>"; every such call passes the command
// authority before the handler runs.
//
// The application builder takes plug-ins in order and, when the application is
// built, runs their set-ups in that order on the main thread. A set-up that
// returns an error text stops the start-up (exit code 101).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "src/framework/command.hpp"

namespace tarnel::framework {

class App;

// The App for handlers made before it exists: the plug-in's set-up fills the
// slot once, and the App outlives every command.
using AppSlot = std::shared_ptr<App*>;

struct Plugin {
  std::string name;  // "store", "log", "fs", ...
  // By command name, e.g. "read_text_file". Handlers run on a worker thread
  // unless their name is also in `main_thread`.
  std::map<std::string, CommandHandler> commands;
  // Commands that must run on the event loop's thread (short window questions).
  std::set<std::string> main_thread;
  // Runs once during the build, in registration order, on the main thread.
  // The App outlives every command, so handlers may keep a pointer to it.
  std::function<std::optional<std::string>(App& app)> setup;
  // A script added to every page of the application's own origin, before the
  // page's own scripts run (for example the opener's link interception).
  std::string page_script;
};

// A set-up that only fills the slot.
inline std::function<std::optional<std::string>(App& app)> fill_app_slot(AppSlot slot) {
  return [slot](App& app) -> std::optional<std::string> {
    *slot = &app;
    return std::nullopt;
  };
}

}  // namespace tarnel::framework
