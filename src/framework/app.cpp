/*
 * Ties the platform, the plug-ins and the page bridge into one running application.
 * AppBuilder::build starts the platform and registers the plug-ins, and run then creates the
 * configured windows inside the event loop. Page messages enter through AppBridge and pass
 * App::dispatch, which verifies the page, the message form and the bridge key before it looks up a
 * handler. Handlers answer directly on the main thread or from a worker. Platform calls made from
 * other threads are moved to the main thread, either queued or waited for.
 */
#include "src/framework/app.hpp"

#include <chrono>
#include <cstdio>
#include <exception>

#include "config/event_names.hpp"
#include "src/framework/args.hpp"
#include "src/framework/asset_protocol.hpp"
#include "src/framework/bridge.hpp"
#include "src/framework/core_plugins.hpp"
#include "src/framework/log.hpp"
#include "src/framework/worker_pool.hpp"
#include "src/sysutil/url.hpp"

namespace tarnel::framework {
namespace {

constexpr std::string_view kSource = "tarnel::framework";
constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kRefusedOutside = "Command calls are refused for pages outside the application";
// A picture that has not come after this long will not come: the page or the
// loop is stuck, and the waiting worker is better given back.
constexpr std::chrono::seconds kCaptureTimeout{15};

}  // namespace

// Both "index.html" and "/index.html" give the origin followed by "/index.html"; an empty page
// gives the origin and a single slash.
std::string page_url(std::string_view page) {
  std::string url(kAppOrigin);
  if (page.empty() || page.front() != '/') url += '/';
  url += page;
  return url;
}

platform::WindowOptions window_options(const config::WindowConfig& config) {
  platform::WindowOptions options;
  options.label = config.label;
  options.title = config.title;
  options.url = page_url(config.url);
  options.width = static_cast<int>(config.width);
  options.height = static_cast<int>(config.height);
  options.min_width = static_cast<int>(config.min_width.value_or(0));
  options.min_height = static_cast<int>(config.min_height.value_or(0));
  options.resizable = config.resizable;
  options.visible = config.visible;
  options.center = config.center;
  options.decorations = config.decorations;
  options.maximized = config.maximized;
  options.fullscreen = config.fullscreen;
  // A position needs both coordinates; with just one configured, neither is passed on.
  if (config.x && config.y) {
    options.x = static_cast<int>(*config.x);
    options.y = static_cast<int>(*config.y);
  }
  // Without a configured theme dark_theme keeps its default, so "not stated" remains distinct from
  // "light".
  if (config.theme) options.dark_theme = *config.theme == config::WindowTheme::dark;
  return options;
}

// The platform's view of the application; every call arrives on the main thread.
class AppBridge : public platform::PlatformHost {
 public:
  explicit AppBridge(App& app) : app_(app) {}

  std::optional<platform::SchemeResponse> serve(std::string_view path) override {
    return app_.serve_ ? app_.serve_(path) : std::nullopt;
  }

  void page_message(const std::string& label, std::string_view page_uri, std::string_view message,
                    platform::Responder respond) override {
    app_.dispatch(label, page_uri, message, std::move(respond));
  }

  void window_event(const std::string& label, platform::WindowEvent& event) override {
    // Listeners run before the default handling and receive the event by reference, which lets
    // them set prevent_close in time for the test below.
    for (auto& listener : app_.window_listeners_) listener(app_, label, event);
    // Without a listener that keeps it, a close request closes the window. A
    // page that listens for it decides: it hears the request and destroys its
    // window when it is done.
    if (event.kind == platform::WindowEventKind::close_requested && !event.prevent_close) {
      if (app_.page_listens(label, config::events::kWindowCloseRequested)) {
        deliver(label, config::events::kWindowCloseRequested, nullptr);
      } else {
        app_.platform_->window_action(label, platform::WindowAction::destroy);
      }
    }
    if (event.kind == platform::WindowEventKind::resized && app_.page_listens(label, config::events::kWindowResized)) {
      double scale = 1.0;
      // A window whose state can't be read is treated as having scale 1, so the page still hears
      // of the resize.
      if (auto state = app_.platform_->window_state(label)) scale = state->scale_factor;
      // Adding 0.5 before the cast rounds to the nearest pixel: 801 at scale 1.5 is 1201.5 and
      // becomes 1202.
      auto physical = [scale](int value) { return static_cast<long>(value * scale + 0.5); };
      deliver(label, config::events::kWindowResized,
              Json{{"width", physical(event.width)}, {"height", physical(event.height)}});
    }
    // Ends the loop with code 0 after the last window. This relies on the platform having dropped
    // the window from its labels by the time it reports the destruction.
    if (event.kind == platform::WindowEventKind::destroyed && app_.platform_->window_labels().empty()) {
      app_.platform_->quit(0);
    }
  }

