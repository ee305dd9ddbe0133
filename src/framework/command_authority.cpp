/*
 * Decides whether a page may run a command and which scope values bound that call.
 * resolve_capability unfolds a capability's permission references into grants keyed by command and
 * into scope sets, and throws ContextBuildError for what it cannot resolve. CommandAuthority
 * answers from that table: check weighs denying grants against allowing ones, and scopes collects
 * the sets that apply to an admitted call. The CallScopes it returns points into the table, so the
 * authority must outlive it.
 */
#include "src/framework/command_authority.hpp"

namespace tarnel::framework {

namespace {

using config::ContextBuildError;

// "core:menu:default" -> {"core:menu", "default"}; identifiers hold no colon.
std::pair<std::string, std::string> split_reference(const std::string& reference) {
  const std::size_t colon = reference.rfind(':');
  // A colon at either end would leave an empty manifest key or identifier, so ":x" and "core:" are
  // refused like a text without a colon.
  if (colon == std::string::npos || colon == 0 || colon + 1 == reference.size()) {
    throw ContextBuildError("permission reference \"" + reference + "\" names no manifest");
  }
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

// Command keys address the core groups by their short names.
std::string plugin_of(const std::string& manifest_key) {
  // The grants of "core:menu" are therefore stored under "plugin:menu|..." and its global scopes
  // under "menu".
  return manifest_key.starts_with("core:") ? manifest_key.substr(5) : manifest_key;
}

bool disabled_setting(const config::ScopeValue& value) {
  // A deployment setting left empty removes its allow-list entry.
  if (value.is_string()) return value.get<std::string>().empty();
  // The url must be the only member: an object that holds anything beside an empty url is kept and
  // its url goes to the pattern compiler.
  return value.is_object() && value.size() == 1 && value.contains("url") && value["url"].is_string() &&
         value["url"].get<std::string>().empty();
}

// Files each value twice: raw in allow or deny, and compiled in the url or path list that the
// checks read. A plain text counts as a url, and an object with both url and path is filed by its
// url alone. An object with neither is kept only raw.
void add_values(ScopeSet& set, const std::vector<config::ScopeValue>& values, bool deny, const std::string& owner) {
  for (const auto& value : values) {
    if (disabled_setting(value)) continue;
    (deny ? set.deny : set.allow).push_back(value);
    const config::ScopeValue* url = value.is_string() ? &value : nullptr;
    if (value.is_object() && value.contains("url")) url = &value["url"];
    if (url) {
      if (!url->is_string()) throw ContextBuildError("scope of " + owner + ": a url value is not a text");
      auto pattern = UrlPattern::compile(url->get<std::string>());
      if (!pattern) throw ContextBuildError("scope of " + owner + ": url pattern \"" + url->get<std::string>() + "\" does not compile");
      (deny ? set.deny_urls : set.allow_urls).push_back(std::move(*pattern));
    } else if (value.is_object() && value.contains("path")) {
      if (!value["path"].is_string()) throw ContextBuildError("scope of " + owner + ": a path value is not a text");
      (deny ? set.deny_paths : set.allow_paths).emplace_back(value["path"].get<std::string>());
    }
  }
}

// The pointer leads into the manifests given to expand, so a Resolved is good only while they
// live.
struct Resolved {
  std::string manifest_key;
  const config::Permission* permission;
};

// Expands a reference to the permissions it stands for, sets and default sets
// unfolded in member order.
void expand(const config::PermissionManifests& manifests, const std::string& manifest_key, const std::string& id,
            std::vector<Resolved>& out, int depth) {
  const std::string reference = manifest_key + ":" + id;
  // Stops sets that contain each other, which would otherwise recurse without end. The
  // capability's own reference has depth 0, and depth 16 is the last one accepted.
  if (depth > 16) throw ContextBuildError("permission set " + reference + " includes itself");
  const auto manifest = manifests.find(manifest_key);
  if (manifest == manifests.end()) throw ContextBuildError("no permission manifest \"" + manifest_key + "\" for " + reference);
  const config::PermissionSet* set = nullptr;
  // The order settles equal names: the default set comes first for "default", then a permission,
  // then a set. Without a default set, "default" is looked up like any other identifier.
  if (id == "default" && manifest->second.default_set) {
    set = &*manifest->second.default_set;
  } else if (auto permission = manifest->second.permissions.find(id); permission != manifest->second.permissions.end()) {
    // Duplicates stay: a permission reached by two ways is listed twice and later yields two equal
    // grants, which does not change a verdict.
    out.push_back({manifest_key, &permission->second});
    return;
  } else if (auto found = manifest->second.permission_sets.find(id); found != manifest->second.permission_sets.end()) {
    set = &found->second;
  } else {
    throw ContextBuildError("no permission " + reference);
  }
  for (const auto& member : set->members) {
    // A member with a colon names its own manifest; one without belongs to the manifest of the set
    // that lists it.
    if (member.find(':') != std::string::npos) {
      auto [other_key, other_id] = split_reference(member);
      expand(manifests, other_key, other_id, out, depth + 1);
    } else {
      expand(manifests, manifest_key, member, out, depth + 1);
    }
  }
}

// Local and remote grants do not overlap: a grant with a remote pattern admits no local page, and
// one without admits no remote page.
bool origin_admits(const CommandGrant& grant, const CallOrigin& origin) {
  if (origin.kind == CallOrigin::Kind::local) return !grant.remote;
  return grant.remote && grant.remote->matches(origin.url);
}

bool label_admits(const CommandGrant& grant, const CallSite& site) {
  // A call without a webview label is matched by its window label against both pattern lists.
  const std::string_view webview = site.webview_label.empty() ? site.window_label : site.webview_label;
  for (const auto& pattern : grant.webview_patterns) {
    if (pattern.matches(webview)) return true;
  }
  // A window pattern admits the call whatever its webview is called.
  for (const auto& pattern : grant.window_patterns) {
    if (pattern.matches(site.window_label)) return true;
  }
  return false;
}

// The pointers lead into the given map and hold only as long as its grants stay in place. An
// unknown key gives an empty list.
std::vector<const CommandGrant*> admitting(const std::map<std::string, std::vector<CommandGrant>, std::less<>>& map,
                                           const CallSite& site, std::string_view key) {
  std::vector<const CommandGrant*> out;
  const auto found = map.find(key);
  if (found == map.end()) return out;
  for (const auto& grant : found->second) {
    if (origin_admits(grant, site.origin) && label_admits(grant, site)) out.push_back(&grant);
  }
  return out;
}

}  // namespace

CapabilityTable resolve_capability(const config::CapabilityDefinition& capability,
                                   const config::PermissionManifests& manifests) {
  CapabilityTable table;
  std::vector<GlobPattern> windows, webviews;
  for (const auto& source : capability.windows) windows.emplace_back(source);
  for (const auto& source : capability.webviews) webviews.emplace_back(source);
  std::optional<UrlPattern> remote;
  if (capability.remote_url) {
    remote = UrlPattern::compile(*capability.remote_url);
    if (!remote) throw ContextBuildError("capability " + capability.identifier + ": remote url does not compile");
  }

  // Numbers only the entries that bring their own allow or deny list; the grants unfolded from one
  // entry share its number.
  std::uint64_t next_scope_id = 1;
  for (const auto& entry : capability.permissions) {
    auto [manifest_key, id] = split_reference(entry.reference);
    std::vector<Resolved> permissions;
    expand(manifests, manifest_key, id, permissions, 0);

    std::optional<std::uint64_t> scope_ref;
    if (entry.allow || entry.deny) {
      scope_ref = next_scope_id++;
      ScopeSet& scope = table.command_scopes[*scope_ref];
      if (entry.allow) add_values(scope, *entry.allow, false, entry.reference);
      if (entry.deny) add_values(scope, *entry.deny, true, entry.reference);
    }
    for (const auto& [key, permission] : permissions) {
      const std::string plugin = plugin_of(key);
      auto grant = [&] {
        // The grant is named after the permission it came from, not after the set that the
        // capability refers to.
        return CommandGrant{remote, windows, webviews, scope_ref, key + ":" + permission->identifier};
      };
      for (const auto& command : permission->allowed_commands) {
        table.allowed["plugin:" + plugin + "|" + command].push_back(grant());
      }
      for (const auto& command : permission->denied_commands) {
        table.denied["plugin:" + plugin + "|" + command].push_back(grant());
      }
      // Scope permissions reached through sets hold for every command of their plug-in.
      const std::string owner = key + ":" + permission->identifier;
      // Global scopes are merged per plug-in and carry no window or origin condition, so the call
      // has to pass check before they are used.
      if (permission->scope_allow) add_values(table.global_scopes[plugin], *permission->scope_allow, false, owner);
      if (permission->scope_deny) add_values(table.global_scopes[plugin], *permission->scope_deny, true, owner);
    }
  }
  return table;
}

// A match in a deny list of any set refuses, whatever the other sets allow; otherwise one allow
// match in any set is enough. If a command set allows a value and the global set denies it, the
// answer is false. With no sets at all it is false too.
template <typename Allow, typename Deny>
bool CallScopes::admits(const Allow& matches_allow, const Deny& matches_deny) const {
  bool allowed = false;
  auto visit = [&](const ScopeSet* set) {
    if (!set) return false;
    if (matches_deny(*set)) return true;
    // An allow match does not end the walk, because a later set may still deny.
    allowed = allowed || matches_allow(*set);
    return false;
  };
  for (const ScopeSet* set : command_) {
    if (visit(set)) return false;
  }
  if (visit(global_)) return false;
  return allowed;
}

std::optional<std::string> CallScopes::check_path(std::string_view path, const ScopeFolders& folders) const {
  const auto target = normalize_target_path(path);
  // A path that cannot be normalized is refused without asking any pattern.
  if (target) {
    auto any = [&](const std::vector<PathPattern>& patterns) {
      for (const auto& pattern : patterns) {
        if (pattern.matches(*target, folders)) return true;
      }
      return false;
    };
    if (admits([&](const ScopeSet& s) { return any(s.allow_paths); },
               [&](const ScopeSet& s) { return any(s.deny_paths); })) {
      return std::nullopt;
    }
  }
  return "forbidden path: " + std::string(path);
}

std::optional<std::string> CallScopes::check_fetch_url(std::string_view url) const {
  if (allows_link(url)) return std::nullopt;
  return "url not allowed on the configured scope: " + std::string(url);
}

bool CallScopes::allows_link(std::string_view url) const {
  const auto parsed = sysutil::parse_url(url);
  // Patterns match parsed urls only, so a text that does not parse is not allowed.
  if (!parsed) return false;
  auto any = [&](const std::vector<UrlPattern>& patterns) {
    for (const auto& pattern : patterns) {
      if (pattern.matches(*parsed)) return true;
    }
    return false;
  };
  return admits([&](const ScopeSet& s) { return any(s.allow_urls); },
                [&](const ScopeSet& s) { return any(s.deny_urls); });
}

CommandAuthority::CommandAuthority(config::PermissionManifests manifests, CapabilityTable capability)
    : manifests_(std::move(manifests)), capability_(std::move(capability)) {}

// Looks at allowing grants only; a denying grant for the same call shows up in check, not here.
std::vector<const CommandGrant*> CommandAuthority::find_grants(const CallSite& site, std::string_view command_key) const {
  return admitting(capability_.allowed, site, command_key);
}

std::optional<std::string> CommandAuthority::check(const CallSite& site, std::string_view command_key) const {
  // With checks_app_commands off, the application's own commands pass here before any grant is
  // looked at, denying ones included.
  if (!is_plugin_command(command_key) && !capability_.checks_app_commands) return std::nullopt;
  // One denying grant that fits this call outweighs all allowing ones, and a command without a
  // fitting grant is refused as well.
  if (!admitting(capability_.denied, site, command_key).empty() || find_grants(site, command_key).empty()) {
    return refusal(command_key);
  }
  return std::nullopt;
}

std::optional<std::string> CommandAuthority::check(std::string_view window_label, std::string_view command_key,
                                                   const CallOrigin& origin) const {
  return check(CallSite{window_label, {}, origin}, command_key);
}

CallScopes CommandAuthority::scopes(const CallSite& site, std::string_view command_key) const {
  // A refused call gets empty scopes, which admit no path and no url.
  if (check(site, command_key)) return {};
  std::vector<const ScopeSet*> command;
  for (const CommandGrant* grant : find_grants(site, command_key)) {
    // A grant whose capability entry had no lists adds no command scope; the global set may still
    // admit values.
    if (!grant->scope_ref) continue;
    const auto scope = capability_.command_scopes.find(*grant->scope_ref);
    if (scope != capability_.command_scopes.end()) command.push_back(&scope->second);
  }
  const ScopeSet* global = nullptr;
  const std::size_t bar = command_key.find('|');
  if (bar != std::string_view::npos && is_plugin_command(command_key)) {
    // The prefix "plugin:" is 7 characters long: in "plugin:menu|new" the bar is at 11, so 4
    // characters from 7 give "menu", the key used by resolve_capability.
    const auto found = capability_.global_scopes.find(command_key.substr(7, bar - 7));
    if (found != capability_.global_scopes.end()) global = &found->second;
  }
  return CallScopes(std::move(command), global);
}

CallScopes CommandAuthority::scopes(std::string_view window_label, std::string_view command_key,
                                    const CallOrigin& origin) const {
  return scopes(CallSite{window_label, {}, origin}, command_key);
}

}  // namespace tarnel::framework
