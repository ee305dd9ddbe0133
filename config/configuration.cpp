/*
 * Builds the application's fixed configuration, package information and icon from constants, and
 * holds the version parser and comparison they share. build_configuration() assembles one
 * Configuration value, checks the two texts that have to parse, and throws ContextBuildError
 * rather than return a half-built result. build_package_info() then takes the product name from
 * that value but parses kVersion itself. Nothing is cached: each call makes a new value for the
 * caller, except for the icon, which only points at constant pixels.
 */
#include "config/configuration.hpp"

#include <algorithm>
#include <charconv>

#include "config/permissions.hpp"
#include "src/sysutil/url.hpp"

// Deployment values are build settings (config/CMakeLists.txt); an empty release
// host leaves the updater without an endpoint, which disables it.
#ifndef TARNEL_UPDATER_ENDPOINT
#error "TARNEL_UPDATER_ENDPOINT must be defined by the build"
#endif
#ifndef TARNEL_UPDATER_PUBKEY
#error "TARNEL_UPDATER_PUBKEY must be defined by the build"
#endif

namespace tarnel::config {

namespace detail {
// Constants at namespace scope are local to their file by default in C++, so the definitions need
// extern linkage as well for these names to link.
extern const std::uint8_t kWindowIconRgba[];
extern const std::uint32_t kWindowIconSize;
}  // namespace detail

namespace {

// Both the configuration's version text and the package's parsed version come from this constant,
// so they cannot disagree. It has to satisfy the strict parse(), which takes no leading "v" and no
// missing number.
constexpr std::string_view kVersion = "1.8.0";
constexpr std::string_view kDevServer = "http://127.0.0.1:1420/";

// Fields not set here keep the defaults of WindowConfig, for example resizable and visible.
WindowConfig main_window() {
  WindowConfig w;
  w.label = "main";
  w.create = true;
  w.url = "index.html";
  w.drag_drop_enabled = false;  // drops reach the page as drag-and-drop events
  w.center = false;
  // bench/bare_webview.cpp repeats this 1280 by 800 as literals; change both together, or the two
  // start-up times no longer cover the same painted area.
  w.width = 1280;
  w.height = 800;
  w.min_width = 1000;
  w.min_height = 400;
  w.title = "Tarnel";
  w.theme = WindowTheme::dark;
  w.title_bar_style = TitleBarStyle::overlay;
  w.traffic_light_position = {17, 20};
  w.hidden_title = true;
  w.shadow = true;
  w.incognito = false;  // the webview keeps its storage between runs
  return w;
}

// Takes plain decimal digits only: "0" passes, while "", "01", "3.4" and a number too large for 64
// bits fail. The end pointer is compared because from_chars stops quietly at the first character
// it cannot use.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// Checks a dot-separated list of letters, digits and hyphens. An empty part fails, so "a..b" and
// "a." are refused. With numeric_rules, an all-digit part may not start with a zero: "rc.01" fails
// as a pre-release but passes as build metadata, and "0" passes in both.
bool valid_identifiers(std::string_view text, bool numeric_rules) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    }
    const bool numeric = std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (numeric_rules && numeric && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

// Returns the first window with exactly this label, or null. The pointer leads into the windows
// vector, so it lasts only until that vector changes or the configuration goes away.
const WindowConfig* Configuration::find_window(std::string_view label) const {
  for (const auto& window : windows) {
    if (window.label == label) return &window;
  }
  return nullptr;
}

// The text is cut from the right: build metadata, then pre-release, then the three numbers.
// "1.2.3-rc.1+b-7" gives "b-7", then "rc.1", then 1, 2 and 3. The plus sign has to be handled
// first because build metadata may itself contain hyphens.
std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  SemanticVersion v;
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build_metadata = std::string(text.substr(plus + 1));
    if (!valid_identifiers(v.build_metadata, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    v.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(v.pre_release, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const std::size_t first = text.find('.');
  const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  if (!parse_number(text.substr(0, first), v.major) || !parse_number(text.substr(first + 1, second - first - 1), v.minor) ||
      !parse_number(text.substr(second + 1), v.patch)) {
    return std::nullopt;
  }
  return v;
}

std::optional<SemanticVersion> SemanticVersion::parse_release(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // The numbers end at the first hyphen or plus, whichever comes first; when neither is found,
  // npos makes substr take the whole text.
  const std::string_view core = text.substr(0, std::min(text.find('-'), text.find('+')));
  std::string padded(core);
  // The padding goes between the numbers and the suffix: "v1.8-rc.1" becomes "1.8" plus ".0" plus
  // "-rc.1", so 1.8.0-rc.1. Other mistakes are left for parse() to refuse.
  for (auto dots = std::count(core.begin(), core.end(), '.'); dots < 2; ++dots) padded += ".0";
  padded += text.substr(core.size());
  return parse(padded);
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
  if (auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0) return c;
  if (pre_release.empty() || other.pre_release.empty()) {
    // A release ranks above its pre-releases.
    return pre_release.empty() <=> other.pre_release.empty();
  }
  // Pre-releases are compared part by part until one differs. Numbers compare by value, so rc.9
  // ranks below rc.10, where comparing text would reverse them.
  std::string_view a = pre_release, b = other.pre_release;
  while (true) {
    const std::size_t da = a.find('.'), db = b.find('.');
    const std::string_view pa = a.substr(0, da), pb = b.substr(0, db);
    std::uint64_t na = 0, nb = 0;
    const bool a_num = std::from_chars(pa.data(), pa.data() + pa.size(), na).ptr == pa.data() + pa.size();
    const bool b_num = std::from_chars(pb.data(), pb.data() + pb.size(), nb).ptr == pb.data() + pb.size();
    std::strong_ordering c = std::strong_ordering::equal;
    if (a_num && b_num) {
      c = na <=> nb;
    } else if (a_num != b_num) {
      c = a_num ? std::strong_ordering::less : std::strong_ordering::greater;  // numbers rank lower
    } else {
      c = pa.compare(pb) <=> 0;
    }
    if (c != 0) return c;
    // All parts so far are equal and at least one side has run out. The side with parts left ranks
    // higher: "alpha" is below "alpha.1"; if both ended, they are equal.
    if (da == std::string_view::npos || db == std::string_view::npos) {
      return (da == std::string_view::npos ? 0 : 1) <=> (db == std::string_view::npos ? 0 : 1);
    }
    a = a.substr(da + 1);
    b = b.substr(db + 1);
  }
}

Configuration build_configuration() {
  Configuration c;
  c.product_name = "Tarnel";
  c.version = std::string(kVersion);
  c.identifier = kIdentifier;
  c.windows.push_back(main_window());
  c.security.capabilities = {"default"};
  // Pages reach files and programs through the bridge, so nothing but the
  // application's own scripts may run in them: no inline script, no eval, no
  // plug-in objects, no frames, no <base>. Connections, pictures and media stay
  // open to any web or emulator host (the user names the emulators' hosts; live
  // projects talk to Google's); the component library sets inline styles.
  c.security.content_security_policy =
      "default-src 'self'; script-src 'self'; object-src 'none'; frame-src 'none'; child-src 'none'; "
      "worker-src 'self'; base-uri 'none'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
      "img-src 'self' data: blob: http: https:; media-src 'self' data: blob: http: https:; "
      "connect-src 'self' http: https: ws: wss:";
  c.frontend_dist = "../dist";

  // The address is parsed here so that a bad constant stops the start-up with a message naming it,
  // instead of surfacing when the address is used.
  const auto dev = sysutil::parse_url(kDevServer);
  if (!dev || (dev->scheme != "http" && dev->scheme != "https")) {
    throw ContextBuildError("development server address \"" + std::string(kDevServer) + "\" is not a URL");
  }
  c.dev_url = {dev->scheme, dev->host, dev->port, dev->path};
  if (!SemanticVersion::parse(c.version)) throw ContextBuildError("version \"" + c.version + "\" is not a semantic version");

  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.png",  "icons/icon.icns",   "icons/icon.ico"};
  // The list is created before the endpoint is tested, so "endpoints" is present as an array in
  // either case.
  nlohmann::json endpoints = nlohmann::json::array();
  if (std::string_view(TARNEL_UPDATER_ENDPOINT).size() > 0) endpoints.push_back(TARNEL_UPDATER_ENDPOINT);
  nlohmann::json updater = nlohmann::json::object();
  updater["endpoints"] = std::move(endpoints);
  updater["pubkey"] = TARNEL_UPDATER_PUBKEY;
  c.plugins.emplace("updater", std::move(updater));
  return c;
}

// The author, description and package name are views of string literals, which live as long as the
// process; a view of a temporary string would dangle.
PackageInfo build_package_info(const Configuration& configuration) {
  auto version = SemanticVersion::parse(kVersion);
  if (!version) throw ContextBuildError("package version \"" + std::string(kVersion) + "\" is not a semantic version");
  return PackageInfo{.name = configuration.product_name,
                     .version = std::move(*version),
                     .authors = "The Tarnel developers",
                     .description = "The desktop GUI for Firebase",
                     .package_name = "Tarnel"};
}

WindowIcon default_window_icon() {
  // Four bytes a pixel: 32 by 32 gives 4096. The size is widened to size_t before multiplying, and
  // it must match the real array, since the span trusts it.
  return WindowIcon{{detail::kWindowIconRgba, std::size_t{detail::kWindowIconSize} * detail::kWindowIconSize * 4},
                    detail::kWindowIconSize,
                    detail::kWindowIconSize};
}

}  // namespace tarnel::config
