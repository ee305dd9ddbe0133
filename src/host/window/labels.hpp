#pragma once
// The labels of the application's windows: "main", "workspace-" followed by 1
// to 32 ASCII letters, digits or hyphens, and "demo-control-panel". Only
// "main" and workspace windows are application windows.
#include <string_view>

namespace tarnel::window {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kDemoControlPanelLabel = "demo-control-panel";

bool is_workspace_label(std::string_view label) noexcept;
bool is_main_or_workspace_label(std::string_view label) noexcept;

}  // namespace tarnel::window
