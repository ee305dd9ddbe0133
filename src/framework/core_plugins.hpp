#pragma once
// The framework's own plug-ins: events between pages ("event"), the page's
// questions and requests about windows ("window"), the application's facts
// ("app") and the single-instance rule.
#include <functional>
#include <string>
#include <vector>

#include "src/framework/plugin.hpp"

namespace tarnel::framework {

// emit {event, payload} to every window; emit_to {target, event, payload} to one;
// listen / unlisten {event}: the calling page begins or stops hearing the event.
Plugin event_plugin();

// The application's name, version and identifier from the configuration.
Plugin app_plugin();

// The window commands that GTK can honour. Each takes an optional `label`
// (default: the calling window) and runs on the main thread.
Plugin window_plugin();

// Called on the main thread with a later launch's arguments (program path first) and working folder.
using SecondLaunchCallback =
    std::function<void(App& app, const std::vector<std::string>& args, const std::string& cwd)>;
// Ends a second launch during the build (exit code 0) after handing its
// arguments to the running instance.
Plugin single_instance_plugin(SecondLaunchCallback on_second_launch);

}  // namespace tarnel::framework
