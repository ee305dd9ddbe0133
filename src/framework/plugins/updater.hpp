#pragma once
// The updater plug-in: checks the release manifest of the build settings,
// downloads the package of this platform, verifies its Ed25519 signature
// against the built-in public key and only then replaces the executable, in
// one rename. A manifest that does not parse, a download that fails or a
// signature that does not verify leaves the installed executable untouched.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "src/framework/plugins/plugin_args.hpp"

namespace tarnel::framework::plugins {

// A public key in the two-line text form (a comment line, then base64 of
// "Ed" + 8-byte key id + 32-byte key), itself given as base64 text, as the
// build setting holds it.
struct UpdateKey {
  std::string key_id;  // 8 bytes
  std::string public_key;  // 32 bytes
};
std::variant<UpdateKey, std::string> parse_update_key(const std::string& base64_text);

// Verifies a signature in the same text form (base64 of: an untrusted comment
// line, base64 of "Ed"/"ED" + key id + 64-byte signature, a trusted comment
// line, base64 of the 64-byte signature over signature + trusted comment).
// "ED" signs the BLAKE2b-512 hash of the package. Nothing when it verifies.
std::optional<std::string> verify_update_signature(const UpdateKey& key, const std::string& base64_signature,
                                                   std::string_view package);

// Compares release versions by semantic-version precedence ("1.10.0" > "1.9.2";
// a pre-release such as "2.0.0-beta.1" is older than "2.0.0"; "v1.9" is 1.9.0).
// Nothing when either does not parse.
std::optional<int> compare_versions(const std::string& a, const std::string& b);

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // empty: updates are off in this build
  std::string pubkey;
  std::string current_version;
  std::filesystem::path executable;  // what an installation replaces
};

// Progress of one download, as the page's handler receives it:
// {"event":"Started","data":{"contentLength":N}}, {"event":"Progress",
// "data":{"chunkLength":N}}, {"event":"Finished"}.
using UpdateEvents = std::function<void(const Json& event)>;

class Updater {
 public:
  explicit Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

  // The update handle for a newer release for `target`, null when there is none.
  std::variant<Json, std::string> check(const std::string& target);
  // Downloads, verifies and installs the release of a handle.
  std::optional<std::string> download_and_install(std::uint64_t rid, const UpdateEvents& events);

  // check, download_and_install. `events_for` turns the page's `onEvent`
  // argument of a call into the sink of its progress events.
  PluginCommands commands(std::function<UpdateEvents(const Json& on_event, const CommandCaller& caller)> events_for);

 private:
  struct Release {
    std::string version;
    std::string url;
    std::string signature;
  };
  UpdaterSettings settings_;
  std::mutex mutex_;
  std::uint64_t next_rid_ = 1;                 // guarded by mutex_
  std::map<std::uint64_t, Release> releases_;  // guarded by mutex_
};

// Replaces `target` by `bytes` as an executable: written beside it, then
// renamed over it, so the old file stays whole until the new one is complete.
std::optional<std::string> replace_executable(const std::filesystem::path& target, std::string_view bytes);

}  // namespace tarnel::framework::plugins
