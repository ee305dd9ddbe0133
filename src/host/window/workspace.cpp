/*
 * Opens further application windows and finds the window whose strip lies under the pointer.
 * Opening runs in a fixed order: the arguments are read, the label is checked, an existing window
 * ends the work early, and otherwise a copy of the main window's options is adjusted, created,
 * positioned and shown. The hit test changes nothing: it turns each candidate's state into a
 * StripWindow and lets strip_hit decide. Bad placement arguments leave as exceptions, while other
 * failures come back as command results.
 */
#include "src/host/window/workspace.hpp"

#include "src/framework/args.hpp"
#include "src/host/window/labels.hpp"
#include "src/host/window/presence.hpp"

namespace tarnel::window {
namespace {

constexpr char kCommand[] = "open_workspace_window";
constexpr char kKey[] = "placement";

// Never returns, which lets the reader below use a value right after a failed check without an
// else branch.
[[noreturn]] void fail_placement(const std::string& reason) {
  throw framework::ArgumentError(std::string("invalid args `") + kKey + "` for command `" + kCommand + "`: " + reason);
}

}  // namespace

PlacementParse parse_workspace_window_placement(const std::string& name) {
  if (name == "restore") return {WorkspaceWindowPlacement::restore, {}};
  if (name == "cursor") return {WorkspaceWindowPlacement::cursor, {}};
  if (name == "offset") return {WorkspaceWindowPlacement::offset, {}};
  return {std::nullopt, "unknown variant `" + name + "`, expected one of `restore`, `cursor`, `offset`"};
}

// Accepts "cursor" or {"cursor": null}. The text form and the map form share one name parser, so
// both reject an unknown name with the same words.
WorkspaceWindowPlacement read_placement_argument(const framework::Json& args, const framework::CommandCaller& caller) {
  if (caller.bytes_payload) {
    fail_placement(std::string("command ") + kCommand + " expected a value for key " + kKey +
                   " but the IPC call used a bytes payload");
  }
  // The key is looked up only in an object; an array or a plain value ends in the same missing-key
  // error.
  auto found = args.is_object() ? args.find(kKey) : args.end();
  if (!args.is_object() || found == args.end()) {
    fail_placement(std::string("command ") + kCommand + " missing required key " + kKey);
  }
  const framework::Json& value = *found;
  std::string name;
  if (value.is_string()) {
    name = value.get<std::string>();
  } else if (value.is_object()) {
    // Both {} and a map with two names fail here, so begin() below has exactly one entry to point
    // at.
    if (value.size() != 1) fail_placement("invalid value: map, expected map with a single key");
    name = value.begin().key();
    // The name is judged before its value, so {"other": 1} reports the unknown name and {"cursor":
    // 1} reports the wrong type.
    PlacementParse parsed = parse_workspace_window_placement(name);
    if (!parsed.placement) fail_placement(parsed.error);
    if (!value.begin().value().is_null()) {
      fail_placement("invalid type: " + framework::describe_json_value(value.begin().value()) + ", expected unit");
    }
    return *parsed.placement;
  } else {
    fail_placement("invalid type: " + framework::describe_json_value(value) + ", expected string or map");
  }
  PlacementParse parsed = parse_workspace_window_placement(name);
  if (!parsed.placement) fail_placement(parsed.error);
  return *parsed.placement;
}

// With left 200, scale 2 and pointer 344 the answer is (344 - 200) / 2 = 72. The strip is 48 * 2 =
// 96 physical pixels high, so with top 100 the rows 100 to 195 hit and 196 misses. The scale must
// not be zero, since it divides.
std::optional<double> strip_hit(double pointer_x, double pointer_y, const StripWindow& window) {
  bool inside = window.left <= pointer_x && pointer_x < window.left + window.outer_width && window.top <= pointer_y &&
                pointer_y < window.top + kStripHeight * window.scale_factor;
  if (!inside) return std::nullopt;
  return (pointer_x - window.left) / window.scale_factor;
}

framework::CommandResult open_workspace_window(framework::App& app, const framework::Json& args,
                                               const framework::CommandCaller& caller) {
  framework::ArgReader reader(args, caller, kCommand);
  std::string label = reader.text("label");
  // Parsed before the label is checked and before the early return, so a bad placement fails even
  // for a window that is already open.
  WorkspaceWindowPlacement placement = read_placement_argument(args, caller);

  if (!is_workspace_label(label)) return framework::CommandResult::error("invalid workspace window label");
  // An open window keeps its place, size and focus, whatever the placement.
  if (app.has_window(label)) return framework::CommandResult::ok();
  const config::WindowConfig* main = app.context().configuration.find_window(kMainLabel);
  if (!main) return framework::CommandResult::error("Main window config not found");
  platform::WindowOptions options = framework::window_options(*main);
  options.label = label;

  // Positions and sizes are logical pixels throughout, so the caller's scale
  // factor needs no converting here; an unreadable caller leaves `main`'s size.
  std::optional<platform::WindowState> from;
  if (placement != WorkspaceWindowPlacement::restore) {
    // Taken before the new window exists; it supplies the size now and, for offset, the position
    // later.
    from = app.window_state(caller.window_label);
    if (from) {
      options.width = from->width;
      options.height = from->height;
    }
  }
  // A placement saved under the label is applied as the window is made; the
  // position asked for here comes after it and so wins. The window waits
  // hidden for that position and is shown below, so it never appears elsewhere first.
  if (placement != WorkspaceWindowPlacement::restore) options.visible = false;
  if (auto error = app.create_window(options)) return framework::CommandResult::error(*error);
  if (placement == WorkspaceWindowPlacement::cursor) {
    auto cursor =
        app.call_on_main<std::optional<std::pair<int, int>>>([&app] { return app.platform().cursor_position(); });
    // A cursor at 400, 300 puts the window at 328, 282. The pointer is then 72 from the left and
    // 18 below the top, inside the 48 high strip. Without a cursor the window stays where creation
    // put it.
    if (cursor) app.set_position(label, cursor->first - kCursorOffsetX, cursor->second - kCursorOffsetY);
  } else if (placement == WorkspaceWindowPlacement::offset && from) {
    // A caller at 100, 100 gives 132, 132, so the new window does not cover it exactly.
    app.set_position(label, from->x + kOffsetStep, from->y + kOffsetStep);
  }
  if (auto error = show_and_focus(app, label)) return framework::CommandResult::error(*error);
  return framework::CommandResult::ok();
}

framework::CommandResult hit_test_workspace_strip(framework::App& app, const framework::Json&,
                                                  const framework::CommandCaller& caller) {
  auto& platform = app.platform();
  auto cursor = platform.cursor_position();
  // No readable cursor gives the same empty success as a pointer that is over no strip.
  if (!cursor) return framework::CommandResult::ok();
  for (const std::string& label : platform.window_labels()) {
    // The calling window is left out, so a tab dragged over its own strip reports no target.
    if (label == caller.window_label || !is_main_or_workspace_label(label)) continue;
    auto state = platform.window_state(label);
    if (!state || !state->visible || state->minimized) continue;
    // The platform speaks logical pixels; the strip is measured in the window's physical ones.
    double scale = state->scale_factor > 0 ? state->scale_factor : 1.0;
    // A scale of zero or less was replaced by 1 above, which keeps the division in strip_hit
    // defined.
    StripWindow window{state->x * scale, state->y * scale, state->outer_width * scale, scale};
    // Cursor and window are scaled alike: at scale 2, a cursor at 400 and a window at 328 become
    // 800 and 656, and (800 - 656) / 2 = 72. The first match in label order ends the search.
    if (auto x = strip_hit(cursor->first * scale, cursor->second * scale, window)) {
      return framework::CommandResult::ok(framework::Json{{"label", label}, {"x", *x}});
    }
  }
  return framework::CommandResult::ok();
}

framework::CommandResult capture_workspace_preview(framework::App&, const framework::Json&,
                                                   const framework::CommandCaller&) {
  return framework::CommandResult::error("window preview capture is macOS-only");
}

}  // namespace tarnel::window
