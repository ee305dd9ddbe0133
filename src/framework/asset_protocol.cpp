#include "src/framework/asset_protocol.hpp"

namespace tarnel::framework {

std::optional<ServedAsset> resolve_asset(const config::EmbeddedAssetTable& table, std::string_view path,
                                         const AssetMissLog& log_miss) {
  std::string p(path);
  if (!p.empty() && p.back() == '/') p.pop_back();
  if (p.empty()) {
    p = "index.html";
  } else if (p.front() == '/') {
    p.erase(0, 1);
  }
  const std::string candidates[] = {"/" + p, "/" + p + ".html", "/" + p + "/index.html", "/index.html"};
  const std::string fallbacks[] = {p + ".html", p + "/index.html", "index.html"};
  for (std::size_t i = 0; i < 4; ++i) {
    if (const config::EmbeddedAsset* asset = table.find(candidates[i])) {
      auto bytes = table.get(asset->key);
      if (!bytes) break;
      return ServedAsset{std::string(asset->key), std::string(asset->mime), std::move(*bytes)};
    }
    if (i < 3 && log_miss) log_miss("Asset `" + p + "` not found; fallback to " + fallbacks[i]);
  }
  if (log_miss) log_miss("asset not found: " + p);
  return std::nullopt;
}

}  // namespace tarnel::framework
