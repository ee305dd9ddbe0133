#pragma once
// Which application window the user meets when reaching the application from
// outside its pages (menu, tray, a second launch), and how `main` stays alive
// while the application keeps a background presence.
#include <optional>
#include <string>
#include <vector>

#include "src/framework/app.hpp"

namespace tarnel::window {

// The label of the application window that last gained the focus. Guarded by
// its own mutex, held only while the text is copied or replaced.
std::optional<std::string> last_focused_window_label();
void remember_focused_window(const std::string& label, const platform::WindowEvent& event);

// The one window-event listener: focus tracking, then the close handling of `main`.
void handle_window_event(framework::App& app, const std::string& label, platform::WindowEvent& event);
void handle_main_window_close(framework::App& app, const std::string& label, platform::WindowEvent& event);

// Shows a window, then gives it the focus; the first failure's text.
std::optional<std::string> show_and_focus(framework::App& app, const std::string& label);

struct Revealed {
  std::optional<std::string> label;  // the window brought forward
  std::string error;                 // when there is none
};
// Shows, restores and focuses one application window, creating `main` anew
// from its configuration when no candidate exists. Any thread.
Revealed reveal_app_window(framework::App& app);
// Reveals a window, then sends the event with the payload null to every window.
std::optional<std::string> reveal_and_emit(framework::App& app, const std::string& event);

// True when one of the arguments is exactly "--autostart".
bool has_autostart_argument(const std::vector<std::string>& args);
std::optional<std::string> hide_main_window_on_autostart(framework::App& app);
void on_second_instance(framework::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace tarnel::window
