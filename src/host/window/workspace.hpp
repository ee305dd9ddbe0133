#pragma once
// Workspace windows: more application windows for tabs, opened as copies of
// `main` under a "workspace-" label, and the host's side of dragging a tab
// between windows (which strip lies under the pointer).
#include <optional>
#include <string>

#include "src/framework/app.hpp"

namespace tarnel::window {

enum class WorkspaceWindowPlacement { restore, cursor, offset };

// "restore", "cursor" or "offset", exactly; otherwise the reader's unknown-variant text.
struct PlacementParse {
  std::optional<WorkspaceWindowPlacement> placement;
  std::string error;
};
PlacementParse parse_workspace_window_placement(const std::string& name);
// The `placement` argument of `open_workspace_window`: a name, or a map of one
// name to null. Throws framework::ArgumentError with the whole argument text.
WorkspaceWindowPlacement read_placement_argument(const framework::Json& args, const framework::CommandCaller& caller);

// Strip height in logical pixels, and where a new window goes relative to its origin.
inline constexpr double kStripHeight = 48;
inline constexpr int kCursorOffsetX = 72, kCursorOffsetY = 18;
inline constexpr int kOffsetStep = 32;

// One window as the hit test sees it, in physical pixels.
struct StripWindow {
  double left = 0, top = 0;
  double outer_width = 0;
  double scale_factor = 1.0;
};
// The pointer's distance from the window's left edge in logical pixels when it
// lies on the window's strip; the left and top edges belong to it, the right
// and bottom edges do not.
std::optional<double> strip_hit(double pointer_x, double pointer_y, const StripWindow& window);

// Commands.
framework::CommandResult open_workspace_window(framework::App& app, const framework::Json& args,
                                               const framework::CommandCaller& caller);
framework::CommandResult hit_test_workspace_strip(framework::App& app, const framework::Json& args,
                                                  const framework::CommandCaller& caller);
framework::CommandResult capture_workspace_preview(framework::App& app, const framework::Json& args,
                                                   const framework::CommandCaller& caller);

}  // namespace tarnel::window
