#pragma once
// Turns a request path of the application's own scheme into an embedded file.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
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

// The files a page asks for before its first frame: the page itself, the scripts
// and style sheets it names, and the modules those scripts import by a literal
// path (one step: what those modules import is not followed). Keys of the table,
// the page first, at most `max_bytes` of them (decompressed) in all.
std::vector<std::string> first_load_files(const config::EmbeddedAssetTable& table, std::string_view page_key,
                                          std::size_t max_bytes = 8u << 20);

// Files of the table decompressed ahead on a thread of its own, while the window
// and its web process start, so that the page's first requests are answered
// without decoding on the main thread. Each file is handed over once: a later
// request decodes anew, as every other one does, and nothing stays in memory.
// Any thread; mutex_ guards files_.
class PreparedAssets {
 public:
  // Prepares first_load_files(table, page_key); the table outlives this object.
  PreparedAssets(const config::EmbeddedAssetTable& table, std::string page_key);
  ~PreparedAssets();  // waits for the file being decoded, drops the rest
  PreparedAssets(const PreparedAssets&) = delete;
  PreparedAssets& operator=(const PreparedAssets&) = delete;

  // The file's bytes if it is prepared and not yet taken, waiting while it is being
  // decoded; nothing if it is not among the files, already taken, still queued (the
  // caller decodes it sooner itself) or damaged.
  std::optional<std::vector<std::uint8_t>> take(std::string_view key);

 private:
  struct File {
    std::string key;
    enum class State { queued, decoding, ready } state = State::queued;
    std::vector<std::uint8_t> bytes;
  };
  void run();

  const config::EmbeddedAssetTable& table_;
  const std::string page_key_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<File> files_;  // guarded by mutex_, in the order they are decoded
  bool listed_ = false;      // guarded by mutex_: files_ names every file
  bool stopping_ = false;    // guarded by mutex_
  std::thread thread_;       // last: starts once the members above exist
};

// With `prepared`, a file it holds is taken from it instead of decoded here.
std::optional<ServedAsset> resolve_asset(const config::EmbeddedAssetTable& table, std::string_view path,
                                         const AssetMissLog& log_miss = {}, PreparedAssets* prepared = nullptr);

}  // namespace tarnel::framework
