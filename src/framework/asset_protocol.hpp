#pragma once
// Turns a request path of the application's own scheme into an embedded file.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/embedded_assets.hpp"

namespace tarnel::framework {

struct ServedAsset {
  std::string key;
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

using AssetMissLog = std::function<void(const std::string& message)>;

// Tries the path, the path with ".html", the path followed by "/index.html", then
// the entry page, so every route of the web interface is answered by index.html.
std::optional<ServedAsset> resolve_asset(const config::EmbeddedAssetTable& table, std::string_view path,
                                         const AssetMissLog& log_miss = {});

}  // namespace tarnel::framework
