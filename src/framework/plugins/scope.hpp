#pragma once
// Matching a call's target against the scopes that its grants carry: path
// patterns for the file system, URL patterns for HTTP and links.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/framework/command.hpp"
#include "src/framework/plugins/app_folders.hpp"

namespace tarnel::framework::plugins {

// The values a call may reach: the command scope of its admitting grants
// joined with the plug-in's global scope. Each value is a scope value as the
// capability stores it: {"path": pattern}, {"url": pattern} or a bare string.
struct ScopeValues {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// `*` matches any run of characters except '/' when `within_component`,
// any run at all otherwise; every other character matches itself.
bool wildcard_match(std::string_view pattern, std::string_view text, bool within_component);

// A path pattern: `$VAR` at the start stands for its folder, `*` stays inside
// one component, a `**` component spans any number of folders. A relative
// pattern is taken below the application data folder.
bool path_pattern_match(const std::string& pattern, const std::filesystem::path& resolved_path,
                        const AppFolders& folders);

// Whether an absolute, resolved path lies within the values: one allow value
// matches and no deny value does.
bool path_in_scope(const std::filesystem::path& resolved_path, const ScopeValues& scope, const AppFolders& folders);

// Resolves a path given by a page for matching: absolute only, "." and ".."
// removed, symbolic links of the existing part followed. Nothing for a
// relative or empty path.
std::optional<std::filesystem::path> resolve_for_scope(const std::string& path);

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case, IPv6 in brackets
  std::string port;    // the effective port, the scheme's default when none was written
  std::string path;    // as sent, dot segments removed
  std::optional<std::string> query;
  bool has_user_info = false;
  bool hierarchical = true;  // false for forms like mailto: and tel:
  std::string opaque;        // what follows "scheme:" when not hierarchical
};

std::optional<UrlParts> parse_url(const std::string& url);

// A URL pattern of an allow-list: `*` in the port admits every port, a path
// ending in `*` admits every path beginning with what precedes it, "?*"
// admits every query, no path at all admits every path. User information
// never matches.
bool url_pattern_match(const std::string& pattern, const UrlParts& url);

bool url_in_scope(const UrlParts& url, const ScopeValues& scope);

}  // namespace tarnel::framework::plugins
