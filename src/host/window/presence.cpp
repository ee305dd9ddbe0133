/*
 * Remembers which application window last gained the focus and uses that to decide which window to
 * bring forward. Window events enter through handle_window_event, which records the focus and then
 * may turn a close of the main window into a hide. Menu actions and second launches leave through
 * reveal_app_window, which reads the remembered label back. The label is the only state kept here,
 * and its mutex is released before any call into the application.
 */
#include "src/host/window/presence.hpp"

#include <mutex>

#include "src/host/settings/settings_store.hpp"
#include "src/framework/log.hpp"
#include "src/host/window/labels.hpp"

namespace tarnel::window {

// Failures of the handlers here go to standard error and to the log file.
constexpr std::string_view kFailureSource = "tarnel::window";
namespace {

using platform::WindowAction;
using platform::WindowEventKind;

std::mutex last_focused_mutex;  // guards last_focused
std::optional<std::string> last_focused;

}  // namespace

std::optional<std::string> last_focused_window_label() {
  std::lock_guard lock(last_focused_mutex);
  return last_focused;
}

// Only a gain of focus is recorded. A loss is ignored, so the label survives while the user works
// in another program, and the demo panel never replaces it because its label fails the test.
void remember_focused_window(const std::string& label, const platform::WindowEvent& event) {
  if (event.kind != WindowEventKind::focus_changed || !event.focused) return;
  if (!is_main_or_workspace_label(label)) return;
  std::lock_guard lock(last_focused_mutex);
  last_focused = label;
}

void handle_window_event(framework::App& app, const std::string& label, platform::WindowEvent& event) {
  remember_focused_window(label, event);
  handle_main_window_close(app, label, event);
}

void handle_main_window_close(framework::App& app, const std::string& label, platform::WindowEvent& event) {
  if (label != kMainLabel || event.kind != WindowEventKind::close_requested) return;
  // Read afresh on every request, so a changed setting counts from the next close on.
  if (!settings::is_background_presence_on()) return;
  // The close is refused before the hide is tried, so a failed hide is logged and the refusal
  // still stands.
  event.prevent_close = true;
  if (auto error = app.window_action(label, WindowAction::hide)) {
    framework::log::failure(kFailureSource, "Failed to hide main window on close: " + *error);
  }
}

std::optional<std::string> show_and_focus(framework::App& app, const std::string& label) {
  if (auto error = app.window_action(label, WindowAction::show)) return error;
  return app.window_action(label, WindowAction::focus);
}

// Ranks the windows: the focused one, then the last focused, then a visible main, then the first
// other visible one, then main even if hidden. With main visible and "workspace-a" remembered but
// hidden, "workspace-a" is chosen.
Revealed reveal_app_window(framework::App& app) {
  std::optional<std::string> remembered = last_focused_window_label();

  std::optional<std::string> chosen, last_focused_candidate, visible_main, other_visible;
  for (const std::string& label : app.window_labels()) {
    if (!is_main_or_workspace_label(label)) continue;
    auto state = app.window_state(label);  // a window gone meanwhile counts as neither focused nor visible
    if (state && state->focused) {
      chosen = label;
      break;
    }
    // Checked ahead of visibility, so a remembered window counts even when hidden, as main is
    // after a close in background mode.
    if (remembered && *remembered == label) {
      last_focused_candidate = label;
      continue;
    }
    if (!state || !state->visible) continue;
    if (label == kMainLabel) {
      visible_main = label;
    } else if (!other_visible) {
      other_visible = label;
    }
  }
  if (!chosen) chosen = last_focused_candidate ? last_focused_candidate : visible_main ? visible_main : other_visible;
  // Reached when no window is focused, remembered or visible; an existing main must be found here,
  // or the next step would try to create a second one.
  if (!chosen && app.has_window(std::string(kMainLabel))) chosen = std::string(kMainLabel);
  if (!chosen) {
    const config::WindowConfig* config = app.context().configuration.find_window(kMainLabel);
    if (!config) return {std::nullopt, "Main window config not found"};
    if (auto error = app.create_window(framework::window_options(*config))) return {std::nullopt, *error};
    chosen = std::string(kMainLabel);
  }

  if (auto error = app.window_action(*chosen, WindowAction::show)) return {std::nullopt, *error};
  // Read again after the show, because the window may have gone since the loop and only a
  // minimized one needs restoring.
  auto state = app.window_state(*chosen);
  if (!state) return {std::nullopt, "window not found: " + *chosen};
  if (state->minimized) {
    if (auto error = app.window_action(*chosen, WindowAction::unminimize)) return {std::nullopt, *error};
  }
  if (auto error = app.window_action(*chosen, WindowAction::focus)) return {std::nullopt, *error};
  return {chosen, {}};
}

std::optional<std::string> reveal_and_emit(framework::App& app, const std::string& event) {
  Revealed revealed = reveal_app_window(app);
  // Without a revealed window the event is not sent at all.
  if (!revealed.label) return revealed.error;
  return app.emit(event, nullptr);
}

bool has_autostart_argument(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "--autostart") return true;
  }
  return false;
}

// An empty answer means either that main was hidden or that there was nothing to do; only a failed
// hide gives text.
std::optional<std::string> hide_main_window_on_autostart(framework::App& app) {
  if (!has_autostart_argument(app.args())) return std::nullopt;
  if (!settings::is_background_presence_on()) return std::nullopt;
  if (!app.has_window(std::string(kMainLabel))) return std::nullopt;
  return app.window_action(std::string(kMainLabel), WindowAction::hide);
}

void on_second_instance(framework::App& app, const std::vector<std::string>& args, const std::string&) {
  // These are the arguments of the second launch, not of this process, so a login launch does not
  // pull a window in front of the user.
  if (has_autostart_argument(args)) {
    framework::log::info(kFailureSource, "A launch at login found Tarnel running; nothing changes");
    return;
  }
  Revealed revealed = reveal_app_window(app);
  if (!revealed.label) {
    framework::log::failure(kFailureSource, "Failed to focus existing Tarnel instance: " + revealed.error);
  }
}

}  // namespace tarnel::window