  // A new document has not registered for events yet. If the old page's entries stayed, a close
  // request would be handed to a page that isn't listening and the window would remain open.
  void page_loading(const std::string& label) override { app_.page_listens_.erase(label); }

  platform::Navigation navigation(const std::string& uri, bool new_window, bool user_action) override {
    platform::Navigation decision = navigation_decision(uri, new_window, user_action);
    // Addresses can carry tokens and whole documents, and the log's tail goes
    // into bug reports: only their outline is written.
    if (decision == platform::Navigation::open_externally) {
      // A failed launch is logged but leaves the decision as it is, so the window does not load
      // the address instead.
      if (auto error = app_.platform_->open_external(uri)) {
        log::warn(kSource, "Failed to open " + sysutil::url_outline(uri) + ": " + *error);
      }
    } else if (decision == platform::Navigation::refuse) {
      log::warn(kSource, "Refused navigation to " + sysutil::url_outline(uri));
    }
    return decision;
  }

 private:
  void deliver(const std::string& label, std::string_view event, const Json& payload) {
    app_.platform_->deliver_event(label, encode_event(std::string(event), payload));
  }

  App& app_;
};

// One key is made per application, and create_window hands it to the bridge script of each window
// it creates.
App::App() : bridge_key_(make_bridge_key()) {}

// Resetting in the destructor's body ends the tasks while the application's other members still
// exist; member destruction begins after the body.
App::~App() {
  workers_.reset();  // finish the tasks that still hold the application
}

void App::post(std::function<void()> task) { platform_->post(std::move(task)); }

// On the main thread the task has finished when this returns. From another thread it is merely
// queued, so the caller cannot rely on its effect yet.
void App::run_on_main(std::function<void()> task) {
  if (on_main_thread()) {
    task();
  } else {
    post(std::move(task));
  }
}

void App::spawn(std::function<void()> task) { workers_->submit(std::move(task)); }

std::vector<std::string> App::window_labels() {
  return call_on_main<std::vector<std::string>>([this] { return platform_->window_labels(); });
}

bool App::has_window(const std::string& label) {
  // Capturing label by reference works because call_on_main has to wait for the result it returns;
  // a posted task would need a copy.
  return call_on_main<bool>([this, &label] { return platform_->window_state(label).has_value(); });
}

std::optional<platform::WindowState> App::window_state(const std::string& label) {
  return call_on_main<std::optional<platform::WindowState>>([this, &label] { return platform_->window_state(label); });
}

// Off the main thread an empty result means the action was queued, not that it succeeded; the
// platform's error reaches just callers on the main thread.
std::optional<std::string> App::window_action(const std::string& label, platform::WindowAction action) {
  if (on_main_thread()) return platform_->window_action(label, action);
  post([this, label, action] { platform_->window_action(label, action); });
  return std::nullopt;
}

std::optional<std::string> App::capture_window(const std::string& label, std::string& png) {
  // Waiting here would block the very thread that has to run the posted task, so the wait could
  // end in nothing but the timeout.
  if (on_main_thread()) return std::string("window capture cannot wait on the event loop's thread");
  struct Slot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<platform::Capture> capture;
  };
  // Shared with the callbacks because a picture may arrive after the timeout, when this function
  // has returned; the slot must outlive it.
  auto slot = std::make_shared<Slot>();
  post([this, slot, label] {
    platform_->capture_window(label, [slot](platform::Capture capture) {
      std::lock_guard lock(slot->mutex);
      slot->capture.emplace(std::move(capture));
      slot->done.notify_one();
    });
  });
  std::unique_lock lock(slot->mutex);
  // The predicate covers a picture that arrived before the wait began, as well as wake-ups without
  // one.
  if (!slot->done.wait_for(lock, kCaptureTimeout, [&] { return slot->capture.has_value(); })) {
    return "window capture timed out: " + label;
  }
  // png is written on success alone; on an error or a timeout the caller's string keeps its
  // content.
  if (slot->capture->error) return slot->capture->error;
  png = std::move(slot->capture->png);
  return std::nullopt;
}

