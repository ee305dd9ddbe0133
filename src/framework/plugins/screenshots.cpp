/*
 * Builds three commands over a window source supplied by the caller: one numbers the current
 * windows, one captures a window by that number into a PNG file, one removes the folder of files.
 * No list is kept between calls, so a number is looked up in the window order at the time of the
 * capture.
 */
#include "src/framework/plugins/screenshots.hpp"

#include <fstream>

namespace tarnel::framework::plugins {

namespace fs = std::filesystem;

PluginCommands screenshot_commands(fs::path folder, WindowSource source) {
  PluginCommands out;
  out.emplace_back("get_screenshotable_windows", [source](const Json&, const CommandCaller&) {
    Json list = Json::array();
    int id = 1;
    for (const auto& w : source.windows()) {
      list.push_back({{"id", id++}, {"name", w.label}, {"title", w.title}, {"appName", "tarnel"}});
    }
    return CommandResult::ok(std::move(list));
  });
  out.emplace_back("get_window_screenshot", [folder, source](const Json& args, const CommandCaller&) {
    const Json& id = member(args, "id");
    auto windows = source.windows();
    // The order matters: the type is tested before conversion, and values below 1 are refused
    // before the unsigned comparison, where -1 would become a huge number.
    if (!id.is_number_integer() || id.get<long long>() < 1 || id.get<std::size_t>() > windows.size())
      return CommandResult::error("window not found: " + id.dump());
    const auto& window = windows[id.get<std::size_t>() - 1];
    std::string png;
    if (auto err = source.capture(window.label, png)) return CommandResult::error(*err);
    std::error_code ec;
    // The error code is not examined here; if the folder cannot be made, the write below fails and
    // reports it.
    fs::create_directories(folder, ec);
    auto file = folder / ("window-" + std::to_string(id.get<long long>()) + ".png");
    std::ofstream write(file, std::ios::binary | std::ios::trunc);
    write << png;
    // Flushing forces buffered bytes out, so a full disk is noticed before the path is answered.
    if (!write.flush()) return CommandResult::error("failed to write the screenshot " + file.string());
    return CommandResult::ok(file.string());
  });
  out.emplace_back("clear_screenshots", [folder](const Json&, const CommandCaller&) {
    std::error_code ec;
    // A folder that does not exist is no error, so clearing twice succeeds.
    fs::remove_all(folder, ec);
    if (ec) return CommandResult::error("failed to clear the screenshots: " + ec.message());
    return CommandResult::ok();
  });
  return out;
}

}  // namespace tarnel::framework::plugins
