/*
 * Turns the plug-ins' command tables into Plugin objects and ties them to the App, which they get
 * to know only in set-up. Some go through late_plugin, whose commands answer an error until set-up
 * has made the real handlers. Others share a slot, a pointer to the App that set-up fills and
 * handlers follow when called, so those handlers need set-up to have run. Opening links, listing
 * windows and exiting are handed to the App through call_on_main or post. A restart is only noted
 * by its command; restart_if_requested carries it out after the event loop.
 */
#include "src/framework/plugins/plugins.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "src/framework/app.hpp"
#include "src/framework/file_uri.hpp"
#include "src/framework/log.hpp"
#include "src/framework/plugins/app_folders.hpp"
#include "src/framework/plugins/fs_plugin.hpp"
#include "src/framework/plugins/http_plugin.hpp"
#include "src/framework/plugins/notification.hpp"
#include "src/framework/plugins/screenshots.hpp"
#include "src/framework/plugins/small_plugins.hpp"
#include "src/framework/plugins/store.hpp"
#include "src/framework/plugins/updater.hpp"
#include "src/framework/plugins/window_state.hpp"

namespace tarnel::framework::plugins {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSource = "tarnel::plugins";

// The application's folders: data and log as the App was built with them,
// the rest in their XDG forms.
AppFolders folders_of(const App& app) {
  auto folders = AppFolders::resolve(app.context().configuration.identifier, process_environment());
  folders.data = app.paths().data;
  // The same folder as data, so what is written through one is found through the other.
  folders.local_data = app.paths().data;
  folders.log = app.paths().log;
  return folders;
}

// The checks of one call, from the command authority's scopes for it; the
// folders are the App's, known once set-up has run.
ScopeLookup authority_scopes(AppSlot slot) {
  // Only the slot is captured, so this can be called before the App is known; App, folders and
  // checks are looked up anew for each call.
  return [slot](const std::string& key, const CommandCaller& caller) {
    App& app = **slot;
    // The qualified name means the function of plugin_args.hpp, which takes the authority and the
    // folders, not this one, which takes a slot.
    return plugins::authority_scopes([&app]() -> const CommandAuthority& { return app.context().authority; },
                                     scope_folders(folders_of(app)))(key, caller);
  };
}

// Handlers that point into `owner` keep it alive.
template <typename T>
PluginCommands keep_alive(std::shared_ptr<T> owner, PluginCommands commands) {
  // Each handler is wrapped in one that also holds a copy of owner, so the object lives as long as
  // the last of its handlers. Callers need this because their own pointer is a local of the set-up
  // function.
  for (auto& [name, handler] : commands)
    handler = [owner, h = std::move(handler)](const Json& args, const CommandCaller& c) { return h(args, c); };
  return commands;
}

Plugin with_commands(std::string name, const PluginCommands& commands) {
  Plugin plugin;
  plugin.name = std::move(name);
  // A name that occurs twice keeps its last handler.
  for (const auto& [command, handler] : commands) plugin.commands[command] = handler;
  return plugin;
}

// Commands whose handlers need the App are made in set-up; until then the
// plug-in answers through a forwarding table.
struct LateCommands {
  std::mutex mutex;
  std::map<std::string, CommandHandler> handlers;  // guarded by mutex
};

// The commands are registered at once under `names`, while `make` supplies their handlers during
// set-up. Both must agree: a handler made under a name missing from `names` is never reached, and
// a listed name without a handler goes on answering "plugin not ready".
Plugin late_plugin(std::string name, std::vector<std::string> names,
                   std::function<std::optional<std::string>(App&, PluginCommands&)> make) {
  auto late = std::make_shared<LateCommands>();
  Plugin plugin;
  plugin.name = std::move(name);
  for (const auto& command : names) {
    plugin.commands[command] = [late, command](const Json& args, const CommandCaller& caller) {
      // Copied under the lock and called after its release, so a slow command does not hold up the
      // others and a handler may itself lead to another command of this plug-in without locking
      // the mutex twice.
      CommandHandler handler;
      {
        std::lock_guard lock(late->mutex);
        auto it = late->handlers.find(command);
        if (it != late->handlers.end()) handler = it->second;
      }
      if (!handler) return CommandResult::error("plugin not ready");
      return handler(args, caller);
    };
  }
  plugin.setup = [late, make](App& app) -> std::optional<std::string> {
    PluginCommands commands;
    // When `make` fails, its text becomes the result of set-up and no handler is stored. The lock
    // is taken only afterwards, so commands arriving while `make` runs are answered and do not
    // wait.
    if (auto err = make(app, commands)) return err;
    std::lock_guard lock(late->mutex);
    for (auto& [command, handler] : commands) late->handlers[command] = std::move(handler);
    return std::nullopt;
  };
  return plugin;
}

}  // namespace

