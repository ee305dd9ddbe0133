/*
 * Finds a newer release, downloads its package, checks its signature and puts it in place of the
 * program's executable. A check walks the configured endpoints and keeps what it finds under an id
 * in the releases_ map, guarded by mutex_. The page hands that id back to start the install, so a
 * check has to come first. The install holds the package in memory and writes it to disk only
 * after the signature has verified against the configured public key. Failures travel back as
 * texts; an empty optional means success.
 */
#include "src/framework/plugins/updater.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "config/configuration.hpp"
#include "src/framework/plugins/bytes.hpp"
#include "src/framework/plugins/http_plugin.hpp"

namespace tarnel::framework::plugins {

namespace fs = std::filesystem;

namespace {

// Blank lines are kept, because the callers pick lines by position. A final newline adds no extra
// line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// Only http(s) addresses are fetched; the signature, not the address, is what
// makes a package trusted.
std::optional<std::string> web_address(const std::string& url) {
  if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) return std::nullopt;
  return "unsupported update address: " + url;
}

}  // namespace

// The key is base64 twice over: the outer layer holds a text whose second line is itself base64.
// The first line is not looked at.
std::variant<UpdateKey, std::string> parse_update_key(const std::string& base64_text) {
  const std::string invalid = "the updater's public key is invalid";
  auto text = from_base64(base64_text);
  if (!text) return invalid;
  auto lines = lines_of(*text);
  if (lines.size() < 2) return invalid;
  auto raw = from_base64(lines[1]);
  // The 42 bytes are a 2-byte algorithm mark, an 8-byte key id and the 32-byte Ed25519 key.
  // Testing the size first keeps the substr calls below in range.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return invalid;
  return UpdateKey{raw->substr(2, 8), raw->substr(10, 32)};
}

// The decoded text needs four lines: one that is ignored, the package signature, the trusted
// comment, and a second signature over the first one and that comment. Both signatures must verify
// with the same key.
std::optional<std::string> verify_update_signature(const UpdateKey& key, const std::string& base64_signature,
                                                   std::string_view package) {
  const std::string invalid = "the update's signature is invalid";
  // sodium_init returns 1 when the library is already set up, so calling it for each check is
  // fine; only a negative result is a failure.
  if (sodium_init() < 0) return std::string("cannot start the signature check");
  auto text = from_base64(base64_signature);
  if (!text) return invalid;
  auto lines = lines_of(*text);
  if (lines.size() < 4 || lines[2].rfind("trusted comment: ", 0) != 0) return invalid;
  auto sig = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  // 74 bytes are the 2-byte mark, the 8-byte key id and the 64-byte signature, which therefore
  // starts at offset 10.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return invalid;
  std::string algorithm = sig->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return invalid;
  // A matching id proves nothing by itself; the test gives a clearer error than a failed
  // verification would.
  if (sig->substr(2, 8) != key.key_id) return std::string("the update was signed with another key");

  const auto* pk = reinterpret_cast<const unsigned char*>(key.public_key.data());
  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  bool ok;
  // "ED" signs the 64-byte BLAKE2b hash of the package, "Ed" the package bytes themselves. The
  // hash length must stay at the maximum, or valid "ED" signatures would fail.
  if (algorithm == "ED") {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                       nullptr, 0);
    ok = crypto_sign_verify_detached(signature, hash, sizeof hash, pk) == 0;
  } else {
    ok = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                                     pk) == 0;
  }
  if (!ok) return std::string("the update's signature does not verify");
  // The trusted comment is signed together with the signature.
  std::string signed_comment = sig->substr(10) + lines[2].substr(17);
  // The message is the 64 signature bytes followed by the comment without its 17-character prefix:
  // "trusted comment: v2" gives 66 bytes. A comment taken from another signature fails here.
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  pk) != 0)
    return std::string("the update's signature does not verify");
  return std::nullopt;
}