std::optional<std::string> App::create_window(const platform::WindowOptions& options) {
  if (!is_safe_window_label(options.label)) return "invalid window label `" + options.label + "`";
  // The label test and the creation run in one main-thread task, so two threads asking for the
  // same label cannot both pass the test.
  return call_on_main<std::optional<std::string>>([this, options]() -> std::optional<std::string> {
    if (platform_->window_state(options.label)) return "a window with label `" + options.label + "` already exists";
    platform::WindowOptions with_scripts = options;
    if (with_scripts.icon_rgba.empty()) {
      const config::WindowIcon& icon = context_->default_window_icon;
      with_scripts.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
      with_scripts.icon_width = icon.width;
      with_scripts.icon_height = icon.height;
    }
    // Hooks run first because they may change the options, including the scripts. The bridge
    // script is then put at the front, ahead of whatever the hooks added, and the plug-in scripts
    // follow in registration order and can use it.
    for (const auto& hook : creation_hooks_) hook(with_scripts);
    with_scripts.page_scripts.insert(with_scripts.page_scripts.begin(), bridge_script(options.label, bridge_key_));
    for (const auto& name : plugin_order_) {
      // The lookup needs no test: build adds a name to plugin_order_ right after placing the
      // plug-in in plugins_.
      const Plugin& plugin = plugins_.find(name)->second;
      if (!plugin.page_script.empty()) with_scripts.page_scripts.push_back(plugin.page_script);
    }
    return platform_->create_window(with_scripts);
  });
}

void App::set_position(const std::string& label, int x, int y) {
  run_on_main([this, label, x, y] { platform_->set_position(label, x, y); });
}

// Affects windows created afterwards; existing ones keep the options they were made with.
void App::on_create_window(WindowCreationHook hook) { creation_hooks_.push_back(std::move(hook)); }

void App::on_window_event(WindowEventListener listener) {
  // From another thread the registration is queued, so events handled before that task runs do not
  // reach the listener.
  run_on_main([this, listener = std::move(listener)]() mutable { window_listeners_.push_back(std::move(listener)); });
}

// Sends to each window's page whether or not it registered for the event, then calls the native
// listeners on the caller's thread. From a worker, those listeners may run before the pages have
// received anything.
std::optional<std::string> App::emit(const std::string& event, const Json& payload) {
  if (!is_valid_event_name(event)) return std::string(kInvalidEventName);
  std::string text = encode_event(event, payload);
  auto deliver = [this, text] {
    for (const auto& label : platform_->window_labels()) platform_->deliver_event(label, text);
  };
  run_on_main(std::move(deliver));
  std::vector<EventListener> listeners;
  {
    std::lock_guard lock(listeners_mutex_);
    // The list is copied so that listeners run without the lock held; one that calls listen or
    // emit would otherwise block on the mutex its own caller holds.
    listeners = event_listeners_;
  }
  for (auto& listener : listeners) listener(event, payload);
  return std::nullopt;
}

// Reaches just the named window's page, not the native listeners. A missing window isn't reported:
// the empty result says the name was valid.
std::optional<std::string> App::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  if (!is_valid_event_name(event)) return std::string(kInvalidEventName);
  std::string text = encode_event(event, payload);
  auto deliver = [this, label, text] {
    // A window that has gone meanwhile simply receives nothing.
    if (platform_->window_state(label)) platform_->deliver_event(label, text);
  };
  run_on_main(std::move(deliver));
  return std::nullopt;
}

void App::listen(EventListener listener) {
  std::lock_guard lock(listeners_mutex_);
  event_listeners_.push_back(std::move(listener));
}

bool App::page_listens(const std::string& label, std::string_view event) const {
  auto found = page_listens_.find(label);
  return found != page_listens_.end() && found->second.count(event) > 0;
}

// No lock guards page_listens_, and window_event and page_loading use it on the main thread, so
// calls belong on that thread.
void App::set_page_listens(const std::string& label, const std::string& event, bool listening) {
  if (listening) {
    page_listens_[label].insert(event);
  } else if (auto found = page_listens_.find(label); found != page_listens_.end()) {
    // Removal looks the label up with find, so an unknown window does not gain an empty entry as
    // it would through operator[].
    found->second.erase(event);
  }
}

void App::exit(int code) {
  int expected = -1;
  // The value -1 means that no exit was requested, so the first code is the one recorded: after
  // exit(3), a later exit(5) leaves exit_requested at 3.
  exit_code_.compare_exchange_strong(expected, code);
  post([this, code] { platform_->quit(code); });
}

