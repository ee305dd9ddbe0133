/*
 * Builds four plug-ins as tables of handlers around an App that does not exist yet. The event,
 * window and app builders share a slot with their handlers that holds null until the plug-in's
 * set-up stores the App pointer; handlers dereference it without a check, so set-up must come
 * before the first command. An error text coming back from the App becomes an error result for the
 * page. The single-instance plug-in registers no commands: its whole work is done in set-up, which
 * keeps the instance object, ends the launch or stops the start-up.
 */
#include "src/framework/core_plugins.hpp"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "src/framework/app.hpp"
#include "src/framework/args.hpp"
#include "src/framework/bridge.hpp"
#include "src/platform/single_instance.hpp"

namespace tarnel::framework {
namespace {

// Falls back to the calling window when the arguments are not an object, lack a label or hold one
// that is not a string: {"label": 5} acts on the caller and is not an error. A string is taken as
// it stands, even an empty one.
std::string target_label(const Json& args, const CommandCaller& caller) {
  if (args.is_object()) {
    auto label = args.find("label");
    if (label != args.end() && label->is_string()) return label->get<std::string>();
  }
  return caller.window_label;
}

}  // namespace

Plugin event_plugin() {
  auto app = std::make_shared<App*>(nullptr);
  Plugin plugin;
  plugin.name = "event";
  plugin.setup = fill_app_slot(app);
  // A missing payload is sent as JSON null, so an event may be emitted with a name alone.
  auto payload_of = [](const Json& args) {
    auto found = args.find("payload");
    return found == args.end() ? Json(nullptr) : *found;
  };
  plugin.commands["emit"] = [app, payload_of](const Json& args, const CommandCaller& caller) {
    std::string event = ArgReader(args, caller, "emit").text("event");
    if (auto error = (*app)->emit(event, payload_of(args))) return CommandResult::error(*error);
    return CommandResult::ok();
  };
  plugin.commands["emit_to"] = [app, payload_of](const Json& args, const CommandCaller& caller) {
    ArgReader reader(args, caller, "emit_to");
    std::string target = reader.text("target");
    std::string event = reader.text("event");
    if (auto error = (*app)->emit_to(target, event, payload_of(args))) return CommandResult::error(*error);
    return CommandResult::ok();
  };
  // The page's bridge says which events it hears, so that the host knows
  // whether a close request has a listener to wait for.
  auto listening = [app](bool on) -> CommandHandler {
    // One body serves both commands: `on` is fixed when the handler is made, and it also picks the
    // command name handed to the reader.
    return [app, on](const Json& args, const CommandCaller& caller) {
      std::string event = ArgReader(args, caller, on ? "listen" : "unlisten").text("event");
      // Tested before the App is touched, so a bad name leaves the listening state as it was. The
      // state is kept under the caller's own label; a page cannot name another window here.
      if (!is_valid_event_name(event)) return CommandResult::error(std::string(kInvalidEventName));
      (*app)->set_page_listens(caller.window_label, event, on);
      return CommandResult::ok();
    };
  };
  plugin.commands["listen"] = listening(true);
  plugin.commands["unlisten"] = listening(false);
  // Changes to the listening state thus run on the event loop's thread, while emit and emit_to are
  // left to worker threads.
  plugin.main_thread = {"listen", "unlisten"};
  return plugin;
}

Plugin window_plugin() {
  auto app = std::make_shared<App*>(nullptr);
  Plugin plugin;
  plugin.name = "window";
  plugin.setup = fill_app_slot(app);
  using platform::WindowState;
  // Turns a reader of one WindowState into a handler. The state is fetched anew for each call, and
  // `read` runs only when the window was found, so the readers below need no check of their own.
  auto query = [app](std::function<Json(const WindowState&)> read) -> CommandHandler {
    return [app, read](const Json& args, const CommandCaller& caller) {
      std::string label = target_label(args, caller);
      auto state = (*app)->window_state(label);
      if (!state) return CommandResult::error("window not found: " + label);
      return CommandResult::ok(read(*state));
    };
  };
  // The counterpart of `query` for requests: `what` is bound at registration, and success carries
  // no value.
  auto action = [app](platform::WindowAction what) -> CommandHandler {
    return [app, what](const Json& args, const CommandCaller& caller) {
      if (auto error = (*app)->window_action(target_label(args, caller), what)) return CommandResult::error(*error);
      return CommandResult::ok();
    };
  };
  // Scales a length and rounds to the nearest whole number by adding a half before the cast cuts
  // the fraction: 803 at scale 1.5 is 1204.5, which gives 1205; 801 at 1.25 is 1001.25, which
  // gives 1001.
  auto physical = [](int value, double scale) { return static_cast<long>(value * scale + 0.5); };

  plugin.commands["is_focused"] = query([](const WindowState& s) { return s.focused; });
  plugin.commands["is_visible"] = query([](const WindowState& s) { return s.visible; });
  plugin.commands["is_minimized"] = query([](const WindowState& s) { return s.minimized; });
  plugin.commands["is_maximized"] = query([](const WindowState& s) { return s.maximized; });
  plugin.commands["is_fullscreen"] = query([](const WindowState& s) { return s.fullscreen; });
  plugin.commands["scale_factor"] = query([](const WindowState& s) { return s.scale_factor; });
  plugin.commands["title"] = query([](const WindowState& s) { return s.title; });
  plugin.commands["inner_size"] = query([physical](const WindowState& s) {
    return Json{{"width", physical(s.width, s.scale_factor)}, {"height", physical(s.height, s.scale_factor)}};
  });
  plugin.commands["outer_size"] = query([physical](const WindowState& s) {
    return Json{{"width", physical(s.outer_width, s.scale_factor)},
                {"height", physical(s.outer_height, s.scale_factor)}};
  });
  // Registered under two names, so inner_position and outer_position answer with the same x and y.
  auto position = query([physical](const WindowState& s) {
    return Json{{"x", physical(s.x, s.scale_factor)}, {"y", physical(s.y, s.scale_factor)}};
  });
  plugin.commands["inner_position"] = position;
  plugin.commands["outer_position"] = position;
  plugin.commands["show"] = action(platform::WindowAction::show);
  plugin.commands["set_focus"] = action(platform::WindowAction::focus);
  // Pressed on a drag region of the page: the window follows the pointer.
  plugin.commands["start_dragging"] = action(platform::WindowAction::start_moving);
  // A close request, as if the user closed the window: listeners may keep it.
  plugin.commands["close"] = action(platform::WindowAction::request_close);
  // Closes the window without asking anyone.
  plugin.commands["destroy"] = action(platform::WindowAction::destroy);
  // The count, or null to remove it. The desktops this runs on offer no badge,
  // so a good value changes nothing to see.
  plugin.commands["set_badge_count"] = [](const Json& args, const CommandCaller& caller) {
    // The value read is dropped; the call is made only to have the argument checked.
    ArgReader(args, caller, "set_badge_count").optional_u32("value");
    return CommandResult::ok();
  };
  plugin.commands["get_all_windows"] = [app](const Json&, const CommandCaller&) {
    return CommandResult::ok((*app)->window_labels());
  };
  // The point is passed on as the platform reports it, without the scaling applied to window
  // positions.
  plugin.commands["cursor_position"] = [app](const Json&, const CommandCaller&) {
    auto point = (*app)->platform().cursor_position();
    if (!point) return CommandResult::error("the pointer position is unknown");
    return CommandResult::ok(Json{{"x", point->first}, {"y", point->second}});
  };
  // Must follow the last registration: a command added below this loop would be missing from the
  // set and run on a worker thread.
  for (const auto& [name, handler] : plugin.commands) plugin.main_thread.insert(name);
  return plugin;
}

// Each handler looks the configuration up when called, because the slot is still null while the
// handlers are being made. With no main_thread entry, they run on worker threads.
Plugin app_plugin() {
  auto app = std::make_shared<App*>(nullptr);
  Plugin plugin;
  plugin.name = "app";
  plugin.setup = fill_app_slot(app);
  plugin.commands["name"] = [app](const Json&, const CommandCaller&) {
    return CommandResult::ok((*app)->context().configuration.product_name);
  };
  plugin.commands["version"] = [app](const Json&, const CommandCaller&) {
    return CommandResult::ok((*app)->context().configuration.version);
  };
  plugin.commands["identifier"] = [app](const Json&, const CommandCaller&) {
    return CommandResult::ok((*app)->context().configuration.identifier);
  };
  return plugin;
}

Plugin single_instance_plugin(SecondLaunchCallback on_second_launch) {
  // The set-up function owns this holder, so the instance object placed in it outlives the set-up
  // call and lasts as long as a copy of that function does.
  auto held = std::make_shared<std::unique_ptr<platform::SingleInstance>>();
  Plugin plugin;
  plugin.name = "single-instance";
  plugin.setup = [held, on_second_launch](App& app) -> std::optional<std::string> {
    platform::Launch self{app.args(), {}};
    // With a null buffer getcwd allocates the string itself, hence the free. On failure the folder
    // stays empty and the launch goes on.
    if (char* cwd = ::getcwd(nullptr, 0)) {
      self.cwd = cwd;
      std::free(cwd);
    }
    App* a = &app;
    // The callback only posts: on_second_launch runs later as the App's own work, with the launch
    // moved into the posted closure so that its arguments and folder are still alive by then.
    auto outcome = platform::SingleInstance::acquire(
        platform::single_instance_folder(app.context().configuration.identifier), self, [a, on_second_launch](platform::Launch launch) {
          a->post([a, on_second_launch, launch = std::move(launch)] { on_second_launch(*a, launch.args, launch.cwd); });
        });
    if (auto* error = std::get_if<std::string>(&outcome)) return *error;
    // Another instance took the arguments. Returning no error matters here: an error text would
    // end the start-up with code 101 instead of the 0 requested above.
    if (std::holds_alternative<platform::SingleInstance::HandedOver>(outcome)) {
      app.exit(0);
      return std::nullopt;
    }
    *held = std::move(std::get<std::unique_ptr<platform::SingleInstance>>(outcome));
    return std::nullopt;
  };
  return plugin;
}

}  // namespace tarnel::framework
