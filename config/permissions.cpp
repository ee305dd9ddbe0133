/*
 * Turns the embedded JSON texts into permission manifests and the application's capability. Each
 * plug-in's manifest is expanded from a short description: its command list yields allow and deny
 * permissions, and the file-system manifest also derives scopes and sets from its base folders.
 * Names must be unique within a manifest, and a clash stops the build. The helpers let JSON access
 * errors escape, and the two parse functions turn them into ContextBuildError, so callers have one
 * error type to handle for malformed input.
 */
#include "config/permissions.hpp"

#include <algorithm>

namespace tarnel::config {

namespace detail {
extern const std::string_view kManifestsJson;
extern const std::string_view kFsManifestJson;
extern const std::string_view kCapabilityJson;
}  // namespace detail

namespace {

using Json = nlohmann::json;

// With exceptions off, the library reports bad syntax as a discarded value, which is turned into
// an error naming the text concerned.
Json parse(std::string_view text, const std::string& what) {
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) throw ContextBuildError("cannot parse " + what);
  return value;
}

// An empty list is accepted and gives an empty vector; one item that is not a string fails the
// whole list.
std::vector<std::string> strings(const Json& value, const std::string& what) {
  if (!value.is_array()) throw ContextBuildError(what + " is not a list");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) throw ContextBuildError(what + " holds a value that is not a text");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Only the permission's name gets hyphens: a command read_file gives "allow-read-file", while the
// permission's command list keeps read_file.
std::string hyphenated(std::string command) {
  std::replace(command.begin(), command.end(), '_', '-');
  return command;
}

void insert_unique(std::map<std::string, Permission>& permissions, Permission permission, const std::string& manifest) {
  // The name is copied first because the permission is moved from in the next line, and the name
  // is still needed for the error message.
  const std::string id = permission.identifier;
  if (!permissions.emplace(id, std::move(permission)).second) {
    throw ContextBuildError("permission " + manifest + ":" + id + " is defined twice");
  }
}

// Every command gets an allow-/deny- pair; `overrides` widens the allow- side of a few.
void add_generated_pairs(PermissionManifest& manifest, const std::vector<std::string>& commands, const Json& overrides,
                         const std::string& key) {
  for (const auto& command : commands) {
    Permission allow{.identifier = "allow-" + hyphenated(command), .allowed_commands = {command}};
    // An override replaces the one-command list instead of adding to it, so it has to repeat the
    // command itself for that to stay allowed. The deny permission below is not affected.
    if (overrides.is_object() && overrides.contains(allow.identifier)) {
      allow.allowed_commands = strings(overrides.at(allow.identifier), key + ":" + allow.identifier);
    }
    insert_unique(manifest.permissions, std::move(allow), key);
    insert_unique(manifest.permissions,
                  Permission{.identifier = "deny-" + hyphenated(command), .denied_commands = {command}}, key);
  }
}

std::vector<ScopeValue> scope_values(const Json& value, const std::string& what) {
  if (!value.is_array()) throw ContextBuildError(what + " is not a list of scope values");
  return std::vector<ScopeValue>(value.begin(), value.end());
}

// The default set is stored in a field of its own, apart from the named sets, so it does not go
// through their duplicate check.
PermissionSet default_set(const Json& spec, const std::string& key) {
  return PermissionSet{.identifier = "default", .description = "", .members = strings(spec.at("default"), key + ":default")};
}

PermissionManifest plugin_manifest(const std::string& key, const Json& spec) {
  PermissionManifest manifest;
  // Plug-ins have no overrides: the empty braces make a null JSON value, which fails the
  // is_object() test. The generated pairs go in first, so an extra permission that reuses one of
  // their names is refused as a duplicate.
  add_generated_pairs(manifest, strings(spec.at("commands"), key + " commands"), {}, key);
  if (spec.contains("permissions")) {
    for (const auto& [id, body] : spec.at("permissions").items()) {
      Permission extra{.identifier = id};
      if (body.contains("commands")) extra.allowed_commands = strings(body.at("commands"), key + ":" + id);
      if (body.contains("scope_allow")) extra.scope_allow = scope_values(body.at("scope_allow"), key + ":" + id);
      insert_unique(manifest.permissions, std::move(extra), key);
    }
  }
  manifest.default_set = default_set(spec, key);
  return manifest;
}

// The file-system manifest follows one list of base folders: three scope
// permissions and six sets per base.
PermissionManifest fs_manifest(const Json& spec) {
  // Every section below is read with at(), so each is mandatory: a missing one raises a JSON
  // exception, even where an empty list or object would do.
  const std::string key = "fs";
  PermissionManifest manifest;
  add_generated_pairs(manifest, strings(spec.at("commands"), "fs commands"), spec.at("allow_overrides"), key);
  for (const auto& [id, commands] : spec.at("groups").items()) {
    insert_unique(manifest.permissions, Permission{.identifier = id, .allowed_commands = strings(commands, "fs:" + id)},
                  key);
  }
  for (const auto& id : strings(spec.at("empty"), "fs empty permissions")) {
    insert_unique(manifest.permissions, Permission{.identifier = id}, key);
  }
  // Sets and permissions share one space of names, but this check sees only the permissions
  // already inserted. All permissions must therefore be added before the first set. Members are
  // not checked for existence here.
  auto add_set = [&](std::string id, std::vector<std::string> members) {
    if (manifest.permissions.contains(id)) throw ContextBuildError("fs:" + id + " is both a permission and a set");
    PermissionSet set{.identifier = id, .description = "", .members = std::move(members)};
    if (!manifest.permission_sets.emplace(id, std::move(set)).second) {
      throw ContextBuildError("permission set fs:" + id + " is defined twice");
    }
  };
  for (const auto& [base, vars_json] : spec.at("bases").items()) {
    const auto vars = strings(vars_json, "fs base " + base);
    std::vector<ScopeValue> folder_and_entries, folder, recursive;
    for (const auto& var : vars) {
      folder_and_entries.push_back({{"path", var}});
      folder_and_entries.push_back({{"path", var + "/*"}});
      folder.push_back({{"path", var}});
      recursive.push_back({{"path", var}});
      recursive.push_back({{"path", var + "/**"}});
    }
    const std::string scope = "scope-" + base;
    insert_unique(manifest.permissions, Permission{.identifier = scope, .scope_allow = folder_and_entries}, key);
    insert_unique(manifest.permissions, Permission{.identifier = scope + "-index", .scope_allow = folder}, key);
    insert_unique(manifest.permissions, Permission{.identifier = scope + "-recursive", .scope_allow = recursive}, key);
  }
  // Each set joins a command group with one of the scopes made above: allow-docs-read is read-all
  // with scope-docs. The plain metadata set uses the index scope, so it covers the folder itself
  // but not its entries.
  for (const auto& [base, vars_json] : spec.at("bases").items()) {
    const std::string scope = "scope-" + base, prefix = "allow-" + base;
    add_set(prefix + "-meta", {"read-meta", scope + "-index"});
    add_set(prefix + "-meta-recursive", {"read-meta", scope + "-recursive"});
    add_set(prefix + "-read", {"read-all", scope});
    add_set(prefix + "-read-recursive", {"read-all", scope + "-recursive"});
    add_set(prefix + "-write", {"write-all", scope});
    add_set(prefix + "-write-recursive", {"write-all", scope + "-recursive"});
  }
  for (const auto& [id, members] : spec.at("extra_sets").items()) add_set(id, strings(members, "fs:" + id));
  manifest.default_set = default_set(spec, key);
  return manifest;
}

}  // namespace

