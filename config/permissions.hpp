#pragma once
// The permission manifests of the framework's core and of its plug-ins, and the
// application capability as written: the data the command authority is built
// from. Built once on the context thread, then read-only; safe from any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnel::config {

// A scope value is a tagged value (null, boolean, number, string, list or a map
// ordered by key); JSON with ordered objects is exactly that.
using ScopeValue = nlohmann::json;

struct Permission {
  std::string identifier{};
  std::optional<std::string> description{};
  std::vector<std::string> allowed_commands{};
  std::vector<std::string> denied_commands{};
  std::optional<std::vector<ScopeValue>> scope_allow{};
  std::optional<std::vector<ScopeValue>> scope_deny{};
  std::optional<std::vector<std::string>> platforms{};
};

struct PermissionSet {
  std::string identifier{};
  std::string description{};
  // A permission or set of the same manifest, or "<manifest key>:<identifier>".
  std::vector<std::string> members{};
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set{};
  std::map<std::string, Permission> permissions{};
  std::map<std::string, PermissionSet> permission_sets{};
  std::optional<ScopeValue> scope_schema{};
};

// Keyed by "core", "core:<group>" or the plug-in's name, in byte order.
using PermissionManifests = std::map<std::string, PermissionManifest>;

// One entry of the capability's permission list: a reference
// "<manifest key>:<identifier>", optionally with scope values of its own.
struct CapabilityPermission {
  std::string reference{};
  std::optional<std::vector<ScopeValue>> allow{};
  std::optional<std::vector<ScopeValue>> deny{};
};

struct CapabilityDefinition {
  std::string identifier{};
  std::vector<std::string> windows{};   // glob patterns over window labels
  std::vector<std::string> webviews{};  // glob patterns over webview labels
  std::optional<std::string> remote_url{};  // absent: only pages of the embedded assets
  std::vector<CapabilityPermission> permissions{};
};

// A constant of the build that failed to parse or resolve; names the value.
struct ContextBuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

PermissionManifests build_permission_manifests();
CapabilityDefinition default_capability_definition();

// Parsers over the data's own text form, for the build above and for tests that
// feed damaged data. Throw ContextBuildError naming the offending value.
PermissionManifests parse_permission_manifests(std::string_view manifests_json, std::string_view fs_json);
CapabilityDefinition parse_capability_definition(std::string_view capability_json);

}  // namespace tarnel::config
