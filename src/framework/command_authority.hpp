#pragma once
// The permission check of the command bridge: which plug-in commands the page of
// a window may call, and the scopes that travel with a permitted call. Built
// once from the permission manifests and the application capability, then
// immutable, so any thread may ask it without a lock.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/permissions.hpp"
#include "src/framework/scope_match.hpp"

namespace tarnel::framework {

// Where the calling page came from: the application's own embedded assets, or a
// remote address.
struct CallOrigin {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::string url;  // remote only

  static CallOrigin local() { return {}; }
  static CallOrigin remote(std::string url) { return {Kind::remote, std::move(url)}; }
};

// The values of one scope id or of one plug-in, with their URL patterns
// compiled. Path values keep their variables; they are resolved per call.
struct ScopeSet {
  std::vector<config::ScopeValue> allow;
  std::vector<config::ScopeValue> deny;
  std::vector<UrlPattern> allow_urls, deny_urls;
  std::vector<PathPattern> allow_paths, deny_paths;
};

struct CommandGrant {
  std::optional<UrlPattern> remote;  // absent: local pages only
  std::vector<GlobPattern> window_patterns;
  std::vector<GlobPattern> webview_patterns;
  std::optional<std::uint64_t> scope_ref;  // a key of command_scopes
  std::string permission;                  // "<manifest key>:<identifier>" that granted the command
};

struct CapabilityTable {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::uint64_t, ScopeSet> command_scopes;
  std::map<std::string, ScopeSet, std::less<>> global_scopes;
  bool checks_app_commands = false;
};

// Resolves a capability against the manifests into grants per command key.
// Throws config::ContextBuildError naming a reference no manifest holds or a
// pattern that does not compile.
CapabilityTable resolve_capability(const config::CapabilityDefinition& capability,
                                   const config::PermissionManifests& manifests);

// What a plug-in judges a permitted call's target against: the command scope of
// the admitting grants and the plug-in's global scope. A value must match an
// allow entry of either and no deny entry of either.
class CallScopes {
 public:
  CallScopes() = default;
  CallScopes(std::vector<const ScopeSet*> command, const ScopeSet* global)
      : command_(std::move(command)), global_(global) {}

  // File-system targets: nothing when allowed, else "forbidden path: " + path.
  std::optional<std::string> check_path(std::string_view path, const ScopeFolders& folders) const;
  // HTTP requests, the first and every redirect: nothing when allowed, else
  // "url not allowed on the configured scope: " + url.
  std::optional<std::string> check_fetch_url(std::string_view url) const;
  // Links for the system browser.
  bool allows_link(std::string_view url) const;

  const std::vector<const ScopeSet*>& command() const { return command_; }
  const ScopeSet* global() const { return global_; }

 private:
  template <typename Allow, typename Deny>
  bool admits(const Allow& matches_allow, const Deny& matches_deny) const;
  std::vector<const ScopeSet*> command_;
  const ScopeSet* global_ = nullptr;
};

struct CallSite {
  std::string_view window_label;
  std::string_view webview_label;  // each window holds one webview carrying its label: empty means the same
  CallOrigin origin;
};

class CommandAuthority {
 public:
  CommandAuthority(config::PermissionManifests manifests, CapabilityTable capability);

  static bool is_plugin_command(std::string_view command_key) { return command_key.starts_with("plugin:"); }
  static std::string refusal(std::string_view command_key) {
    return "Command " + std::string(command_key) + " not allowed by ACL";
  }

  // Nothing when the call may run, else the refusal text. The application's own
  // commands (keys not of the form "plugin:<plugin>|<command>") are not checked.
  std::optional<std::string> check(std::string_view window_label, std::string_view command_key,
                                   const CallOrigin& origin = CallOrigin::local()) const;
  std::optional<std::string> check(const CallSite& site, std::string_view command_key) const;

  // Every grant of `allowed` under the key that admits the call, in table order.
  std::vector<const CommandGrant*> find_grants(const CallSite& site, std::string_view command_key) const;

  // The scopes of a permitted call; empty when the call is refused.
  CallScopes scopes(std::string_view window_label, std::string_view command_key,
                    const CallOrigin& origin = CallOrigin::local()) const;
  CallScopes scopes(const CallSite& site, std::string_view command_key) const;

  const config::PermissionManifests& manifests() const { return manifests_; }
  const CapabilityTable& capability() const { return capability_; }

 private:
  config::PermissionManifests manifests_;
  CapabilityTable capability_;
};

}  // namespace tarnel::framework
