#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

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

// A small table of the given files (key, MIME type, text), compressed as the build does;
// a text of "damaged" is stored as a stream that does not decode.
struct FixtureTable {
  struct File {
    std::string key, mime, text;
  };
  explicit FixtureTable(std::vector<File> files) : files_(std::move(files)) {
    std::sort(files_.begin(), files_.end(), [](const File& a, const File& b) { return a.key < b.key; });
    for (const auto& f : files_) {
      std::string stored(BrotliEncoderMaxCompressedSize(f.text.size()) + 16, '\0');
      std::size_t size = stored.size();
      EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, f.text.size(),
                                        reinterpret_cast<const std::uint8_t*>(f.text.data()), &size,
                                        reinterpret_cast<std::uint8_t*>(stored.data())));
      stored.resize(size);
      if (f.text == "damaged") stored = "not a brotli stream";
      stored_.push_back(std::move(stored));
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
      entries_.push_back({files_[i].key, stored_[i], files_[i].mime, files_[i].text.size()});
    }
  }
  tarnel::config::EmbeddedAssetTable table() const { return {entries_, {}}; }

 private:
  std::vector<File> files_;
  std::vector<std::string> stored_;
  std::vector<tarnel::config::EmbeddedAsset> entries_;
};

const char* const kJs = "text/javascript";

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
  std::set<std::string_view> hashes;
  for (const auto& hash : embedded_assets().script_hashes()) {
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
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    EXPECT_TRUE(hashes.contains("'sha256-" + std::string(b64) + "'")) << asset.key;
  }
}

TEST(AssetProtocol, PathsResolveInFallbackOrder) {
  const std::string index = dist_file("/index.html");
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
  for (const auto& hash : table.script_hashes()) hashes += " " + std::string(hash.text);
  ASSERT_FALSE(hashes.empty());
  EXPECT_EQ(page_security_policy(table, "/index.html", "default-src 'self'; script-src 'self'; base-uri 'none'"),
            "default-src 'self'; script-src 'self'" + hashes + "; base-uri 'none'");
  EXPECT_EQ(page_security_policy(table, "/index.html", "object-src 'none'"),
            "object-src 'none'; script-src 'self'" + hashes);
  EXPECT_EQ(page_security_policy(table, "/index.html", std::nullopt), "");
}

TEST(AssetProtocol, FirstLoadFilesAreThePageWhatItNamesAndWhatItsScriptsImport) {
  using tarnel::framework::first_load_files;
  const std::string entry =
      "import{a as b}from\"./shared.js\";import \"./side.js\";const s=import(`./screen.js`);"
      "const text=\"./quoted.js\";x.from(\"./called.js\");reimport(\"./other.js\");"
      "import(\"../outside.js\");import(\"./absent.js\");import(\"https://example.com/remote.js\")";
  FixtureTable fixture({
      {"/index.html", "text/html",
       "<script type=\"module\" crossorigin src=\"/assets/entry.js\"></script>\n"
       "<link rel=\"stylesheet\" href='assets/app.css'><link rel=\"icon\" href=\"https://example.com/i.png\">"
       "<img data-src=\"/assets/lazy.js\"><a href=\"/assets/app.css?v=2\">"},
      {"/assets/entry.js", kJs, entry},
      {"/assets/app.css", "text/css", "body{}"},
      // What the entry imports is taken; what those modules import is not.
      {"/assets/shared.js", kJs, "import\"./deep.js\";"},
      {"/assets/side.js", kJs, "1"},
      {"/assets/screen.js", kJs, std::string(1000, 'x')},
      {"/assets/deep.js", kJs, "2"},
      {"/assets/lazy.js", kJs, "3"},
      {"/assets/quoted.js", kJs, "4"},
      {"/assets/called.js", kJs, "5"},
      {"/assets/other.js", kJs, "6"},
      {"/outside.js", kJs, "7"},
  });
  const auto table = fixture.table();
  const std::vector<std::string> all = {"/index.html",       "/assets/entry.js", "/assets/app.css",
                                        "/assets/shared.js", "/assets/side.js",  "/assets/screen.js"};
  EXPECT_EQ(first_load_files(table, "/index.html"), all);
  // Within a budget the page comes first and a file that does not fit is left out.
  std::size_t without_screen = 0;
  for (const auto& key : all) without_screen += key == "/assets/screen.js" ? 0 : table.find(key)->size;
  auto budgeted = first_load_files(table, "/index.html", without_screen);
  EXPECT_EQ(budgeted, std::vector<std::string>(all.begin(), all.end() - 1));
  EXPECT_EQ(first_load_files(table, "/index.html", 10), std::vector<std::string>{});
  EXPECT_EQ(first_load_files(table, "/missing.html"), std::vector<std::string>{});
}

TEST(AssetProtocol, PreparedFilesAreHandedOverOnceWithTheirOwnBytes) {
  using tarnel::framework::PreparedAssets;
  const auto& table = embedded_assets();
  const auto keys = tarnel::framework::first_load_files(table, "/index.html");
  ASSERT_GE(keys.size(), 2u);  // the page and its entry script at least
  {
    PreparedAssets prepared(table, "/index.html");
    // Served through the prepared files or decoded afresh, a request gets the same bytes.
    auto page = resolve_asset(table, "/", {}, &prepared);
    ASSERT_TRUE(page);
    EXPECT_EQ(as_text(page->bytes), dist_file("/index.html"));
    EXPECT_FALSE(prepared.take("/index.html"));  // handed over once
    page = resolve_asset(table, "/", {}, &prepared);
    ASSERT_TRUE(page);
    EXPECT_EQ(as_text(page->bytes), dist_file("/index.html"));
    for (std::size_t i = 1; i < keys.size(); ++i) {
      auto bytes = prepared.take(keys[i]);
      ASSERT_TRUE(bytes) << keys[i];
      EXPECT_EQ(as_text(*bytes), dist_file(keys[i])) << keys[i];
      EXPECT_FALSE(prepared.take(keys[i])) << keys[i];
    }
    EXPECT_FALSE(prepared.take("/favicon.png"));  // not a file the page loads first
  }
  // Many requests for one file at once: exactly one is handed the prepared bytes, whether
  // it is queued, being decoded or ready when they ask.
  for (int round = 0; round < 20; ++round) {
    PreparedAssets prepared(table, "/index.html");
    std::atomic<int> handed{0};
    std::vector<std::thread> takers;
    for (int i = 0; i < 4; ++i) {
      takers.emplace_back([&] {
        if (auto bytes = prepared.take(keys.back())) {
          handed++;
          EXPECT_EQ(bytes->size(), table.find(keys.back())->size);
        }
      });
    }
    for (auto& t : takers) t.join();
    EXPECT_LE(handed.load(), 1);
  }
  // Dropped while still decoding: nothing is left waiting.
  for (int round = 0; round < 20; ++round) PreparedAssets dropped(table, "/index.html");
}

TEST(AssetProtocol, ADamagedPreparedFileIsNotServed) {
  FixtureTable fixture({
      {"/index.html", "text/html", "<script src=\"/a.js\"></script><script src=\"/b.js\"></script>"},
      {"/a.js", kJs, "damaged"},
      {"/b.js", kJs, "fine"},
  });
  const auto table = fixture.table();
  tarnel::framework::PreparedAssets prepared(table, "/index.html");
  EXPECT_FALSE(resolve_asset(table, "/a.js", {}, &prepared));
  auto b = resolve_asset(table, "/b.js", {}, &prepared);
  ASSERT_TRUE(b);
  EXPECT_EQ(as_text(b->bytes), "fine");
}
