#pragma once
// The GTK + WebKitGTK application: the only place that includes GTK headers.
// Everything here runs on the main (GTK) thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnel::platform {

struct SchemeResponse {
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

struct WindowSpec {
  std::string label;
  std::string title;
  std::string url;  // a tarnel:// address
  int width = 800;
  int height = 600;
};

struct AppSpec {
  std::string name;     // reported to automation clients as the browser name
  std::string version;
  std::string data_dir; // the webview's persistent storage lives under it
  bool automation = false;
  // Serves tarnel:// requests by path; nothing means "not found".
  std::function<std::optional<SchemeResponse>(const std::string& path)> serve;
  std::vector<WindowSpec> windows;
};

// Runs the event loop until the last window closes; returns the exit code.
int run_app(int argc, char** argv, const AppSpec& spec);

}  // namespace tarnel::platform
