#pragma once
// The demo control panel: a window of its own, never an application window,
// whose size and place are never saved.
#include "src/framework/app.hpp"

namespace tarnel::window {

platform::WindowOptions demo_control_panel_options();

// Command: brings the panel forward, or builds it centred at its fixed size.
framework::CommandResult open_demo_control_panel(framework::App& app, const framework::Json& args,
                                                 const framework::CommandCaller& caller);

}  // namespace tarnel::window
