#include "src/framework/asset_protocol.hpp"

#include <algorithm>
#include <cctype>

namespace tarnel::framework {
namespace {

// The key a page or script at `from` reaches with the reference `ref` ("/assets/a.js",
// "assets/a.js", "./a.js"); nothing for another origin, a query, or a way out of the folder.
std::optional<std::string> referenced_key(std::string_view from, std::string_view ref) {
  if (ref.empty() || ref.starts_with("//") || ref.find("..") != std::string_view::npos ||
      ref.find_first_of(":?#\\") != std::string_view::npos) {
    return std::nullopt;
  }
  if (ref.front() == '/') return std::string(ref);
  if (ref.starts_with("./")) ref.remove_prefix(2);
  return std::string(from.substr(0, from.rfind('/') + 1)) + std::string(ref);
}

bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }

// The values of a page's src and href attributes, in order.
std::vector<std::string_view> page_references(std::string_view html) {
  std::vector<std::string_view> refs;
  for (std::size_t at = 0; at < html.size(); ++at) {
    std::size_t value = 0;
    if (html.compare(at, 4, "src=") == 0) {
      value = at + 4;
    } else if (html.compare(at, 5, "href=") == 0) {
      value = at + 5;
    } else {
      continue;
    }
    if (at == 0 || !std::isspace(static_cast<unsigned char>(html[at - 1])) || value >= html.size() ||
        !is_quote(html[value])) {
      continue;
    }
    std::size_t end = html.find(html[value], value + 1);
    if (end == std::string_view::npos) break;
    refs.push_back(html.substr(value + 1, end - value - 1));
    at = end;
  }
  return refs;
}

// The relative specifiers a module imports by a literal path: `import "./a.js"`,
// `from "./a.js"` and `import("./a.js")`, as written or minified.
std::vector<std::string_view> module_imports(std::string_view script) {
  std::vector<std::string_view> specifiers;
  auto ends_with_word = [&](std::size_t end, std::string_view word) {
    if (end < word.size() || script.compare(end - word.size(), word.size(), word) != 0) return false;
    std::size_t before = end - word.size();
    return before == 0 || !(std::isalnum(static_cast<unsigned char>(script[before - 1])) ||
                            script[before - 1] == '_' || script[before - 1] == '$');
  };
  for (std::size_t at = 0; at + 2 < script.size(); ++at) {
    if (!is_quote(script[at]) || script.compare(at + 1, 2, "./") != 0) continue;
    std::size_t end = script.find(script[at], at + 1);
    if (end == std::string_view::npos) break;
    std::size_t back = at;
    while (back > 0 && script[back - 1] == ' ') --back;
    bool call = back > 0 && script[back - 1] == '(';
    if (call) {
      --back;
      while (back > 0 && script[back - 1] == ' ') --back;
    }
    if (ends_with_word(back, "import") || (!call && ends_with_word(back, "from"))) {
      specifiers.push_back(script.substr(at + 1, end - at - 1));
    }
    at = end;
  }
  return specifiers;
}

}  // namespace

std::vector<std::string> first_load_files(const config::EmbeddedAssetTable& table, std::string_view page_key,
                                          std::size_t max_bytes) {
  std::vector<std::string> keys;
  std::size_t bytes = 0;
  auto add = [&](const std::string& key) -> const config::EmbeddedAsset* {
    const config::EmbeddedAsset* asset = table.find(key);
    if (!asset || std::find(keys.begin(), keys.end(), key) != keys.end() || bytes + asset->size > max_bytes) {
      return nullptr;
    }
    bytes += asset->size;
    keys.push_back(key);
    return asset;
  };
  const config::EmbeddedAsset* page = add(std::string(page_key));
  if (!page) return keys;
  auto html = table.get(page->key);
  if (!html) return keys;
  std::vector<std::string> scripts;
  for (std::string_view ref : page_references({reinterpret_cast<const char*>(html->data()), html->size()})) {
    auto key = referenced_key(page_key, ref);
    if (!key) continue;
    if (const config::EmbeddedAsset* asset = add(*key); asset && asset->mime == "text/javascript") scripts.push_back(*key);
  }
  for (const auto& script : scripts) {
    auto text = table.get(script);
    if (!text) continue;
    for (std::string_view specifier : module_imports({reinterpret_cast<const char*>(text->data()), text->size()})) {
      if (auto key = referenced_key(script, specifier)) add(*key);
    }
  }
  return keys;
}

PreparedAssets::PreparedAssets(const config::EmbeddedAssetTable& table, std::string page_key)
    : table_(table), page_key_(std::move(page_key)), thread_([this] { run(); }) {}

PreparedAssets::~PreparedAssets() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  thread_.join();
}

void PreparedAssets::run() {
  std::vector<std::string> keys = first_load_files(table_, page_key_);
  std::unique_lock lock(mutex_);
  for (auto& key : keys) files_.push_back(File{std::move(key), File::State::queued, {}});
  listed_ = true;
  changed_.notify_all();
  for (;;) {
    auto next = std::find_if(files_.begin(), files_.end(), [](const File& f) { return f.state == File::State::queued; });
    if (stopping_ || next == files_.end()) return;
    next->state = File::State::decoding;
    std::string key = next->key;
    lock.unlock();
    auto bytes = table_.get(key);
    lock.lock();
    // files_ may have lost other entries meanwhile, never this one: a taker waits for it.
    auto file = std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.key == key; });
    if (bytes) {
      file->bytes = std::move(*bytes);
      file->state = File::State::ready;
    } else {
      files_.erase(file);
    }
    changed_.notify_all();
  }
}

std::optional<std::vector<std::uint8_t>> PreparedAssets::take(std::string_view key) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return listed_; });
  for (;;) {
    auto file = std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.key == key; });
    if (file == files_.end()) return std::nullopt;
    if (file->state == File::State::decoding) {
      changed_.wait(lock);
      continue;
    }
    std::optional<std::vector<std::uint8_t>> bytes;
    if (file->state == File::State::ready) bytes = std::move(file->bytes);
    files_.erase(file);
    return bytes;
  }
}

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
      policy.insert(end, hashes);
      return policy;
    }
    at = end + 1;
  }
  return policy + "; script-src 'self'" + hashes;
}

std::optional<ServedAsset> resolve_asset(const config::EmbeddedAssetTable& table, std::string_view path,
                                         const AssetMissLog& log_miss, PreparedAssets* prepared) {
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
      auto bytes = prepared ? prepared->take(asset->key) : std::nullopt;
      if (!bytes) bytes = table.get(asset->key);
      if (!bytes) break;
      return ServedAsset{std::string(asset->key), std::string(asset->mime), std::move(*bytes)};
    }
    if (i < 3 && log_miss) log_miss("Asset `" + p + "` not found; fallback to " + fallbacks[i]);
  }
  if (log_miss) log_miss("asset not found: " + p);
  return std::nullopt;
}

}  // namespace tarnel::framework
