#pragma once
// Turns a request path of the application's own scheme into an embedded file.
#include <functional>
#include <optional>
#include <span>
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
// The policy a page of the table is served with: the configured policy, whose
// script-src gains the hashes the table lists for the page (a script-src of
// 'self' is made when the policy has none). Nothing configured, nothing sent.
std::string page_security_policy(const config::EmbeddedAssetTable& table, std::string_view page_key,
                                 const std::optional<std::string>& configured);

std::optional<ServedAsset> resolve_asset(const config::EmbeddedAssetTable& table, std::string_view path,
                                         const AssetMissLog& log_miss = {});

}  // namespace tarnel::framework
