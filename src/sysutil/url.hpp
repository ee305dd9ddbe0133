#pragma once
// Absolute http(s)-style URLs taken apart, for the allow-lists that match them
// and for addresses of the build. Safe from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::sysutil {

// Parsing refuses user information, backslashes, controls and spaces, malformed
// hosts and ports, and any path segment that is "." or ".." (also when
// percent-encoded), so the address that is matched is the address that is requested.
struct ParsedUrl {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 literal keeps its brackets
  std::uint16_t port = 0;  // explicit, else the scheme's default (0 when it has none)
  std::string path;        // at least "/"
  std::optional<std::string> query;  // without the "?"; the fragment is dropped
};
std::optional<ParsedUrl> parse_url(std::string_view url);

// The port a scheme uses when none is written: 80 for http and ws, 443 for
// https and wss, 0 for any other.
std::uint16_t default_port(std::string_view scheme);

// The skeleton that URLs and URL patterns share, with the same refusals as
// parse_url. With `pattern` set, "*" may stand as the port.
struct UrlParts {
  std::string scheme, host;
  std::string port;  // as written; may be "*" in a pattern
  bool has_port = false;
  bool has_path = false;
  std::string path;  // at least "/"
  std::optional<std::string> query;
};
std::optional<UrlParts> split_url(std::string_view url, bool pattern);

// What of an address may be written to a log: the scheme, the host and port,
// and the path cut short; never user information, the query, the fragment or
// what follows the scheme of an address without a host ("data:…").
// "https://h.example/a/b?token=x" gives "https://h.example/a/b".
std::string url_outline(std::string_view url);

}  // namespace tarnel::sysutil