PermissionManifests parse_permission_manifests(std::string_view manifests_json, std::string_view fs_json) {
  const Json plugins = parse(manifests_json, "the permission manifests");
  const Json fs = parse(fs_json, "the fs manifest");
  // Checked before the loop because items() also walks arrays, using the positions as keys, which
  // would turn a list into manifests named "0", "1" and so on.
  if (!plugins.is_object() || !fs.is_object()) throw ContextBuildError("a permission manifest is not an object");
  PermissionManifests manifests;
  try {
    for (const auto& [key, spec] : plugins.items()) manifests.emplace(key, plugin_manifest(key, spec));
    manifests.emplace("fs", fs_manifest(fs));
  } catch (const Json::exception& e) {
    throw ContextBuildError(std::string("malformed permission manifest: ") + e.what());
  }
  return manifests;
}

// The identifier, windows and permissions are required; webviews and remote keep their defaults
// when absent.
CapabilityDefinition parse_capability_definition(std::string_view capability_json) {
  const Json spec = parse(capability_json, "the application capability");
  try {
    CapabilityDefinition capability;
    capability.identifier = spec.at("identifier").get<std::string>();
    capability.windows = strings(spec.at("windows"), "capability windows");
    if (spec.contains("webviews")) capability.webviews = strings(spec.at("webviews"), "capability webviews");
    if (spec.contains("remote")) capability.remote_url = spec.at("remote").get<std::string>();
    for (const auto& entry : spec.at("permissions")) {
      // A plain string refers to a permission without adding scope. The object form names it under
      // "identifier" and may add its own allow and deny scope values.
      if (entry.is_string()) {
        capability.permissions.push_back({.reference = entry.get<std::string>()});
        continue;
      }
      CapabilityPermission permission{.reference = entry.at("identifier").get<std::string>()};
      if (entry.contains("allow")) permission.allow = scope_values(entry.at("allow"), permission.reference);
      if (entry.contains("deny")) permission.deny = scope_values(entry.at("deny"), permission.reference);
      capability.permissions.push_back(std::move(permission));
    }
    return capability;
  } catch (const Json::exception& e) {
    throw ContextBuildError(std::string("malformed application capability: ") + e.what());
  }
}

// Parses the embedded texts again on each call, so a caller that needs the manifests repeatedly
// should keep the result.
PermissionManifests build_permission_manifests() {
  return parse_permission_manifests(detail::kManifestsJson, detail::kFsManifestJson);
}

CapabilityDefinition default_capability_definition() { return parse_capability_definition(detail::kCapabilityJson); }

}  // namespace tarnel::config
