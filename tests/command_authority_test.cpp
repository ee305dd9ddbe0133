/*
 * Checks which plug-in commands the application's capability grants to which windows, and which
 * scopes go with a permitted call. Most tests share one CommandAuthority, built on first use: some
 * inspect its resolved table, others put questions to it through find_grants, check and scopes.
 * The last test works without it and resolves small capabilities against newly built manifests, to
 * compare the message that each bad reference gives.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "src/framework/application_context.hpp"
#include "config/permissions.hpp"
#include "src/framework/command_authority.hpp"

using namespace tarnel::framework;
using tarnel::config::build_permission_manifests;
using tarnel::config::default_capability_definition;

namespace {

// Built by the first caller and handed out as const, so the tests cannot change it for one
// another.
const CommandAuthority& authority() {
  static const CommandAuthority built = tarnel::framework::build_command_authority();
  return built;
}

// Counts grants, not keys: several permissions can grant the same command, which is how 184 keys
// come to hold 237 grants.
std::size_t grant_count(const CapabilityTable& table) {
  std::size_t n = 0;
  for (const auto& [key, grants] : table.allowed) n += grants.size();
  return n;
}

}  // namespace

TEST(ApplicationCapability, HoldsTheGrantsAndScopesItDeclares) {
  const CapabilityTable& table = authority().capability();
  // These totals follow the declared permissions; a change to the capability or to a manifest it
  // uses can shift them, and they then have to be updated together.
  EXPECT_EQ(table.allowed.size(), 184u);
  EXPECT_EQ(grant_count(table), 237u);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_FALSE(table.checks_app_commands);
  ASSERT_EQ(table.command_scopes.size(), 5u);
  // Five distinct ids with 1 as the lowest and 5 as the highest means that the numbering has no
  // gap.
  EXPECT_EQ(table.command_scopes.begin()->first, 1u);
  EXPECT_EQ(table.command_scopes.rbegin()->first, 5u);
  EXPECT_EQ(table.command_scopes.at(4).allow.size(), 5u);
  EXPECT_EQ(table.command_scopes.at(5).allow.size(), 9u);
  EXPECT_EQ(table.command_scopes.at(5).allow_urls.size(), 9u);
  // Scopes with equal content are not merged: read_file refers to scope 1 and write to scope 2,
  // though both allow the same.
  EXPECT_EQ(table.command_scopes.at(1).allow, table.command_scopes.at(2).allow);
  ASSERT_EQ(table.global_scopes.size(), 1u);
  const auto& fs = table.global_scopes.at("fs").allow;
  ASSERT_EQ(fs.size(), 8u);
  const char* expected[] = {"$APPDATA",  "$APPDATA/**",  "$APPDATA",  "$APPDATA/**",
                            "$DOWNLOAD", "$DOWNLOAD/*", "$DOWNLOAD", "$DOWNLOAD/*"};
  // Entries are compared by position, so order and repeats count. The variables are still
  // unexpanded at this stage.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(fs[i]["path"], expected[i]);

  std::size_t scoped = 0, patterns = 0;
  for (const auto& [key, grants] : table.allowed) {
    EXPECT_TRUE(key.starts_with("plugin:") && key.find('|') != std::string::npos) << key;
    for (const auto& grant : grants) {
      // A bool adds 0 or 1, so this counts the grants that carry a scope reference.
      scoped += grant.scope_ref.has_value();
      patterns += grant.window_patterns.size();
      EXPECT_FALSE(grant.remote);
      EXPECT_TRUE(grant.webview_patterns.empty());
      ASSERT_EQ(grant.window_patterns.size(), 3u);
      EXPECT_EQ(grant.window_patterns[0].source(), "main");
      // Every grant comes from a permission that a manifest holds.
      const std::size_t colon = grant.permission.rfind(':');
      // The split is at the last colon, so a manifest name may contain one: core:app:allow-x gives
      // core:app and allow-x.
      const auto& manifest = authority().manifests().at(grant.permission.substr(0, colon));
      EXPECT_TRUE(manifest.permissions.contains(grant.permission.substr(colon + 1))) << grant.permission;
    }
  }
  EXPECT_EQ(scoped, 7u);
  // 237 grants with 3 window patterns each make 711.
  EXPECT_EQ(patterns, 711u);
}

// An empty entry is a grant without a command scope, a number is the id of the scope it refers to.
// The lists are compared in the order in which find_grants returns the grants.
TEST(ApplicationCapability, GrantsPerKeyDifferOnlyInScope) {
  struct Case {
    const char* key;
    std::vector<std::optional<std::uint64_t>> scopes;
  } cases[] = {
      {"plugin:fs|read_file", {std::nullopt, std::nullopt, 1}},
      {"plugin:fs|mkdir", {std::nullopt, std::nullopt, 3}},
      {"plugin:fs|write", {std::nullopt, std::nullopt, 2}},
      {"plugin:fs|copy_file", {std::nullopt, std::nullopt}},
      {"plugin:http|fetch", {std::nullopt, 5}},
      {"plugin:opener|open_url", {4}},
      {"plugin:menu|popup", {std::nullopt, std::nullopt}},
      {"plugin:os|locale", {std::nullopt, std::nullopt}},
      {"plugin:os|arch", {std::nullopt}},
      {"plugin:window|set_focus", {std::nullopt}},
  };
  for (const auto& c : cases) {
    auto grants = authority().find_grants({"main", {}, CallOrigin::local()}, c.key);
    std::vector<std::optional<std::uint64_t>> scopes;
    for (const auto* grant : grants) scopes.push_back(grant->scope_ref);
    EXPECT_EQ(scopes, c.scopes) << c.key;
  }
}

// Labels match whole and with their case. A workspace label may have anything after its hyphen,
// even nothing, while main and demo-control-panel match only themselves. Malformed keys and
// commands without a grant are refused alike.
TEST(CommandAuthority, DecidesPerWindowLabelAndCommand) {
  struct Case {
    const char* window;
    const char* key;
    bool allowed;
  } cases[] = {
      {"main", "plugin:fs|read_text_file", true},
      {"workspace-1a2b3c4d", "plugin:fs|read_text_file", true},
      {"workspace-", "plugin:fs|read_text_file", true},
      {"demo-control-panel", "plugin:fs|read_text_file", true},
      {"settings", "plugin:fs|read_text_file", false},
      {"Main", "plugin:fs|read_text_file", false},
      {"main ", "plugin:fs|read_text_file", false},
      {"", "plugin:fs|read_text_file", false},
      {"Workspace-1", "plugin:fs|read_text_file", false},
      {"xworkspace-1", "plugin:fs|read_text_file", false},
      {"demo-control-panel-2", "plugin:fs|read_text_file", false},
      {"main", "plugin:window|minimize", false},
      {"main", "plugin:window|set_title", false},
      {"main", "plugin:window|show", true},
      {"workspace-a", "plugin:window|start_dragging", true},
      {"main", "plugin:os|hostname", false},
      {"main", "plugin:window-state|save_window_state", false},
      {"main", "plugin:window-state|restore_state", false},
      {"main", "plugin:fs|size", false},
      {"main", "plugin:fs|start_accessing_security_scoped_resource", false},
      {"main", "plugin:opener|open_path", false},
      {"main", "plugin:app|framework_version", true},
      {"main", "plugin:app|app_hide", false},
      {"main", "plugin:core:app|version", false},  // core groups go by their short names
      {"main", "plugin:http|fetch", true},
      {"main", "plugin:store|get", true},
      {"main", "plugin:updater|download_and_install", true},
      {"main", "plugin:FS|read_file", false},
      {"main", "plugin:fs|READ_FILE", false},
      {"main", "plugin:fs|read_file ", false},
      {"main", "plugin:fs|", false},
      {"main", "plugin:", false},
      {"main", "plugin:fs", false},
      {"main", "plugin:|read_file", false},
      {"settings", "read_project_file", true},  // the application's own commands are not checked
      {"main", "find_pid_on_port", true},
  };
  for (const auto& c : cases) {
    const auto refusal = authority().check(c.window, c.key);
    EXPECT_EQ(!refusal, c.allowed) << c.window << " " << c.key;
    if (refusal) {
      // The text repeats the key as it was sent, and reads the same whether the command is unknown
      // or merely not granted.
      EXPECT_EQ(*refusal, "Command " + std::string(c.key) + " not allowed by ACL");
    }
  }
}

TEST(CommandAuthority, RemotePagesReachNoPluginCommand) {
  for (const char* key : {"plugin:fs|read_file", "plugin:http|fetch", "plugin:event|listen"}) {
    // The second address is the application's own page: the call is still refused, because its
    // origin is marked as remote.
    for (const char* url : {"https://example.com/", "tarnel://localhost/index.html", "http://127.0.0.1:1420/"}) {
      // An optional equals a string only if it holds one, so a call that was let through would
      // fail here as well.
      EXPECT_EQ(authority().check("main", key, CallOrigin::remote(url)),
                "Command " + std::string(key) + " not allowed by ACL")
          << key << " from " << url;
    }
  }
}

TEST(CommandAuthority, ScopesTravelOnlyWithPermittedCalls) {
  CallScopes read = authority().scopes("main", "plugin:fs|read_file");
  // read_file has three grants, but only one refers to a scope, so one command scope comes along.
  EXPECT_EQ(read.command().size(), 1u);
  ASSERT_NE(read.global(), nullptr);
  EXPECT_EQ(read.global()->allow.size(), 8u);
  CallScopes copy = authority().scopes("workspace-9", "plugin:fs|copy_file");
  EXPECT_TRUE(copy.command().empty());
  // A permitted call gets its plug-in's global scope even when none of its grants has a command
  // scope.
  EXPECT_NE(copy.global(), nullptr);
  CallScopes fetch = authority().scopes("main", "plugin:http|fetch");
  EXPECT_EQ(fetch.command().size(), 1u);
  // The capability has a global scope for fs alone, so a permitted http call gets a null pointer,
  // not an empty scope.
  EXPECT_EQ(fetch.global(), nullptr);
  // No grant matches the settings window, so the call receives neither kind of scope, and
  // check_path then refuses the path.
  CallScopes refused = authority().scopes("settings", "plugin:fs|read_file");
  EXPECT_TRUE(refused.command().empty());
  EXPECT_EQ(refused.global(), nullptr);
  EXPECT_EQ(refused.check_path("/tmp", {}), "forbidden path: /tmp");
}

TEST(ApplicationCapability, ResolutionRefusesReferencesNoManifestHolds) {
  const auto manifests = build_permission_manifests();
  // The argument is pasted into a JSON array, so it has to be JSON text itself, with the quotes
  // included.
  auto message_of = [&](std::string permissions) {
    try {
      resolve_capability(tarnel::config::parse_capability_definition(
                             R"({"identifier": "t", "windows": ["main"], "permissions": [)" + permissions + "]}"),
                         manifests);
    } catch (const tarnel::config::ContextBuildError& e) {
      return std::string(e.what());
    }
    // Reached only if nothing was thrown; an exception of an unrelated type leaves the lambda and
    // fails the test.
    return std::string("resolved");
  };
  EXPECT_EQ(message_of(R"("fs:allow-read-file")"), "resolved");
  // Three different failures follow: a known manifest without that permission, an unknown
  // manifest, and a reference with no colon to name one.
  EXPECT_EQ(message_of(R"("fs:allow-teleport")"), "no permission fs:allow-teleport");
  EXPECT_EQ(message_of(R"("teleport:default")"), "no permission manifest \"teleport\" for teleport:default");
  EXPECT_EQ(message_of(R"("default")"), "permission reference \"default\" names no manifest");
  // URL patterns are compiled during resolution, so a bad one is reported here, with the
  // permission it belongs to, and not at the first call.
  EXPECT_EQ(message_of(R"({"identifier": "http:allow-fetch", "allow": ["https://*.example.com/"]})"),
            "scope of http:allow-fetch: url pattern \"https://*.example.com/\" does not compile");
}