std::optional<int> App::exit_requested() const {
  int code = exit_code_.load();
  return code < 0 ? std::nullopt : std::optional<int>(code);
}

void App::answer(const platform::Responder& respond, const Json& id, CommandResult result) {
  respond(encode_reply(std::move(result), id));
}

void App::dispatch(const std::string& label, std::string_view page_uri, std::string_view message,
                   platform::Responder respond) {
  // Only the application's own pages reach any command; the bridge script is
  // never added elsewhere, and this holds even if a foreign page found a way
  // to post.
  if (!is_app_page(page_uri)) {
    // Such an address is anyone's: only its outline goes into the log (see navigation).
    log::warn(kSource, "Dropped a bridge message from a page outside the application: " + sysutil::url_outline(page_uri));
    // The id is null because the message has not been parsed yet, so the page's call number is
    // unknown.
    answer(respond, nullptr, CommandResult::error(std::string(kRefusedOutside)));
    return;
  }
  std::optional<PageCall> call = parse_page_call(message);
  if (!call) {
    log::warn(kSource, "Dropped a bridge message that is not a command call from window " + label);
    answer(respond, nullptr, CommandResult::error("invalid command call"));
    return;
  }
  // Only the bridge script of the window's top frame holds the key: a frame
  // inside the page (a sandboxed one even has the messenger) is refused.
  if (!has_bridge_key(*call, bridge_key_)) {
    log::warn(kSource, "Dropped a bridge message from a frame without the bridge key in window " + label);
    answer(respond, nullptr, CommandResult::error(std::string(kRefusedOutside)));
    return;
  }
  CommandCaller caller{label, call->bytes};
  // Every answer carries the page's number for its call.
  const Json& id = call->id;
  const std::string& name = call->command;

  if (name.compare(0, kPluginPrefix.size(), kPluginPrefix) == 0) {
    // The authority is asked before the lookup, so a refused window gets the refusal whether or
    // not the command exists. Commands in own_ take the path further down, without this check.
    if (auto refusal = check_(label, name)) {
      answer(respond, id, CommandResult::error(*refusal));
      return;
    }
    std::string_view rest = std::string_view(name).substr(kPluginPrefix.size());
    // For "plugin:a|b" the rest is "a|b", the plug-in "a" and the command "b". A name without a
    // bar is answered as not found.
    std::size_t bar = rest.find('|');
    auto plugin = bar == std::string_view::npos ? plugins_.end() : plugins_.find(rest.substr(0, bar));
    if (plugin == plugins_.end()) {
      answer(respond, id, CommandResult::error("Command " + name + " not found"));
      return;
    }
    std::string command(rest.substr(bar + 1));
    auto handler = plugin->second.commands.find(command);
    if (handler == plugin->second.commands.end()) {
      answer(respond, id, CommandResult::error("Command " + name + " not found"));
      return;
    }
    if (plugin->second.main_thread.count(command)) {
      // The handler runs inside the platform's callback, so the event loop stands still until it
      // returns.
      answer(respond, id, handler->second(call->args, caller));
      return;
    }
    // The task outlives this call, and id refers into the local call object. It is therefore
    // captured by copy, like the handler, while the arguments and the responder are moved in.
    spawn([this, id, h = handler->second, args = std::move(call->args), caller, respond = std::move(respond)] {
      answer(respond, id, h(args, caller));
    });
    return;
  }

  auto own = own_.find(name);
  if (own == own_.end()) {
    answer(respond, id, CommandResult::error("Command " + name + " not found"));
    return;
  }
  if (own->second.main_thread) {
    answer(respond, id, own->second.handler(call->args, caller));
    return;
  }
  // The dispatcher never waits: the answer comes whenever the task ends.
  spawn([this, id, h = own->second.handler, args = std::move(call->args), caller, respond = std::move(respond)] {
    answer(respond, id, h(args, caller));
  });
}

// ---- builder

