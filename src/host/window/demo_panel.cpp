/*
 * Describes the demo control panel and opens it on request. The command looks for the panel's
 * label first: a window already carrying it is shown and focused, and otherwise one is created
 * from the options built here.
 */
#include "src/host/window/demo_panel.hpp"

#include "src/host/window/labels.hpp"
#include "src/host/window/presence.hpp"

namespace tarnel::window {

platform::WindowOptions demo_control_panel_options() {
  platform::WindowOptions options;
  options.label = kDemoControlPanelLabel;
  options.url = framework::page_url("/demo-control-panel");
  options.title = "Demo Control Panel";
  options.width = 500;
  options.height = 780;
  // Both minimums lie under the starting 500 by 780, so the panel can shrink by at most 100 in
  // width and 200 in height.
  options.min_width = 400;
  options.min_height = 580;
  options.resizable = true;
  options.center = true;
  return options;
}

framework::CommandResult open_demo_control_panel(framework::App& app, const framework::Json&,
                                                 const framework::CommandCaller&) {
  const std::string label(kDemoControlPanelLabel);
  if (app.has_window(label)) {
    if (auto error = show_and_focus(app, label)) return framework::CommandResult::error(*error);
    return framework::CommandResult::ok();
  }
  if (auto error = app.create_window(demo_control_panel_options())) return framework::CommandResult::error(*error);
  return framework::CommandResult::ok();
}

}  // namespace tarnel::window