Plugin store_plugin() {
  return late_plugin("store",
                     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
                      "reset", "save", "set", "values"},
                     [](App& app, PluginCommands& out) -> std::optional<std::string> {
                       auto registry = StoreRegistry::of_folder(app.paths().data);
                       registry->read_ahead(kPageStoreFile);
                       out = keep_alive(registry, registry->commands());
                       return std::nullopt;
                     });
}

Plugin updater_plugin() {
  return late_plugin("updater", {"check", "download_and_install"}, [](App& app, PluginCommands& out) -> std::optional<std::string> {
    const auto& config = app.context().configuration;
    UpdaterSettings settings;
    settings.current_version = config.version;
    settings.executable = current_executable();
    // Without an updater section the endpoints and the key keep their defaults. Entries of the
    // wrong type are passed over, not refused: from ["a", "", 3] only "a" is kept.
    if (auto it = config.plugins.find("updater"); it != config.plugins.end()) {
      const Json& endpoints = member(it->second, "endpoints");
      if (endpoints.is_array())
        for (const auto& e : endpoints)
          if (e.is_string() && !e.get<std::string>().empty()) settings.endpoints.push_back(e);
      if (member(it->second, "pubkey").is_string()) settings.pubkey = it->second["pubkey"];
    }
    auto updater = std::make_shared<Updater>(settings);
    App* a = &app;
    // Makes the event sink for one call. A string argument is the event name under which each
    // payload is sent to the calling window; anything else gives a sink that drops the payloads.
    out = updater->commands([a](const Json& on_event, const CommandCaller& caller) -> UpdateEvents {
      if (!on_event.is_string()) return [](const Json&) {};
      // Event name and window label are copied, so the sink does not depend on the call's
      // arguments, which are only references here.
      std::string event = on_event;
      std::string label = caller.window_label;
      return [a, event, label](const Json& payload) { a->emit_to(label, event, payload); };
    });
    out = keep_alive(updater, std::move(out));
    return std::nullopt;
  });
}

namespace {

// Set by `restart`; read once the event loop has ended.
std::vector<std::string> g_restart_argv;  // written on the main thread before exit
bool g_restart_requested = false;

}  // namespace

