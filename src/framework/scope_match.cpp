/*
 * Compiles scope patterns into literal pieces once and then compares texts, URLs and paths against
 * them. split and glob_match carry the star handling for labels as well as for single path
 * components, while URL patterns allow a star just in fixed places. Path matching works on lists
 * of components, so a single star cannot cross a slash. Both sides of a path comparison go through
 * normalize_target_path: the caller does it for the target, PathPattern::matches for the
 * variable's folder.
 */
#include "src/framework/scope_match.hpp"

#include <algorithm>
#include <cctype>

namespace tarnel::framework {

namespace {

// Gives one part more than there are separators, empty ones included: "a*" becomes "a" and "", and
// "*" becomes two empty parts. glob_match relies on this, since a single part means that there was
// no star.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// `pieces` are the literal runs of a glob between its stars (one piece: no star).
bool glob_match(const std::vector<std::string>& pieces, std::string_view text) {
  if (pieces.size() == 1) return text == pieces.front();
  const std::string& first = pieces.front();
  const std::string& last = pieces.back();
  // The length test keeps the first and last piece from sharing characters: "ab*ba" must not match
  // "aba", which begins and ends correctly but has 3 characters where 4 are needed.
  if (text.size() < first.size() + last.size() || !text.starts_with(first) || !text.ends_with(last)) return false;
  std::string_view middle = text.substr(first.size(), text.size() - first.size() - last.size());
  // Taking each inner piece at its leftmost place never loses a match.
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    const std::size_t at = middle.find(pieces[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + pieces[i].size());
  }
  return true;
}

}  // namespace

GlobPattern::GlobPattern(std::string_view source) : source_(source), pieces_(split(source, '*')) {}

bool GlobPattern::matches(std::string_view text) const { return glob_match(pieces_, text); }

std::optional<UrlPattern> UrlPattern::compile(std::string_view source) {
  auto parts = sysutil::split_url(source, /*pattern=*/true);
  if (!parts) return std::nullopt;
  UrlPattern pattern;
  pattern.source_ = std::string(source);
  pattern.scheme_ = std::move(parts->scheme);
  pattern.host_ = std::move(parts->host);
  if (parts->port == "*") {
    pattern.any_port_ = true;
  } else {
    pattern.port_ = parts->has_port ? static_cast<std::uint16_t>(std::stoul(parts->port)) : sysutil::default_port(pattern.scheme_);
  }
  // Without a path and a query the pattern is complete here; any_path_ makes matches return before
  // it looks at either.
  if (!parts->has_path && !parts->query) {
    pattern.any_path_ = true;
    return pattern;
  }
  std::string path = std::move(parts->path);
  if (path.ends_with('*')) {
    pattern.path_prefix_ = true;
    path.pop_back();
  }
  if (path.find('*') != std::string::npos) return std::nullopt;
  pattern.path_ = std::move(path);
  if (parts->query) {
    if (*parts->query == "*") {
      pattern.query_ = Query::any;
    } else if (parts->query->find('*') == std::string::npos) {
      pattern.query_ = Query::exact;
      pattern.query_text_ = std::move(*parts->query);
    } else {
      return std::nullopt;
    }
  }
  return pattern;
}

bool UrlPattern::matches(std::string_view url) const {
  auto parsed = sysutil::parse_url(url);
  return parsed && matches(*parsed);
}

// Compares the parsed parts one by one, so a pattern's host can never match text that stands in
// the path or query of a URL.
bool UrlPattern::matches(const sysutil::ParsedUrl& url) const {
  if (url.scheme != scheme_ || url.host != host_) return false;
  if (!any_port_ && url.port != port_) return false;
  if (any_path_) return true;
  if (path_prefix_ ? !url.path.starts_with(path_) : url.path != path_) return false;
  switch (query_) {
    case Query::free:
    case Query::any:
      return true;
    case Query::exact:
      return url.query == query_text_;
  }
  return false;
}

PathPattern::PathPattern(std::string_view source) : source_(source) {
  std::string_view rest = source;
  if (rest.starts_with('$')) {
    const std::size_t end = rest.find('/');
    variable_ = std::string(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  } else if (rest.starts_with('/')) {
    absolute_ = true;
    rest.remove_prefix(1);
  }
  for (auto& component : split(rest, '/')) {
    if (component.empty() || component == ".") continue;
    // Runs of "**" say no more than one does, and one keeps the match linear.
    if (component == "**" && !components_.empty() && components_.back() == "**") continue;
    components_.push_back(std::move(component));
  }
}

namespace {

struct ComponentPattern {
  bool recursive = false;           // "**"
  std::vector<std::string> pieces;  // a glob inside one component
};

bool match_components(const std::vector<ComponentPattern>& pattern, std::size_t i,
                      const std::vector<std::string>& target, std::size_t j) {
  if (i == pattern.size()) return j == target.size();
  if (pattern[i].recursive) {
    for (std::size_t k = j; k <= target.size(); ++k) {
      if (match_components(pattern, i + 1, target, k)) return true;
    }
    return false;
  }
  return j < target.size() && glob_match(pattern[i].pieces, target[j]) && match_components(pattern, i + 1, target, j + 1);
}

std::vector<std::string> components_of(const std::filesystem::path& path) {
  std::vector<std::string> out;
  for (const auto& part : path.relative_path()) {
    if (!part.empty()) out.push_back(part.string());
  }
  return out;
}

}  // namespace

bool PathPattern::matches(const std::filesystem::path& target, const ScopeFolders& folders) const {
  std::vector<ComponentPattern> pattern;
  if (!variable_.empty()) {
    const auto folder = folders.find(variable_);
    if (folder == folders.end()) return false;
    const auto base = normalize_target_path(folder->second.string());
    if (!base) return false;
    // The folder's components go in as single pieces, so a star in a real folder name stays a
    // literal character. The folder was normalized first because the target has its symbolic links
    // resolved too.
    for (const auto& component : components_of(*base)) pattern.push_back({false, {component}});
  } else if (!absolute_) {
    return false;
  }
  for (const auto& component : components_) pattern.push_back({component == "**", split(component, '*')});
  return match_components(pattern, 0, components_of(target), 0);
}

std::optional<std::filesystem::path> normalize_target_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::filesystem::path p{std::string(path)};
  if (!p.is_absolute()) return std::nullopt;
  std::error_code error;
  std::filesystem::path normal = std::filesystem::weakly_canonical(p, error);
  if (error) return std::nullopt;
  normal = normal.lexically_normal();
  // A trailing separator survives lexically_normal as an empty file name, so "/a/b/" is cut to
  // "/a/b"; the root has no file name either and is kept.
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace tarnel::framework
