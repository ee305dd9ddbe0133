#include <cstdlib>
#include <cstring>
#include <string>

#include "config/embedded_assets.hpp"
#include "src/framework/asset_protocol.hpp"
#include "src/platform/gtk_app.hpp"

namespace {

std::string data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base = (xdg && *xdg) ? xdg : std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.local/share";
  return base + "/app.dunmark.tarnel";
}

}  // namespace

int main(int argc, char** argv) {
  tarnel::platform::AppSpec spec;
  spec.name = "tarnel";
  spec.version = "1.8.0";
  spec.data_dir = data_dir();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) spec.automation = true;
  }
  spec.serve = [](const std::string& path) -> std::optional<tarnel::platform::SchemeResponse> {
    auto asset = tarnel::framework::resolve_asset(tarnel::config::embedded_assets(), path);
    if (!asset) return std::nullopt;
    return tarnel::platform::SchemeResponse{std::move(asset->mime), std::move(asset->bytes)};
  };
  spec.windows.push_back({"main", "Tarnel", "tarnel://localhost/index.html", 1280, 800});
  return tarnel::platform::run_app(argc, argv, spec);
}
