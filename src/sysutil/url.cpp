/*
 * Takes URLs apart strictly for matching and loosely for logging. split_url does the strict work
 * in one pass from left to right, refusing by nullopt, and parse_url builds on it by turning the
 * port into a number. url_outline does not use split_url, so it can also describe addresses that
 * would be refused.
 */
#include "src/sysutil/url.hpp"

#include <algorithm>
#include <cctype>

#include "src/sysutil/ascii.hpp"

namespace tarnel::sysutil {

namespace {

// Decodes only "%2e" and "%2E", as no other escape can yield a dot: "%2E." becomes ".." and
// counts, "..." does not.
bool is_dot_segment(std::string_view segment) {
  std::string decoded;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '%' && i + 2 < segment.size() && segment[i + 1] == '2' &&
        (segment[i + 2] == 'e' || segment[i + 2] == 'E')) {
      decoded += '.';
      i += 2;
    } else {
      decoded += segment[i];
    }
  }
  return decoded == "." || decoded == "..";
}

}  // namespace

std::uint16_t default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return 0;
}

std::optional<UrlParts> split_url(std::string_view url, bool pattern) {
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above pass this test, so the path and query may hold raw UTF-8.
    if (u <= 0x20 || u == 0x7f || c == '\\') return std::nullopt;
  }
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
  UrlParts parts;
  parts.scheme = ascii_lower(url.substr(0, scheme_end));
  if (!std::isalpha(static_cast<unsigned char>(parts.scheme[0]))) return std::nullopt;
  for (char c : parts.scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  std::string_view rest = url.substr(scheme_end + 3);
  const std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // user information

  std::string_view host, port;
  // An IPv6 literal contains colons, so the port is looked for only after the bracket:
  // "[::1]:8080" gives host "[::1]" and port "8080".
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    for (char c : host.substr(1, host.size() - 2)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return std::nullopt;
    }
    // Refuses "[]", which has no character for the loop above to reject.
    if (host.size() < 3) return std::nullopt;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      parts.has_port = true;
      port = after.substr(1);
    }
  } else {
    // Cuts at the first colon, so "h:1:2" gives the port "1:2", which the digit test below
    // refuses.
    const std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      parts.has_port = true;
      port = authority.substr(colon + 1);
    }
    if (host.empty()) return std::nullopt;
    for (char c : host) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return std::nullopt;
    }
  }
  parts.host = ascii_lower(host);
  if (parts.has_port && !port.empty()) {
    if (!(pattern && port == "*")) {
      // At most five digits get through, so stoul can neither throw nor overflow; 65535 passes and
      // 65536 is refused.
      if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
      }
      if (std::stoul(std::string(port)) > 65535) return std::nullopt;
    }
  }
  parts.port = std::string(port);
  if (parts.has_port && port.empty()) parts.has_port = false;  // "host:" is the default port

  // The fragment goes first, so that a "?" inside it is not taken for the start of a query.
  rest = rest.substr(0, rest.find('#'));
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) parts.query = std::string(rest.substr(question + 1));
  std::string_view path = rest.substr(0, question);
  parts.has_path = !path.empty();
  parts.path = path.empty() ? "/" : std::string(path);
  // Visits the segments between slashes, the empty ones too. "/a/../b" yields "", "a" and then
  // "..", which refuses the URL. At the last segment find gives npos, min turns it into the size,
  // and start then passes the end.
  for (std::size_t start = 0; start <= parts.path.size();) {
    const std::size_t end = std::min(parts.path.find('/', start), parts.path.size());
    if (is_dot_segment(std::string_view(parts.path).substr(start, end - start))) return std::nullopt;
    start = end + 1;
  }
  return parts;
}

std::optional<ParsedUrl> parse_url(std::string_view url) {
  auto parts = split_url(url, /*pattern=*/false);
  if (!parts) return std::nullopt;
  ParsedUrl parsed;
  parsed.scheme = std::move(parts->scheme);
  parsed.host = std::move(parts->host);
  // Without pattern, split_url lets only digits up to 65535 through, so the conversion and the
  // cast lose nothing. The default is looked up from parsed.scheme because parts->scheme has been
  // moved from.
  parsed.port = parts->has_port ? static_cast<std::uint16_t>(std::stoul(parts->port)) : default_port(parsed.scheme);
  parsed.path = std::move(parts->path);
  parsed.query = std::move(parts->query);
  return parsed;
}

std::string url_outline(std::string_view url) {
  constexpr std::size_t kPathShown = 40;
  // Anything that is not a plain printable character is shown as "?", so an
  // address cannot start a line of its own in the log.
  auto printable = [](std::string_view text) {
    std::string out;
    for (char c : text) out += (c > ' ' && c < 0x7f) ? c : '?';
    return out;
  };
  std::size_t colon = url.find(':');
  bool scheme_ok = colon != std::string_view::npos && colon > 0;
  for (std::size_t i = 0; scheme_ok && i < colon; ++i) {
    char c = url[i];
    scheme_ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' ||
                                                                             c == '-' || c == '.'));
  }
  // Without a valid scheme nothing of the text is repeated, only its length.
  if (!scheme_ok) return "(an address of " + std::to_string(url.size()) + " characters)";
  std::string out = printable(url.substr(0, colon + 1));
  std::string_view rest = url.substr(colon + 1);
  // "data:abc" becomes "data:…", while "data:" alone is returned as it is.
  if (rest.substr(0, 2) != "//") return rest.empty() ? out : out + "\u2026";
  rest.remove_prefix(2);
  std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  // Cuts after the last "@", so for "u:p@q@h" only "h" remains and no piece of the password is
  // shown.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  out += "//" + printable(authority);
  // The npos test has to come first, as it guards the index. If "?" or "#" follows the host, there
  // is no path to show.
  if (authority_end == std::string_view::npos || rest[authority_end] != '/') return out;
  std::string_view path = rest.substr(authority_end);
  path = path.substr(0, path.find_first_of("?#"));
  // The 40 counts bytes, including the leading slash; each byte of a non-ASCII character shows as
  // its own "?".
  if (path.size() > kPathShown) return out + printable(path.substr(0, kPathShown)) + "\u2026";
  return out + printable(path);
}

}  // namespace tarnel::sysutil
