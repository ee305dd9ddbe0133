#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/embedded_assets.hpp"
#include "src/framework/asset_protocol.hpp"

namespace fs = std::filesystem;
using tarnel::config::embedded_assets;
using tarnel::framework::resolve_asset;

namespace {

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
  EXPECT_GT(scripts, 0u);
  ASSERT_EQ(embedded_assets().script_hashes().size(), scripts);
  for (const auto& hash : embedded_assets().script_hashes()) {
    EXPECT_EQ(hash.text.size(), 53u);
    EXPECT_TRUE(hash.text.starts_with("'sha256-"));
  }
}

TEST(AssetProtocol, PathsResolveInFallbackOrder) {
  const std::string index = dist_file("/index.html");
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
  };
  for (const auto& c : cases) {
    auto served = resolve_asset(embedded_assets(), c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
  }
  std::vector<std::string> misses;
  auto served = resolve_asset(embedded_assets(), "/some/route", [&](const std::string& m) { misses.push_back(m); });
  ASSERT_TRUE(served);
  EXPECT_EQ(as_text(served->bytes), index);
  EXPECT_EQ(served->mime, "text/html");
  ASSERT_EQ(misses.size(), 3u);
  EXPECT_EQ(misses[0], "Asset `some/route` not found; fallback to some/route.html");
  EXPECT_EQ(misses[2], "Asset `some/route` not found; fallback to index.html");
}
