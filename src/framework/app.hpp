#pragma once
// The application: windows over the platform, the page bridge, events, the
// worker pool and the plug-ins, assembled by `AppBuilder`.
//
// Threads: the event loop runs on the main thread. Window questions asked on a
// worker thread are carried out by the event loop while the worker waits; window
// actions asked there are posted and the worker goes on. Events may be sent
// from any thread.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "src/framework/application_context.hpp"
#include "src/framework/command.hpp"
#include "src/framework/plugin.hpp"
#include "src/platform/platform.hpp"

namespace tarnel::framework {

class WorkerPool;

struct AppPaths {
  std::filesystem::path data;  // settings.json, store.json, .window-state.json
  std::filesystem::path log;   // tarnel.log
};

// The page address of a window entry's page: "tarnel://localhost/<page>".
std::string page_url(std::string_view page);
// A window of the configuration entry's page and settings, under its label.
platform::WindowOptions window_options(const config::WindowConfig& config);

// Who may run a plug-in command: nothing means allowed, else the refusal text.
using CommandCheck = std::function<std::optional<std::string>(const std::string& window_label,
                                                              const std::string& command_key)>;
// Serves a request path of the application's scheme.
using AssetServer = std::function<std::optional<platform::SchemeResponse>(std::string_view path)>;

// An own command of the application: a name without the "plugin:" prefix.
struct OwnCommand {
  CommandHandler handler;
  bool main_thread = false;  // runs inline in the dispatcher, blocking the event loop
};
using OwnCommands = std::map<std::string, OwnCommand, std::less<>>;

using WindowEventListener = std::function<void(App& app, const std::string& label, platform::WindowEvent& event)>;
// Adjusts the options of a window about to be made, before it is first shown.
using WindowCreationHook = std::function<void(platform::WindowOptions& options)>;
using EventListener = std::function<void(const std::string& event, const Json& payload)>;

class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The built-in configuration, permission tables and assets; read-only.
  const ApplicationContext& context() const { return *context_; }
  const AppPaths& paths() const { return paths_; }
  // The process's arguments, the program path first.
  const std::vector<std::string>& args() const { return args_; }
  platform::Platform& platform() { return *platform_; }
  // The key of this run that the bridge script of every top frame sends with
  // its calls (see make_bridge_key).
  const std::string& bridge_key() const { return bridge_key_; }

  // --- threads
  bool on_main_thread() const { return platform_->is_main_thread(); }
  void post(std::function<void()> task);
  // Runs `task` at once on the main thread; posts it from any other thread.
  void run_on_main(std::function<void()> task);
  // Runs `task` on the main thread and waits for its answer (at once when already there).
  template <typename T>
  T call_on_main(std::function<T()> task);
  // Runs `task` on a worker thread.
  void spawn(std::function<void()> task);

  // --- windows
  std::vector<std::string> window_labels();
  bool has_window(const std::string& label);
  std::optional<platform::WindowState> window_state(const std::string& label);
  // Carried out at once on the main thread; posted from any other thread.
  std::optional<std::string> window_action(const std::string& label, platform::WindowAction action);
  // A PNG of what the window's page shows now, into `png`; answers the error
  // text, or nothing. Waits for the event loop to make the picture, so it
  // refuses to run on the event loop's own thread.
  std::optional<std::string> capture_window(const std::string& label, std::string& png);
  // Moves a window's outer top-left corner; posted like a window action.
  void set_position(const std::string& label, int x, int y);
  // Creates a window (waits for the main thread when called elsewhere); the
  // creation hooks see its options first, in the order they were added.
  std::optional<std::string> create_window(const platform::WindowOptions& options);
  void on_window_event(WindowEventListener listener);
  // Main thread only, from a plug-in's set-up.
  void on_create_window(WindowCreationHook hook);

  // --- events: the name may hold only letters, digits, "-", "/", ":" and "_".
  std::optional<std::string> emit(const std::string& event, const Json& payload);
  std::optional<std::string> emit_to(const std::string& label, const std::string& event, const Json& payload);
  void listen(EventListener listener);
  // Whether the page of the window has a listener for the event now (main thread).
  bool page_listens(const std::string& label, std::string_view event) const;
  // The page of the window begins (true) or stops (false) listening for the event (main thread).
  void set_page_listens(const std::string& label, const std::string& event, bool listening);

  // --- exit
  // Ends the event loop with the code; during the build it ends the start-up.
  void exit(int code);
  std::optional<int> exit_requested() const;

 private:
  friend class AppBuilder;
  friend class AppBridge;
  App();

  void dispatch(const std::string& label, std::string_view page_uri, std::string_view message,
                platform::Responder respond);
  void answer(const platform::Responder& respond, const Json& id, CommandResult result);

  std::shared_ptr<const ApplicationContext> context_;
  AppPaths paths_;
  std::vector<std::string> args_;
  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<platform::PlatformHost> host_;
  std::unique_ptr<WorkerPool> workers_;
  AssetServer serve_;
  CommandCheck check_;
  std::string bridge_key_;
  OwnCommands own_;
  std::map<std::string, Plugin, std::less<>> plugins_;
  std::vector<std::string> plugin_order_;
  std::vector<WindowEventListener> window_listeners_;  // main thread only
  std::vector<WindowCreationHook> creation_hooks_;     // main thread only
  // The events each window's page listens for; forgotten when it loads a page. Main thread only.
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> page_listens_;

  std::mutex listeners_mutex_;  // guards event_listeners_
  std::vector<EventListener> event_listeners_;
  std::atomic<int> exit_code_{-1};
};

struct BuildOptions {
  std::shared_ptr<const ApplicationContext> context;
  AppPaths paths;
  std::vector<std::string> args;
  // By default the context's assets and command authority serve and check.
  AssetServer serve;
  CommandCheck check;
  bool automation = false;
};

struct BuildFailure {
  std::string message;
};
// A plug-in ended the start-up on purpose (a second launch): the process exits with this code.
struct BuildExit {
  int code;
};
using SetupHook = std::function<std::optional<std::string>(App& app)>;

class AppBuilder {
 public:
  AppBuilder& plugin(Plugin plugin);
  AppBuilder& on_window_event(WindowEventListener listener);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& invoke_handler(OwnCommands commands);

  // Starts the platform and runs the plug-ins' set-ups in registration order.
  std::variant<std::unique_ptr<App>, BuildFailure, BuildExit> build(BuildOptions options,
                                                                   std::unique_ptr<platform::Platform> platform);

  // Runs the event loop: creates the configured windows, then runs the setup
  // hook; a failure there ends the loop with "Failed to setup app: ..." on
  // standard error and exit code 101. Returns the exit code.
  static int run(App& app, const SetupHook& setup);

  const SetupHook& setup_hook() const { return setup_; }

 private:
  std::vector<Plugin> plugins_;
  std::vector<WindowEventListener> window_listeners_;
  SetupHook setup_;
  OwnCommands own_;
};

// ---- implementation of the template

template <typename T>
T App::call_on_main(std::function<T()> task) {
  if (on_main_thread()) return task();
  struct Slot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<T> value;
  };
  auto slot = std::make_shared<Slot>();
  post([slot, task = std::move(task)] {
    T value = task();
    std::lock_guard lock(slot->mutex);
    slot->value.emplace(std::move(value));
    slot->done.notify_one();
  });
  std::unique_lock lock(slot->mutex);
  slot->done.wait(lock, [&] { return slot->value.has_value(); });
  return std::move(*slot->value);
}

}  // namespace tarnel::framework
