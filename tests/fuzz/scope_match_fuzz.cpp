// libFuzzer target for the scope matchers: URLs against the application's
// address and link lists, patterns compiled from outside text, paths against
// the file-system scope, and window-label globs. Besides not crashing, what is
// admitted must lie inside what admits it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "src/framework/scope_match.hpp"

using namespace tarnel::framework;

namespace {

const char* const kAllowList[] = {
    "http://localhost:*",
    "http://127.0.0.1:*",
    "https://reports.example.test/api/beta-error-report",
    "https://storage.googleapis.com/upload/storage/v1/b/bucket/o?*",
    "https://oauth2.googleapis.com/*",
    "https://www.googleapis.com/oauth2/*",
};

void fuzz_url(std::string_view text) {
  static const auto patterns = [] {
    std::vector<UrlPattern> out;
    for (const char* source : kAllowList) out.push_back(*UrlPattern::compile(source));
    return out;
  }();
  const auto parsed = tarnel::sysutil::parse_url(text);
  for (const auto& pattern : patterns) {
    if (!pattern.matches(text)) continue;
    if (!parsed) __builtin_trap();
    if (text.find('@') < text.find_first_of("/?#", text.find("://") + 3)) __builtin_trap();
    const bool loopback = parsed->host == "localhost" || parsed->host == "127.0.0.1";
    const bool google = parsed->host.ends_with(".googleapis.com");
    const bool reports = parsed->host == "reports.example.test";
    if (!loopback && !google && !reports) __builtin_trap();
    if (parsed->path.find("/../") != std::string::npos || parsed->path.ends_with("/..")) __builtin_trap();
    if (pattern.source() == "https://www.googleapis.com/oauth2/*" && !parsed->path.starts_with("/oauth2/")) {
      __builtin_trap();
    }
  }
  // Outside text as a pattern: compiles or not, then matches or not, quietly.
  if (auto pattern = UrlPattern::compile(text)) {
    (void)pattern->matches("http://localhost:8080/a/b?c");
    (void)pattern->matches(text);
  }
}

void fuzz_path(std::string_view text) {
  static const ScopeFolders folders = {{"$APPDATA", "/nonexistent-tarnel-fuzz/data/app.dunmark.tarnel"},
                                       {"$DOWNLOAD", "/nonexistent-tarnel-fuzz/Downloads"}};
  static const PathPattern data("$APPDATA/**"), downloads("$DOWNLOAD/*");
  const auto target = normalize_target_path(text);
  if (!target) return;
  if (!target->is_absolute()) __builtin_trap();
  for (const auto& part : *target) {
    if (part == "..") __builtin_trap();
  }
  if (downloads.matches(*target, folders) && target->parent_path() != "/nonexistent-tarnel-fuzz/Downloads") {
    __builtin_trap();
  }
  if (data.matches(*target, folders)) {
    // "**" also takes the folder itself, so the data folder matches as well as what lies below it.
    const std::string s = target->string();
    const std::string folder = "/nonexistent-tarnel-fuzz/data/app.dunmark.tarnel";
    if (s != folder && !s.starts_with(folder + "/")) __builtin_trap();
  }
  // Outside text as a path pattern, against a fixed target.
  PathPattern pattern(text);
  (void)pattern.matches("/nonexistent-tarnel-fuzz/data/app.dunmark.tarnel/a/b", folders);
}

void fuzz_glob(std::string_view text) {
  const std::size_t split = text.find('\n');
  const std::string_view pattern = text.substr(0, split);
  const std::string_view label = split == std::string_view::npos ? std::string_view{} : text.substr(split + 1);
  const bool matched = GlobPattern(pattern).matches(label);
  if (pattern.find('*') == std::string_view::npos && matched != (pattern == label)) __builtin_trap();
  if (!GlobPattern(pattern).matches(std::string(pattern)) && pattern.find('*') == std::string_view::npos) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      fuzz_url(text);
      break;
    case 1:
      fuzz_path(text);
      break;
    default:
      fuzz_glob(text);
      break;
  }
  return 0;
}
