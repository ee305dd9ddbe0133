#pragma once
// The screenshots plug-in: lists the windows that can be captured, writes a
// PNG of one of them into its own folder under the data folder and answers
// the file's path, and clears that folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/framework/plugins/plugin_args.hpp"

namespace tarnel::framework::plugins {

inline constexpr char kScreenshotsFolder[] = "screenshots";

struct CapturableWindow {
  std::string label;
  std::string title;
};

// Captures a window as PNG bytes into `png`; answers the error text, or nothing.
using WindowCapture = std::function<std::optional<std::string>(const std::string& label, std::string& png)>;

struct WindowSource {
  std::function<std::vector<CapturableWindow>()> windows;
  WindowCapture capture;
};

// get_screenshotable_windows, get_window_screenshot, clear_screenshots. A
// window's id is its place in the list, from 1.
PluginCommands screenshot_commands(std::filesystem::path folder, WindowSource source);

}  // namespace tarnel::framework::plugins
