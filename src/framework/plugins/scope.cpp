/*
 * Decides whether a file path or URL falls inside a set of allow and deny patterns. The target is
 * first brought into a comparable form: a path is made canonical with its links followed, a URL is
 * split with libcurl into scheme, host, port, path and query. The pattern is then split the same
 * way and compared piece by piece, with one wildcard matcher serving both kinds. An allow match is
 * required and a deny match overrules it, so an empty allow list admits nothing. checks_for packs
 * these steps into callbacks that own their data.
 */
#include "src/framework/plugins/scope.hpp"

#include "src/framework/plugins/plugin_args.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <system_error>

namespace tarnel::framework::plugins {

namespace fs = std::filesystem;

// Runs without recursion: on a mismatch it returns to the latest star and lets that star take one
// more character. With "a*c" against "abcc" the star takes "b", then "bc", before the final "c"
// fits the end of the text.
bool wildcard_match(std::string_view pattern, std::string_view text, bool within_component) {
  // Iterative matcher with one backtrack point per star.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos && !(within_component && text[mark] == '/')) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

// An unknown name gives nothing, and path_pattern_match then treats the whole pattern as not
// matching.
std::optional<fs::path> variable_folder(const std::string& name, const AppFolders& f) {
  if (name == "APPDATA") return f.data;
  if (name == "APPLOCALDATA") return f.local_data;
  if (name == "APPCONFIG") return f.config;
  if (name == "APPCACHE") return f.cache;
  if (name == "APPLOG") return f.log;
  if (name == "DOWNLOAD") return f.download;
  if (name == "HOME") return f.home;
  if (name == "DATA" || name == "LOCALDATA") return f.user_data;
  if (name == "CONFIG") return f.user_config;
  if (name == "CACHE") return f.user_cache;
  if (name == "TEMP") return f.temp;
  if (name == "LOG") return f.log;
  return std::nullopt;
}

// The folder must be resolved like the target path. If the home folder were a symbolic link, an
// unresolved pattern would never match the resolved path. When resolving fails, the textually
// normalized folder is used.
fs::path canonical_folder(const fs::path& folder) {
  std::error_code ec;
  auto resolved = fs::weakly_canonical(folder, ec);
  return ec ? folder.lexically_normal() : resolved;
}

std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> out;
  for (const auto& part : path) {
    auto text = part.string();
    // Dropping the root and the empty part after a trailing slash makes "/a/b/" and "/a/b" give
    // the same two components.
    if (text.empty() || text == "/") continue;
    out.push_back(text);
  }
  return out;
}

bool match_components(const std::vector<std::string>& pat, std::size_t pi, const std::vector<std::string>& path,
                      std::size_t ti) {
  if (pi == pat.size()) return ti == path.size();
  if (pat[pi] == "**") {
    for (std::size_t skip = ti; skip <= path.size(); ++skip) {
      if (match_components(pat, pi + 1, path, skip)) return true;
    }
    return false;
  }
  if (ti == path.size()) return false;
  return wildcard_match(pat[pi], path[ti], true) && match_components(pat, pi + 1, path, ti + 1);
}

// An object without a text under the key gives nothing and so matches nothing. This keeps "url"
// values out of path checks and "path" values out of URL checks, while a bare string takes part in
// both.
std::optional<std::string> scope_string(const Json& value, const char* key) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object()) {
    auto it = value.find(key);
    if (it != value.end() && it->is_string()) return it->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

bool path_pattern_match(const std::string& pattern, const fs::path& resolved_path, const AppFolders& folders) {
  fs::path absolute;
  if (!pattern.empty() && pattern[0] == '$') {
    auto end = pattern.find('/');
    auto name = pattern.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    auto folder = variable_folder(name, folders);
    if (!folder) return false;
    absolute = canonical_folder(*folder);
    if (end != std::string::npos) absolute /= pattern.substr(end + 1);
  } else if (!pattern.empty() && pattern[0] == '/') {
    absolute = fs::path(pattern);
  } else {
    absolute = canonical_folder(folders.data) / pattern;
  }
  return match_components(components(absolute), 0, components(resolved_path), 0);
}

bool path_in_scope(const fs::path& resolved_path, const ScopeValues& scope, const AppFolders& folders) {
  auto matches = [&](const std::vector<Json>& values) {
    return std::any_of(values.begin(), values.end(), [&](const Json& v) {
      auto pattern = scope_string(v, "path");
      return pattern && path_pattern_match(*pattern, resolved_path, folders);
    });
  };
  return matches(scope.allow) && !matches(scope.deny);
}

std::optional<fs::path> resolve_for_scope(const std::string& path) {
  // An embedded NUL is refused because system calls end a path there, so the path checked would
  // differ from the path opened.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  auto normal = fs::path(path).lexically_normal();
  // A trailing slash leaves an empty file name; taking the parent turns "/a/b/" into "/a/b". The
  // root is kept as it is.
  if (normal.has_filename() == false && normal != "/") normal = normal.parent_path();
  std::error_code ec;
  // The weak form accepts a tail that does not exist yet, so a file about to be created can be
  // checked too.
  auto resolved = fs::weakly_canonical(normal, ec);
  if (ec) return std::nullopt;
  return resolved;
}

namespace {

std::string lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 can be as plain char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
  std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const {
    char* out = nullptr;
    if (curl_url_get(h, part, &out, flags) != CURLUE_OK || !out) return std::nullopt;
    // The text belongs to libcurl, so it is copied before being released with curl_free.
    std::string text(out);
    curl_free(out);
    return text;
  }
};

// Percent-encoded dots and separators are decoded and dot segments removed,
// so that a path cannot climb out of a prefix by being encoded.
std::string decoded_path(const std::string& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      auto code = lower(path.substr(i + 1, 2));
      if (code == "2e") { out += '.'; i += 2; continue; }
      if (code == "2f" || code == "5c") { out += '/'; i += 2; continue; }
    }
    out += path[i] == '\\' ? '/' : path[i];
  }
  std::vector<std::string> segments;
  // Starts after the leading slash. The loop also runs when start equals the length, which keeps a
  // trailing slash: "/a/" gives "a" and an empty segment, rebuilt as "/a/".
  std::size_t start = 1;
  while (start <= out.size()) {
    auto end = out.find('/', start);
    auto seg = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (seg == "..") {
      // At the root there is nothing to remove, so further ".." segments have no effect.
      // "/a/%2e%2e/b" ends up as "/b".
      if (!segments.empty()) segments.pop_back();
    } else if (seg != ".") {
      segments.push_back(seg);
    } else if (end == std::string::npos) {
      segments.emplace_back();
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string rebuilt;
  for (const auto& seg : segments) rebuilt += "/" + seg;
  return rebuilt.empty() ? "/" : rebuilt;
}

std::string default_port(const std::string& scheme) {
  if (scheme == "http") return "80";
  if (scheme == "https") return "443";
  return "";
}

}  // namespace

