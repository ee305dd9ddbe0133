#pragma once
// The application's built-in configuration and package information: constants
// of the build, read-only for the life of the process; safe from any thread.
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnel::config {

// The application's identifier; it names the application's folders.
inline constexpr char kIdentifier[] = "app.dunmark.tarnel";

enum class WindowTheme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };

// A window entry with the configuration format's keys; the macOS-only title bar
// fields are kept for completeness, GTK reads none of them.
struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;  // an application page, served from the embedded assets
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true, focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false, always_on_top = false, visible_on_all_workspaces = false;
  bool content_protected = false, skip_taskbar = false;
  std::optional<WindowTheme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  std::optional<std::pair<double, double>> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool shadow = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false, browser_extensions_enabled = false, use_https_scheme = false;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool general_autofill_enabled = true;
};

struct SecurityConfig {
  // The pages' policy; the script hashes of the embedded assets join its
  // script-src when a page is served. None: pages carry no policy header.
  std::optional<std::string> content_security_policy;
  bool asset_protocol_enabled = false;
  enum class Pattern { plain, isolation } pattern = Pattern::plain;
  std::vector<std::string> capabilities;
};

struct DevServerUrl {
  std::string scheme, host;
  std::uint16_t port;
  std::string path;
  std::string text() const { return scheme + "://" + host + ":" + std::to_string(port) + path; }
};

struct Configuration {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the application's folders
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool with_global_page_library = false;
  std::string frontend_dist;  // relative to the native project
  DevServerUrl dev_url;       // development builds only; a release build never contacts it
  std::vector<std::string> bundle_icons;
  // Plug-in name -> its settings; only "updater" {endpoints, pubkey}.
  std::map<std::string, nlohmann::json> plugins;

  const WindowConfig* find_window(std::string_view label) const;
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;     // empty when none
  std::string build_metadata;  // ignored by comparison
  static std::optional<SemanticVersion> parse(std::string_view text);
  // A release's version as release manifests write it: the same, but a leading
  // "v" and missing minor or patch numbers ("1.8" is 1.8.0) are taken too.
  static std::optional<SemanticVersion> parse_release(std::string_view text);
  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// A 32 by 32 RGBA image (not premultiplied), rows top to bottom; the pixels
// live in the executable's constant data and are never copied.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

// Throw ContextBuildError (config/permissions.hpp) naming a value that does not parse.
Configuration build_configuration();
PackageInfo build_package_info(const Configuration& configuration);
WindowIcon default_window_icon();

}  // namespace tarnel::config
