/*
 * Checks the built permission manifests against fixed tables of counts, identifiers and member
 * lists, then feeds small damaged inputs to the parsers. The first three tests read one shared,
 * lazily built table, so they must treat it as read-only. The last test bypasses that table and
 * calls the parsers directly. The expected numbers are tied to the embedded data, so a change of
 * that data has to be matched here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/permissions.hpp"

using namespace tarnel::config;

namespace {

// The function-local static is built on the first call and lives until the program ends, so
// references into it stay valid in every test. If the build throws, the static stays unset and the
// next call tries again.
const PermissionManifests& manifests() {
  static const PermissionManifests built = build_permission_manifests();
  return built;
}

// Keys come out in the map's own iteration order, so comparing the result with a literal list
// checks the order as well as the content.
std::vector<std::string> keys_of(const auto& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

}  // namespace

TEST(PermissionManifests, TableHoldsTheTwentyTwoManifestsWithTheirCounts) {
  struct Row {
    const char* key;
    std::size_t permissions, sets, default_members;
  } rows[] = {
      {"autostart", 6, 0, 3},    {"core", 0, 0, 9},         {"core:app", 30, 0, 8},     {"core:event", 8, 0, 4},
      {"core:image", 10, 0, 5},  {"core:menu", 44, 0, 22},  {"core:path", 16, 0, 8},    {"core:resources", 2, 0, 1},
      {"core:tray", 24, 0, 12},  {"core:webview", 36, 0, 4}, {"core:window", 156, 0, 28}, {"fs", 140, 151, 3},
      {"http", 10, 0, 5},        {"log", 2, 0, 1},          {"notification", 32, 0, 16}, {"opener", 7, 0, 3},
      {"os", 16, 0, 7},          {"process", 4, 0, 2},      {"screenshots", 14, 0, 7},  {"store", 28, 0, 14},
      {"updater", 8, 0, 4},      {"window-state", 6, 0, 3},
  };
  // This has to be an ASSERT: the loop below advances one iterator in step with the rows, and with
  // fewer manifests than rows it would run past the end.
  ASSERT_EQ(manifests().size(), std::size(rows));
  std::size_t total = 0;
  auto it = manifests().begin();
  for (const auto& row : rows) {
    ASSERT_EQ(it->first, row.key);  // byte order: "core" before "core:app"
    const PermissionManifest& m = it->second;
    EXPECT_EQ(m.permissions.size(), row.permissions) << row.key;
    EXPECT_EQ(m.permission_sets.size(), row.sets) << row.key;
    // Stops here when there is no default set, because the next lines dereference it.
    ASSERT_TRUE(m.default_set) << row.key;
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_EQ(m.default_set->members.size(), row.default_members) << row.key;
    EXPECT_FALSE(m.scope_schema);
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(id, p.identifier);
      EXPECT_FALSE(p.description || p.scope_deny || p.platforms) << row.key << ":" << id;
    }
    // Member lists name permissions and sets alike by bare identifier: in `fs`, `allow-app-meta`
    // lists the permission `read-meta`, while the default set lists the set `deny-default`. An
    // identifier used for both would be ambiguous.
    for (const auto& [id, set] : m.permission_sets) {
      EXPECT_EQ(set.description, "");
      EXPECT_FALSE(m.permissions.contains(id)) << "set and permission share " << id;
    }
    total += m.permissions.size();
    ++it;
  }
  EXPECT_EQ(total, 599u);
}

TEST(PermissionManifests, GeneratedPairsFollowTheCommandNames) {
  const auto& updater = manifests().at("updater").permissions;
  // Underscores in the command become hyphens in the identifier: `download_and_install` gives
  // `allow-download-and-install` and `deny-download-and-install`. The allow half fills only
  // `allowed_commands`, the deny half only `denied_commands`.
  EXPECT_EQ(updater.at("allow-download-and-install").allowed_commands, std::vector<std::string>{"download_and_install"});
  EXPECT_EQ(updater.at("deny-download-and-install").denied_commands, std::vector<std::string>{"download_and_install"});
  EXPECT_TRUE(updater.at("deny-download-and-install").allowed_commands.empty());
  // Five commands give five allow and five deny entries, the 10 of the table above. A shorter name
  // sorts before the names it begins, so `allow-fetch` comes before `allow-fetch-cancel`.
  EXPECT_EQ(keys_of(manifests().at("http").permissions),
            (std::vector<std::string>{"allow-fetch", "allow-fetch-cancel", "allow-fetch-cancel-body",
                                      "allow-fetch-read-body", "allow-fetch-send", "deny-fetch", "deny-fetch-cancel",
                                      "deny-fetch-cancel-body", "deny-fetch-read-body", "deny-fetch-send"}));
  // Default members are not sorted: enable stands before disable, so this comparison also fixes
  // their order.
  EXPECT_EQ(manifests().at("autostart").default_set->members,
            (std::vector<std::string>{"allow-enable", "allow-disable", "allow-is-enabled"}));
  // A permission may carry a scope and no command at all; `opener` has 7 permissions, an odd
  // number, so they cannot all be allow/deny pairs.
  const Permission& default_urls = manifests().at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(default_urls.allowed_commands.empty());
  ASSERT_TRUE(default_urls.scope_allow);
  EXPECT_EQ(default_urls.scope_allow->size(), 4u);
  EXPECT_EQ(default_urls.scope_allow->front(), ScopeValue({{"url", "mailto:*"}}));
  // `core` has no permissions of its own, so its members point into other manifests and need the
  // manifest key in front.
  EXPECT_EQ(manifests().at("core").default_set->members.front(), "core:path:default");
  EXPECT_FALSE(manifests().at("core:window").permissions.contains("allow-hostname"));
  EXPECT_TRUE(manifests().at("core:app").permissions.contains("allow-framework-version"));
}

TEST(PermissionManifests, FileSystemManifestFollowsItsBaseFolders) {
  const PermissionManifest& fs = manifests().at("fs");
  const auto& p = fs.permissions;
  // The two halves of a pair need not mirror each other: allowing also admits the follow-up
  // command `read_text_file_lines_next`, while denying names just the main one. `write-file` below
  // works the same way.
  EXPECT_EQ(p.at("allow-read-text-file-lines").allowed_commands,
            (std::vector<std::string>{"read_text_file_lines", "read_text_file_lines_next"}));
  EXPECT_EQ(p.at("deny-read-text-file-lines").denied_commands, std::vector<std::string>{"read_text_file_lines"});
  EXPECT_EQ(p.at("allow-write-file").allowed_commands, (std::vector<std::string>{"write_file", "open", "write"}));
  EXPECT_EQ(p.at("deny-write-file").denied_commands, std::vector<std::string>{"write_file"});
  auto commands = [&](const char* id) { return p.at(id).allowed_commands; };
  auto has = [](const std::vector<std::string>& list, const char* command) {
    return std::find(list.begin(), list.end(), command) != list.end();
  };
  EXPECT_TRUE(has(commands("write-all"), "mkdir"));
  EXPECT_FALSE(has(commands("write-files"), "mkdir"));
  // With the two checks above, this makes `mkdir` account for the whole difference in length.
  EXPECT_EQ(commands("write-all").size(), commands("write-files").size() + 1);
  EXPECT_TRUE(has(commands("read-meta"), "size"));
  // `read-all` does not cover everything `read-meta` grants; `size` comes only with the latter of
  // these two.
  EXPECT_FALSE(has(commands("read-all"), "size"));

  std::size_t scope_values = 0;
  for (const auto& [id, permission] : p) {
    if (permission.scope_allow) scope_values += permission.scope_allow->size();
  }
  EXPECT_EQ(scope_values, 145u);
  const auto& app = *p.at("scope-app").scope_allow;
  // Asserted before the indexing below, which reaches up to entry 9.
  ASSERT_EQ(app.size(), 10u);
  EXPECT_EQ(app[0]["path"], "$APPCONFIG");
  EXPECT_EQ(app[1]["path"], "$APPCONFIG/*");
  EXPECT_EQ(app[9]["path"], "$APPLOG/*");
  const auto& download = *p.at("scope-download-recursive").scope_allow;
  ASSERT_EQ(download.size(), 2u);
  EXPECT_EQ(download[1]["path"], "$DOWNLOAD/**");
  EXPECT_EQ(fs.permission_sets.at("allow-app-meta").members, (std::vector<std::string>{"read-meta", "scope-app-index"}));
  EXPECT_EQ(fs.permission_sets.at("deny-default").members,
            (std::vector<std::string>{"deny-webview-data-linux", "deny-webview-data-windows"}));
  EXPECT_EQ(fs.default_set->members,
            (std::vector<std::string>{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
}

TEST(PermissionManifests, DamagedDataFailsNamingTheValue) {
  // Only `ContextBuildError` is turned into text. An exception of another type escapes the lambda
  // and fails the test, and a build that succeeds yields "no error".
  auto message_of = [](auto&& build) {
    try {
      build();
    } catch (const ContextBuildError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message_of([] { parse_permission_manifests("{", "{}"); }), "cannot parse the permission manifests");
  EXPECT_NE(message_of([] { parse_permission_manifests(R"({"x": {"commands": [1], "default": []}})", "{}"); })
                .find("x commands"),
            std::string::npos);
  // The repeated command would generate `allow-a` twice; the second one is an error and does not
  // silently replace the first.
  EXPECT_NE(message_of([] { parse_permission_manifests(R"({"x": {"commands": ["a", "a"], "default": []}})", "{}"); })
                .find("x:allow-a is defined twice"),
            std::string::npos);
  EXPECT_NE(message_of([] { parse_capability_definition(R"({"identifier": "default"})"); }).find("capability"),
            std::string::npos);
}