std::optional<UrlParts> parse_url(const std::string& url) {
  if (url.empty() || url.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  UrlParts parts;
  parts.scheme = lower(url.substr(0, colon));
  // Forms such as "mailto:x" stop here with the scheme and the opaque rest; host, port and path
  // stay empty.
  if (url.compare(colon, 3, "://") != 0) {
    parts.hierarchical = false;
    parts.opaque = url.substr(colon + 1);
    return parts;
  }
  UrlHandle u;
  // The flag makes libcurl parse schemes that it cannot transfer itself, which links may use.
  if (curl_url_set(u.h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  parts.has_user_info = u.get(CURLUPART_USER).has_value() || u.get(CURLUPART_PASSWORD).has_value();
  auto host = u.get(CURLUPART_HOST);
  if (!host || host->empty()) return std::nullopt;
  parts.host = lower(*host);
  // Filling in the default makes a URL with ":443" written out equal to one without it under
  // https. For schemes other than http and https the port stays empty.
  parts.port = u.get(CURLUPART_PORT).value_or(default_port(parts.scheme));
  parts.path = u.get(CURLUPART_PATH).value_or("/");
  parts.query = u.get(CURLUPART_QUERY);
  return parts;
}

bool url_pattern_match(const std::string& pattern, const UrlParts& url) {
  if (url.has_user_info) return false;
  auto colon = pattern.find(':');
  if (colon == std::string::npos) return false;
  // The scheme is compared literally after lower-casing; a star in it has no special meaning.
  if (lower(pattern.substr(0, colon)) != url.scheme) return false;
  if (pattern.compare(colon, 3, "://") != 0) {
    if (url.hierarchical) return false;
    return wildcard_match(pattern.substr(colon + 1), url.opaque, false);
  }
  if (!url.hierarchical) return false;
  std::string rest = pattern.substr(colon + 3);
  auto path_start = rest.find_first_of("/?");
  std::string authority = rest.substr(0, path_start);
  std::string path_and_query = path_start == std::string::npos ? "" : rest.substr(path_start);

  std::string host = authority, port;
  // The colons inside a bracketed IPv6 address do not separate a port. "[::1]:8080" gives host
  // "[::1]" and port "8080".
  if (!authority.empty() && authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(0, close + 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
  } else if (auto c = authority.rfind(':'); c != std::string::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  // A star in the host also spans dots: "*.test" matches "a.b.test" but not "test", since the dot
  // must be present.
  if (!wildcard_match(lower(host), url.host, false)) return false;
  // A pattern without a port means the scheme's default port, not any port; only "*" leaves the
  // port open.
  if (port != "*" && (port.empty() ? default_port(url.scheme) : port) != url.port) return false;

  if (path_and_query.empty()) return true;
  auto q = path_and_query.find('?');
  std::string path_pattern = path_and_query.substr(0, q);
  // A pattern with a query directly after the host is read as having the path "/".
  if (path_pattern.empty()) path_pattern.push_back('/');
  bool path_ok = wildcard_match(path_pattern, url.path, false) &&
                 wildcard_match(path_pattern, decoded_path(url.path), false);
  if (!path_ok) return false;
  if (q != std::string::npos) {
    auto query_pattern = path_and_query.substr(q + 1);
    // A missing query is compared as an empty text, so "?*" also admits a URL without any query.
    return wildcard_match(query_pattern, url.query.value_or(""), false);
  }
  // A path left open at its end leaves the query open as well.
  return !url.query || path_pattern.back() == '*';
}

bool url_in_scope(const UrlParts& url, const ScopeValues& scope) {
  auto matches = [&](const std::vector<Json>& values) {
    return std::any_of(values.begin(), values.end(), [&](const Json& v) {
      auto pattern = scope_string(v, "url");
      return pattern && url_pattern_match(*pattern, url);
    });
  };
  return matches(scope.allow) && !matches(scope.deny);
}

// In the path and fetch_url callbacks an empty result means allowed and a text is the refusal,
// whereas link answers true for allowed. The values and folders are captured by copy, so the
// callbacks may outlive the arguments.
CallChecks checks_for(const ScopeValues& values, const AppFolders& folders) {
  CallChecks c;
  c.path = [values, folders](const std::string& path) -> std::optional<std::string> {
    auto resolved = resolve_for_scope(path);
    if (resolved && path_in_scope(*resolved, values, folders)) return std::nullopt;
    return "forbidden path: " + path;
  };
  c.link = [values](const std::string& url) {
    auto parsed = parse_url(url);
    return parsed && url_in_scope(*parsed, values);
  };
  // Captures a copy of the link callback and not a reference to `c`, which is a local variable and
  // gone when the callback runs.
  c.fetch_url = [link = c.link](const std::string& url) -> std::optional<std::string> {
    if (link(url)) return std::nullopt;
    return "url not allowed on the configured scope: " + url;
  };
  return c;
}

}  // namespace tarnel::framework::plugins
