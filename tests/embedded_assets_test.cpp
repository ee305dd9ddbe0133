/*
 * Compares the asset table built into the program with the dist folder on disk, then checks the
 * lookups that depend on that table. The first test proves that table and folder hold the same
 * files with the same bytes, and the second ties each script to a hash computed here from its
 * decoded content. Building on that table, the last two tests check how a request path falls back
 * to a key and how the script hashes are worked into a page's security policy.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "config/embedded_assets.hpp"
#include "src/framework/asset_protocol.hpp"

namespace fs = std::filesystem;
using tarnel::config::embedded_assets;
using tarnel::framework::resolve_asset;

namespace {

// Drops the key's leading slash, because joining a folder with an absolute path discards the
// folder. A file that can't be opened reads as an empty string, not as an error.
std::string dist_file(const std::string& key) {
  std::ifstream in(fs::path(TARNEL_DIST_DIR) / key.substr(1), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

TEST(EmbeddedAssets, EveryFileOfDistDecodesToItsOwnBytes) {
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(TARNEL_DIST_DIR)) {
    if (!item.is_regular_file()) continue;
    ++files;
    const std::string key = "/" + fs::relative(item.path(), TARNEL_DIST_DIR).generic_string();
    auto bytes = embedded_assets().get(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(as_text(*bytes), dist_file(key)) << key;
  }
  // Every file was found under its own key, so equal counts also rule out a table entry with no
  // file behind it.
  EXPECT_EQ(files, embedded_assets().entries().size());
  EXPECT_TRUE(embedded_assets().find("/index.html"));
}

TEST(EmbeddedAssets, ScriptsAreServedAsJavaScriptWithAHashEach) {
  std::size_t scripts = 0;
  for (const auto& asset : embedded_assets().entries()) {
    if (asset.key.ends_with(".js")) {
      ++scripts;
      EXPECT_EQ(asset.mime, "text/javascript") << asset.key;
    }
  }
  // Without at least one script the checks in this test would pass on nothing.
  EXPECT_GT(scripts, 0u);
  ASSERT_EQ(embedded_assets().script_hashes().size(), scripts);
  std::set<std::string_view> hashes;
  for (const auto& hash : embedded_assets().script_hashes()) {
    // 8 characters for the opening quote and "sha256-", 44 for 32 digest bytes in padded Base64,
    // and 1 for the closing quote: 53.
    EXPECT_EQ(hash.text.size(), 53u);
    EXPECT_TRUE(hash.text.starts_with("'sha256-"));
    EXPECT_EQ(hash.kind, tarnel::config::ScriptHash::Kind::script);
    hashes.insert(hash.text);
  }
  // Each script's decompressed bytes hash to one of the table's hashes.
  ASSERT_GE(sodium_init(), 0);
  for (const auto& asset : embedded_assets().entries()) {
    if (!asset.key.ends_with(".js")) continue;
    auto bytes = embedded_assets().get(asset.key);
    ASSERT_TRUE(bytes) << asset.key;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes->data(), bytes->size());
    // The length macro counts the terminating NUL, so the buffer can be turned into a std::string
    // without a length.
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    EXPECT_TRUE(hashes.contains("'sha256-" + std::string(b64) + "'")) << asset.key;
  }
}

TEST(AssetProtocol, PathsResolveInFallbackOrder) {
  const std::string index = dist_file("/index.html");
  // Must outlive the table of cases, which holds only a pointer to its characters.
  const std::string long_path = "/" + std::string(70000, 'a');
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/favicon.png", "/favicon.png"},
      {"/favicon.png/", "/favicon.png"},
      {"/firestore/data/users", "/index.html"},  // a route of the web interface
      {"/FAVICON.PNG", "/index.html"},           // keys are case-sensitive
      {"/index", "/index.html"},                 // the path with ".html"
      {"/../favicon.png", "/index.html"},        // keys are exact: no way out of the table
      {"/assets/%2e%2e/favicon.png", "/index.html"},
      {"//favicon.png", "/index.html"},
      {long_path.c_str(), "/index.html"},
  };
  for (const auto& c : cases) {
    auto served = resolve_asset(embedded_assets(), c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
  }
  // A route that matches nothing is tried in four forms, so three misses are reported before the
  // entry page answers. Each message names the requested path without its leading slash, and the
  // form tried next.
  std::vector<std::string> misses;
  auto served = resolve_asset(embedded_assets(), "/some/route", [&](const std::string& m) { misses.push_back(m); });
  ASSERT_TRUE(served);
  EXPECT_EQ(as_text(served->bytes), index);
  EXPECT_EQ(served->mime, "text/html");
  ASSERT_EQ(misses.size(), 3u);
  EXPECT_EQ(misses[0], "Asset `some/route` not found; fallback to some/route.html");
  EXPECT_EQ(misses[2], "Asset `some/route` not found; fallback to index.html");
}

TEST(AssetProtocol, PagesCarryThePolicyWithTheTablesScriptHashes) {
  using tarnel::framework::page_security_policy;
  const auto& table = embedded_assets();
  std::string hashes;
  // The leading space lets the whole list follow directly after 'self' in the expected texts
  // below.
  for (const auto& hash : table.script_hashes()) hashes += " " + std::string(hash.text);
  ASSERT_FALSE(hashes.empty());
  // The hashes go at the end of the existing script-src directive, before the semicolon, and the
  // directives around it stay as they were.
  EXPECT_EQ(page_security_policy(table, "/index.html", "default-src 'self'; script-src 'self'; base-uri 'none'"),
            "default-src 'self'; script-src 'self'" + hashes + "; base-uri 'none'");
  // A policy without script-src gains one at its end, starting with 'self'.
  EXPECT_EQ(page_security_policy(table, "/index.html", "object-src 'none'"),
            "object-src 'none'; script-src 'self'" + hashes);
  EXPECT_EQ(page_security_policy(table, "/index.html", std::nullopt), "");
}