// Gives -1, 0 or 1 as a is older than, equal to or newer than b, and nothing when either does not
// parse as a release version.
std::optional<int> compare_versions(const std::string& a, const std::string& b) {
  auto va = config::SemanticVersion::parse_release(a), vb = config::SemanticVersion::parse_release(b);
  if (!va || !vb) return std::nullopt;
  auto order = *va <=> *vb;
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Only a failed fetch or a status outside 2xx moves on to the next endpoint; the first manifest
// received decides, even if it is unreadable. A null value means there is no update.
std::variant<Json, std::string> Updater::check(const std::string& target) {
  if (settings_.endpoints.empty()) return std::string("updates are turned off in this build");
  std::string last_error;
  for (const auto& endpoint : settings_.endpoints) {
    auto fetched = http_get(endpoint, web_address);
    if (auto* err = std::get_if<std::string>(&fetched)) {
      last_error = "failed to fetch the release manifest: " + *err;
      continue;
    }
    auto& response = std::get<SimpleResponse>(fetched);
    // Must come before the 2xx test, which 204 would pass, leaving an empty body to be parsed as a
    // manifest.
    if (response.status == 204) return Json();
    if (response.status < 200 || response.status > 299) {
      last_error = "failed to fetch the release manifest: HTTP " + std::to_string(response.status);
      continue;
    }
    Json manifest = Json::parse(response.body, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object() || !manifest.contains("version") ||
        !manifest["version"].is_string())
      return std::string("the release manifest could not be read");
    std::string version = manifest["version"];
    auto newer = compare_versions(version, settings_.current_version);
    if (!newer) return "the release manifest names an invalid version: " + version;
    // An equal or older version is no update: 1.2.0 offered to 1.3.0 compares as -1 and answers
    // null.
    if (*newer <= 0) return Json();
    const Json& platforms = member(manifest, "platforms");
    const Json& entry = member(platforms, target.c_str());
    if (!entry.is_object() || !member(entry, "url").is_string() || !member(entry, "signature").is_string())
      return "the release manifest has no package for " + target;
    // Locked only now, so that no fetch runs under the mutex.
    std::lock_guard lock(mutex_);
    auto rid = next_rid_++;
    releases_[rid] = Release{version, entry["url"], entry["signature"]};
    const Json& notes = member(manifest, "notes");
    const Json& date = member(manifest, "pub_date");
    return Json{{"rid", rid},
                {"currentVersion", settings_.current_version},
                {"version", version},
                {"date", date.is_string() ? date : Json()},
                {"body", notes.is_string() ? notes : Json()},
                {"rawJson", manifest}};
  }
  return last_error;
}

std::optional<std::string> Updater::download_and_install(std::uint64_t rid, const UpdateEvents& events) {
  Release release;
  {
    // The release is copied out so that the lock is not held during the download.
    std::lock_guard lock(mutex_);
    auto it = releases_.find(rid);
    if (it == releases_.end()) return "update not found: " + std::to_string(rid);
    release = it->second;
  }
  // Parsed before the download, so an unusable key fails without fetching anything.
  auto key = parse_update_key(settings_.pubkey);
  if (auto* err = std::get_if<std::string>(&key)) return *err;

  std::string package;
  bool started = false;
  auto fetched = http_get(release.url, web_address, [&](std::string_view chunk, std::optional<std::uint64_t> total) {
    if (!started) {
      started = true;
      events({{"event", "Started"}, {"data", {{"contentLength", total ? Json(*total) : Json()}}}});
    }
    package.append(chunk);
    events({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
    return true;
  });
  if (auto* err = std::get_if<std::string>(&fetched)) return "failed to download the update: " + *err;
  auto status = std::get<SimpleResponse>(fetched).status;
  if (status < 200 || status > 299) return "failed to download the update: HTTP " + std::to_string(status);
  // An empty body never reaches the callback, so Started is sent here to keep it ahead of
  // Finished.
  if (!started) events({{"event", "Started"}, {"data", {{"contentLength", 0}}}});
  // Finished marks the end of the download only; verification or installation can still fail after
  // it.
  events({{"event", "Finished"}});

  if (auto err = verify_update_signature(std::get<UpdateKey>(key), release.signature, package)) return *err;
  return replace_executable(settings_.executable, package);
}

// Writes a temporary file beside the target and renames it over the target in one step, so a
// failure before that leaves the old executable whole. The same folder matters, as rename cannot
// cross file systems.
std::optional<std::string> replace_executable(const fs::path& target, std::string_view bytes) {
  auto temp = target;
  temp += ".update-" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0755);
  if (fd < 0) return "failed to install the update: " + std::string(std::strerror(errno));
  // The error number comes in as an argument because close and unlink may change errno.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return "failed to install the update: " + std::string(std::strerror(err));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    done += static_cast<std::size_t>(n);
  }
  // The umask may have narrowed the mode given to open, for example 077 to 0700, so it is set
  // again. Syncing before the rename keeps a crash from leaving the target's name on unwritten
  // data.
  if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0) return fail(errno);
  // Not routed through fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return "failed to install the update: " + std::string(std::strerror(errno));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return "failed to install the update: " + std::string(std::strerror(err));
  }
  return std::nullopt;
}

PluginCommands Updater::commands(std::function<UpdateEvents(const Json&, const CommandCaller&)> events_for) {
  PluginCommands out;
  out.emplace_back("check", [this](const Json& args, const CommandCaller&) {
    auto target = optional_string(args, "target").value_or("linux-x86_64");
    auto result = check(target);
    if (auto* err = std::get_if<std::string>(&result)) return CommandResult::error(*err);
    return CommandResult::ok(std::get<Json>(result));
  });
  // events_for is copied because the handler outlives this call; the Updater itself is captured by
  // pointer and must outlive the commands.
  out.emplace_back("download_and_install", [this, events_for](const Json& args, const CommandCaller& caller) {
    auto events = events_for(member(args, "onEvent"), caller);
    if (auto err = download_and_install(required_id(args, "rid"), events)) return CommandResult::error(*err);
    return CommandResult::ok();
  });
  return out;
}

}  // namespace tarnel::framework::plugins