AppBuilder& AppBuilder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventListener listener) {
  window_listeners_.push_back(std::move(listener));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

// Replaces the whole earlier set rather than adding to it.
AppBuilder& AppBuilder::invoke_handler(OwnCommands commands) {
  own_ = std::move(commands);
  // Each handler is wrapped under its own name here; plug-in handlers are wrapped in build, where
  // their full "plugin:" name is put together.
  for (auto& [name, command] : own_) command.handler = guarded(name, std::move(command.handler));
  return *this;
}

// Yields the ready application, a failure text, or the exit code a plug-in asked for during its
// setup. The order of steps matters: the platform is started before the plug-ins are set up,
// because their setup receives the application and may use it.
std::variant<std::unique_ptr<App>, BuildFailure, BuildExit> AppBuilder::build(
    BuildOptions options, std::unique_ptr<platform::Platform> platform) {
  std::unique_ptr<App> app(new App());
  app->context_ = std::move(options.context);
  app->paths_ = std::move(options.paths);
  app->args_ = std::move(options.args);
  app->serve_ = std::move(options.serve);
  app->check_ = std::move(options.check);
  // The default serve and check functions keep this raw pointer; it stays valid because the
  // application holds the context.
  const ApplicationContext* context = app->context_.get();
  if (!app->serve_) {
    app->serve_ = [context](std::string_view path) -> std::optional<platform::SchemeResponse> {
      auto asset = resolve_asset(context->asset_table(), path);
      if (!asset) return std::nullopt;
      std::string policy;
      // A prefix test, so a type with parameters such as "text/html; charset=utf-8" also gets the
      // policy. Other types are served with an empty one.
      if (asset->mime.rfind("text/html", 0) == 0) {
        policy = page_security_policy(context->asset_table(), asset->key,
                                      context->configuration.security.content_security_policy);
      }
      return platform::SchemeResponse{std::move(asset->mime), std::move(asset->bytes), std::move(policy)};
    };
  }
  if (!app->check_) {
    app->check_ = [context](const std::string& label, const std::string& key) {
      return context->authority.check(label, key);
    };
  }
  app->own_ = own_;
  app->window_listeners_ = window_listeners_;
  app->platform_ = std::move(platform);
  // The host and the workers must exist before start, which takes a reference to the host; calls
  // arriving through it may spawn tasks.
  app->host_ = std::make_unique<AppBridge>(*app);
  app->workers_ = std::make_unique<WorkerPool>();

  platform::PlatformOptions platform_options;
  platform_options.app_name = "tarnel";
  platform_options.app_version = app->context_->configuration.version;
  platform_options.web_data_dir = (app->paths_.data / "webview").string();
  platform_options.web_cache_dir = (app->paths_.data / "webview-cache").string();
  platform_options.automation = options.automation;
  if (auto error = app->platform_->start(platform_options, *app->host_)) return BuildFailure{*error};

  // The framework's own groups come first; pages reach them like any plug-in.
  std::vector<Plugin> plugins;
  plugins.push_back(event_plugin());
  plugins.push_back(window_plugin());
  plugins.push_back(app_plugin());
  for (auto& plugin : plugins_) plugins.push_back(plugin);
  for (auto& plugin : plugins) {
    // Name and setup are copied first because the plug-in is moved into the map before its setup
    // runs.
    std::string name = plugin.name;
    auto setup = plugin.setup;
    // Without this test emplace would silently keep the first plug-in of that name. As the
    // framework's groups are registered first, a plug-in reusing one of their names fails here.
    if (app->plugins_.count(name)) return BuildFailure{"plug-in " + name + " is registered twice"};
    for (auto& [command, handler] : plugin.commands) {
      handler = guarded(std::string(kPluginPrefix) + name + "|" + command, std::move(handler));
    }
    app->plugins_.emplace(name, std::move(plugin));
    app->plugin_order_.push_back(name);
    if (setup) {
      if (auto error = setup(*app)) return BuildFailure{"plug-in " + name + " failed to initialise: " + *error};
    }
    // Asked after each setup, so an exit requested by one plug-in keeps the later ones from being
    // set up.
    if (auto code = app->exit_requested()) return BuildExit{*code};
  }
  return app;
}

int AppBuilder::run(App& app, const SetupHook& setup) {
  return app.platform_->run([&app, &setup] {
    std::optional<std::string> failure;
    // Windows are created before the setup hook runs, so the hook can find them. The first window
    // that fails ends the loop, and the hook is then skipped.
    for (const auto& config : app.context_->configuration.windows) {
      if (!config.create) continue;
      if (auto error = app.create_window(window_options(config))) {
        failure = *error;
        break;
      }
    }
    if (!failure && setup) {
      if (auto error = setup(app)) failure = "error encountered during setup hook: " + *error;
    }
    if (failure) {
      log::failure(kSource, "Failed to setup app: " + *failure);
      // Assigned directly instead of through exit, so the failure code replaces one that was
      // recorded earlier.
      app.exit_code_ = 101;
      app.platform_->quit(101);
    }
  });
}

}  // namespace tarnel::framework