void restart_if_requested() {
  if (!g_restart_requested || g_restart_argv.empty()) return;
  // execv wants char pointers ended by a null one. They point into the strings of g_restart_argv,
  // which must stay unchanged until the call.
  std::vector<char*> argv;
  for (auto& a : g_restart_argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  // Reached only on failure, as a successful execv replaces the process and does not return. After
  // logging, control goes back to the caller.
  log::error(kSource, std::string("restart failed: ") + std::strerror(errno));
}

Plugin process_plugin() {
  auto slot = std::make_shared<App*>(nullptr);
  auto executable = std::make_shared<fs::path>();
  Plugin plugin;
  plugin.name = "process";
  plugin.setup = [slot, executable](App& app) -> std::optional<std::string> {
    *slot = &app;
    // Resolved now: an update renames a new file over it later.
    *executable = current_executable();
    return std::nullopt;
  };
  plugin.commands["restart"] = [slot, executable](const Json&, const CommandCaller&) {
    App& app = **slot;
    // The globals are set in the posted task, before exit, so they are complete when the loop has
    // ended and restart_if_requested reads them. The command answers without waiting for the task.
    app.post([&app, executable] {
      g_restart_argv = app.args();
      // execv does not search PATH, so a program started by its bare name needs the full path
      // here. If none was resolved, the original argument stays.
      if (!g_restart_argv.empty() && !executable->empty()) g_restart_argv[0] = executable->string();
      g_restart_requested = true;
      app.exit(0);
    });
    return CommandResult::ok();
  };
  plugin.commands["exit"] = [slot](const Json& args, const CommandCaller&) {
    const Json& code = member(args, "code");
    // A missing code, or one that is no integer, such as 1.5 or "2", exits with 0.
    int value = code.is_number_integer() ? code.get<int>() : 0;
    App& app = **slot;
    app.post([&app, value] { app.exit(value); });
    return CommandResult::ok();
  };
  return plugin;
}

Plugin notification_plugin() { return with_commands("notification", notification_commands()); }

Plugin autostart_plugin(std::vector<std::string> args) {
  // args is copied into the set-up function, which runs after this function has returned.
  return late_plugin("autostart", {"enable", "disable", "is_enabled"}, [args](App& app, PluginCommands& out) -> std::optional<std::string> {
    auto folders = folders_of(app);
    const auto& config = app.context().configuration;
    Autostart autostart(folders.autostart, config.identifier, config.product_name, current_executable(), args);
    out = autostart.commands();
    return std::nullopt;
  });
}

Plugin log_plugin() {
  Plugin plugin = with_commands("log", log_commands());
  // The result of open_file is passed on as that of set-up. The commands themselves need no App,
  // so they are registered right away.
  plugin.setup = [](App& app) { return log::open_file(app.paths().log); };
  return plugin;
}

Plugin opener_plugin() {
  auto slot = std::make_shared<App*>(nullptr);
  Plugin plugin;
  plugin.name = "opener";
  // The script turns certain link clicks into calls of open_url below, so these go through the
  // same scope check as a page's own calls.
  plugin.page_script = kOpenerPageScript;
  plugin.setup = fill_app_slot(slot);
  auto scopes = authority_scopes(slot);
  plugin.commands["open_url"] = [slot, scopes](const Json& args, const CommandCaller& caller) {
    auto url = required_string(args, "url");
    // Checked before anything is handed to the platform; the key and the caller select the scopes
    // that apply.
    if (!scopes("plugin:opener|open_url", caller).link(url))
      return CommandResult::error("Not allowed to open url " + url);
    App& app = **slot;
    // The handler waits for the result, since an error text from the platform becomes the
    // command's answer.
    auto err = app.call_on_main<std::optional<std::string>>([&app, url] { return app.platform().open_external(url); });
    return err ? CommandResult::error(*err) : CommandResult::ok();
  };
  plugin.commands["reveal_item_in_dir"] = [slot](const Json& args, const CommandCaller&) {
    // Only the first entry counts, and the folder that holds it is opened, not the item itself:
    // for /a/b.txt that is /a.
    const Json& paths = member(args, "paths");
    if (!paths.is_array() || paths.empty() || !paths[0].is_string())
      return CommandResult::error("missing list argument `paths`");
    fs::path item = paths[0].get<std::string>();
    std::error_code ec;
    // A relative path would depend on the process's working directory, so it is refused. With the
    // error code, a failing lookup counts as "does not exist" and throws nothing.
    if (!item.is_absolute() || !fs::exists(item, ec)) return CommandResult::error("no such file: " + item.string());
    App& app = **slot;
    auto uri = file_uri(item.parent_path());
    auto err = app.call_on_main<std::optional<std::string>>([&app, uri] { return app.platform().open_external(uri); });
    return err ? CommandResult::error(*err) : CommandResult::ok();
  };
  return plugin;
}

Plugin http_plugin() {
  auto slot = std::make_shared<App*>(nullptr);
  auto http = std::make_shared<HttpPlugin>();
  Plugin plugin = with_commands("http", http->commands(authority_scopes(slot)));
  // Capturing http keeps the HttpPlugin alive together with the set-up function; otherwise it
  // would end when http_plugin returns.
  plugin.setup = [slot, http](App& app) -> std::optional<std::string> {
    *slot = &app;
    return std::nullopt;
  };
  return plugin;
}

Plugin fs_plugin() {
  auto slot = std::make_shared<App*>(nullptr);
  Plugin plugin = with_commands("fs", fs_commands(authority_scopes(slot)));
  plugin.setup = fill_app_slot(slot);
  return plugin;
}

Plugin screenshots_plugin() {
  return late_plugin("screenshots", {"get_screenshotable_windows", "get_window_screenshot", "clear_screenshots"},
                     [](App& app, PluginCommands& out) -> std::optional<std::string> {
                       // Both functions of the source keep this bare pointer, so the App must
                       // outlive the handlers made from them.
                       App* a = &app;
                       WindowSource source;
                       source.windows = [a] {
                         return a->call_on_main<std::vector<CapturableWindow>>([a] {
                           std::vector<CapturableWindow> list;
                           for (const auto& label : a->window_labels()) {
                             auto state = a->window_state(label);
                             // A window may have no state to give; it is then left out of the
                             // list.
                             if (state) list.push_back({label, state->title});
                           }
                           return list;
                         });
                       };
                       source.capture = [a](const std::string& label, std::string& png) {
                         return a->capture_window(label, png);
                       };
                       out = screenshot_commands(app.paths().data / kScreenshotsFolder, source);
                       return std::nullopt;
                     });
}

Plugin window_state_plugin(std::set<std::string> excluded) {
  // A pointer to a pointer: the outer one is shared by the set-up function and both callbacks, the
  // inner one is filled during set-up, when the data folder is known.
  auto store = std::make_shared<std::shared_ptr<WindowStateStore>>();
  Plugin plugin;
  plugin.name = "window-state";
  plugin.setup = [store, excluded](App& app) -> std::optional<std::string> {
    *store = std::make_shared<WindowStateStore>(app.paths().data / kWindowStateFile, excluded);
    (*store)->load();
    // Placement goes into the options, so a window opens where it was left
    // instead of appearing elsewhere and jumping there.
    App* a = &app;
    app.on_create_window([store, a](platform::WindowOptions& options) {
      (*store)->apply(options, a->platform().monitors());
    });
    app.on_window_event([store](App& app, const std::string& label, platform::WindowEvent& event) {
      auto& states = **store;
      // A destroyed window is passed over, so the state remembered from its earlier events stands.
      // Every other event of a window that is not excluded renews the remembered state.
      if (states.excluded(label) || event.kind == platform::WindowEventKind::destroyed) return;
      if (auto state = app.window_state(label)) states.remember(label, *state);
    });
    return std::nullopt;
  };
  return plugin;
}

// The facts are read once, when the plug-in is made, and not again for each command.
Plugin os_plugin() { return with_commands("os", os_commands(read_os_facts(process_environment()))); }

Plugin path_plugin() {
  return late_plugin("path", {"resolve_directory", "join", "normalize", "dirname", "basename", "extname", "is_absolute"},
                     [](App& app, PluginCommands& out) -> std::optional<std::string> {
                       // The folders are resolved once, in set-up, whereas the scope checks
                       // resolve them for each call.
                       out = path_commands(folders_of(app));
                       return std::nullopt;
                     });
}

// A click goes to the system when no earlier handler prevented it, it is a
// main-button click without Meta or Alt, the nearest link has an address and
// either opens a new tab or is clicked with Ctrl or Shift, and its protocol is
// one of the four below.
const char kOpenerPageScript[] = R"JS((function () {
  document.addEventListener("click", function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var path = e.composedPath ? e.composedPath() : [];
    var a = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] && path[i].tagName === "A") { a = path[i]; break; }
    }
    if (!a || !a.href) return;
    if (a.target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
    var url;
    try { url = new URL(a.href); } catch (err) { return; }
    if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    if (window.__TARNEL__) window.__TARNEL__.invoke("plugin:opener|open_url", { url: url.href }).catch(function () {});
  });
})();)JS";

}  // namespace tarnel::framework::plugins
