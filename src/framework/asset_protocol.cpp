/*
 * Finds embedded files for request paths and builds the security policy of a page from the same
 * table. resolve_asset rewrites the path into candidate keys before it searches, while
 * page_security_policy hands its page key to the table unchanged.
 */
#include "src/framework/asset_protocol.hpp"

namespace tarnel::framework {

std::string page_security_policy(const config::EmbeddedAssetTable& table, std::string_view page_key,
                                 const std::optional<std::string>& configured) {
  if (!configured || configured->empty()) return {};
  std::string hashes;
  for (const auto& hash : table.script_hashes(page_key)) {
    if (hash.kind != config::ScriptHash::Kind::script) continue;
    hashes += ' ';
    hashes += hash.text;
  }
  std::string policy = *configured;
  // Directives are separated by ";"; the names are compared as written here.
  std::size_t at = 0;
  while (at < policy.size()) {
    std::size_t end = policy.find(';', at);
    if (end == std::string::npos) end = policy.size();
    std::size_t name = policy.find_first_not_of(' ', at);
    if (name < end && policy.compare(name, 11, "script-src ") == 0) {
      // The hashes already start with a space, so they fit in front of the ";" or at the end of
      // the policy.
      policy.insert(end, hashes);
      return policy;
    }
    at = end + 1;
  }
  return policy + "; script-src 'self'" + hashes;
}

std::optional<ServedAsset> resolve_asset(const config::EmbeddedAssetTable& table, std::string_view path,
                                         const AssetMissLog& log_miss) {
  std::string p(path);
  if (!p.empty() && p.back() == '/') p.pop_back();
  if (p.empty()) {
    p = "index.html";
  } else if (p.front() == '/') {
    p.erase(0, 1);
  }
  // For the path "/settings/", p is "settings" here and the keys tried are "/settings",
  // "/settings.html", "/settings/index.html" and "/index.html".
  const std::string candidates[] = {"/" + p, "/" + p + ".html", "/" + p + "/index.html", "/index.html"};
  const std::string fallbacks[] = {p + ".html", p + "/index.html", "index.html"};
  for (std::size_t i = 0; i < 4; ++i) {
    if (const config::EmbeddedAsset* asset = table.find(candidates[i])) {
      auto bytes = table.get(asset->key);
      // An entry whose bytes cannot be had ends the search, and no later candidate stands in for
      // it.
      if (!bytes) break;
      return ServedAsset{std::string(asset->key), std::string(asset->mime), std::move(*bytes)};
    }
    if (i < 3 && log_miss) log_miss("Asset `" + p + "` not found; fallback to " + fallbacks[i]);
  }
  if (log_miss) log_miss("asset not found: " + p);
  return std::nullopt;
}

}  // namespace tarnel::framework
