#pragma once
// The matchers behind the command authority and the scoped plug-ins: window-label
// globs, URL patterns of the HTTP and opener allow-lists, and file-system path
// patterns. Every pattern is compiled once; matching never allocates state that
// outlives the call and never throws. Safe from any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/sysutil/url.hpp"

namespace tarnel::framework {

// "*" stands for any run of characters (also none); everything else for itself.
// The pattern covers the whole text; letter case counts.
class GlobPattern {
 public:
  explicit GlobPattern(std::string_view source);
  bool matches(std::string_view text) const;
  const std::string& source() const { return source_; }

 private:
  std::string source_;
  std::vector<std::string> pieces_;  // the literal runs between the stars
};

// An allow-list entry such as "https://host/path/*", "http://localhost:*" or
// "https://host/p/o?*". Scheme and host match exactly; a port "*" admits every
// port, no port admits only the scheme's default; a path ending in "*" admits
// every path that begins with what precedes it, otherwise the path must be
// equal; no path at all admits every path and query; "?*" admits every query,
// a written query must be equal, and no "?" leaves the query free.
class UrlPattern {
 public:
  // Nothing when the source is not such a pattern.
  static std::optional<UrlPattern> compile(std::string_view source);
  bool matches(std::string_view url) const;
  bool matches(const sysutil::ParsedUrl& url) const;
  const std::string& source() const { return source_; }

 private:
  std::string source_;
  std::string scheme_, host_;
  bool any_port_ = false;
  std::uint16_t port_ = 0;
  bool any_path_ = false, path_prefix_ = false;
  std::string path_;
  enum class Query { free, any, exact } query_ = Query::free;
  std::string query_text_;
};

// The folders that the path variables of the scopes stand for, e.g.
// {"$APPDATA", "/home/u/.local/share/app.dunmark.tarnel"}.
using ScopeFolders = std::map<std::string, std::filesystem::path, std::less<>>;

// A file-system scope value: an optional leading variable, then components in
// which "*" matches any run of characters inside one component and "**" any
// number of nested folders (none included).
class PathPattern {
 public:
  explicit PathPattern(std::string_view source);
  // `target` must come from normalize_target_path. A relative value (one with
  // neither a variable nor a leading "/") and a variable without a folder in
  // `folders` match nothing.
  bool matches(const std::filesystem::path& target, const ScopeFolders& folders) const;
  const std::string& source() const { return source_; }

 private:
  std::string source_;
  std::string variable_;  // "$APPDATA", or empty
  bool absolute_ = false;
  std::vector<std::string> components_;
};

// The absolute form a target path is matched in: symbolic links of the part that
// exists resolved, "." and ".." folded away, no trailing separator. Nothing for
// an empty, relative or NUL-containing path.
std::optional<std::filesystem::path> normalize_target_path(std::string_view path);

}  // namespace tarnel::framework
