#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

#include "src/framework/application_context.hpp"
#include "config/permissions.hpp"
#include "src/framework/command_authority.hpp"
#include "src/framework/scope_match.hpp"

namespace fs = std::filesystem;
using namespace tarnel::framework;

namespace {

const CommandAuthority& authority() {
  static const CommandAuthority built = tarnel::framework::build_command_authority();
  return built;
}

// A home of its own: the data folder, Downloads, a folder outside both and
// symbolic links that lead out of the scopes.
class FileScopes : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tarnel-scopes-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data/app.dunmark.tarnel/journal");
    fs::create_directories(root_ / "Downloads/sub");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside/secret.txt") << "secret";
    fs::create_symlink(root_ / "outside/secret.txt", root_ / "Downloads/innocent.txt");
    fs::create_directory_symlink(root_ / "outside", root_ / "data/app.dunmark.tarnel/escape");
    // The data folder reached through a link of its own still counts as itself.
    fs::create_directory_symlink(root_ / "data", root_ / "data-link");
    folders_ = {{"$APPDATA", root_ / "data-link/app.dunmark.tarnel"}, {"$DOWNLOAD", root_ / "Downloads"}};
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string at(const std::string& relative) const { return (root_ / relative).string(); }

  fs::path root_;
  ScopeFolders folders_;
};

}  // namespace

TEST_F(FileScopes, DataFolderAtAnyDepthAndDownloadsDirectEntriesOnly) {
  const CallScopes write = authority().scopes("main", "plugin:fs|write_text_file");
  const CallScopes mkdir = authority().scopes("workspace-3f2a", "plugin:fs|mkdir");
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {at("data/app.dunmark.tarnel"), true},
      {at("data/app.dunmark.tarnel/"), true},
      {at("data/app.dunmark.tarnel/journal/2026/12/17.jsonl"), true},
      {at("data/app.dunmark.tarnel/./journal//x.jsonl"), true},
      {at("data-link/app.dunmark.tarnel/settings.json"), true},
      {at("Downloads"), true},
      {at("Downloads/report.pdf"), true},
      {at("Downloads/sub/report.pdf"), false},
      {at("Downloads/sub"), true},  // an entry directly inside Downloads
      {at("Downloads/../outside/secret.txt"), false},
      {at("data/app.dunmark.tarnel/../../outside/x"), false},
      {at("data/app.dunmark.tarnel/journal/../../app.dunmark.tarnel-evil/x"), false},
      {at("data/app.dunmark.tarnel-evil/x"), false},
      {at("data/app.dunmark.tarnelx"), false},
      {at("data"), false},
      {at("Downloads/innocent.txt"), false},                     // a link that leads outside
      {at("data/app.dunmark.tarnel/escape/secret.txt"), false},  // a folder link that leads outside
      {at("data/app.dunmark.tarnel/escape/../journal/x"), false},
      {at("outside/secret.txt"), false},
      {"data/app.dunmark.tarnel/x", false},  // relative
      {"", false},
      {std::string("/tmp/a\0b", 8), false},
      {"/etc/passwd", false},
      {"/", false},
  };
  for (const auto& c : cases) {
    for (const CallScopes* scopes : {&write, &mkdir}) {
      const auto refusal = scopes->check_path(c.path, folders_);
      EXPECT_EQ(!refusal, c.allowed) << c.path;
      if (refusal) {
        EXPECT_EQ(*refusal, "forbidden path: " + c.path);
      }
    }
  }
}

TEST_F(FileScopes, DenyWinsOverAllowAndUnknownFoldersMatchNothing) {
  ScopeSet scope;
  scope.allow_paths.emplace_back("$APPDATA/**");
  scope.deny_paths.emplace_back("$APPDATA/journal/**");
  scope.deny_paths.emplace_back("$APPDATA/*.key");
  CallScopes scopes({&scope}, nullptr);
  EXPECT_FALSE(scopes.check_path(at("data/app.dunmark.tarnel/settings.json"), folders_));
  EXPECT_TRUE(scopes.check_path(at("data/app.dunmark.tarnel/journal/x.jsonl"), folders_));
  EXPECT_TRUE(scopes.check_path(at("data/app.dunmark.tarnel/journal"), folders_));
  EXPECT_TRUE(scopes.check_path(at("data/app.dunmark.tarnel/updater.key"), folders_));
  EXPECT_FALSE(scopes.check_path(at("data/app.dunmark.tarnel/keys/updater.key"), folders_));
  // Without a folder for the variable nothing matches.
  EXPECT_TRUE(scopes.check_path(at("data/app.dunmark.tarnel/settings.json"), {}));

  // The relative screenshot values match no absolute target by themselves.
  PathPattern relative("screenshots/**/*");
  EXPECT_FALSE(relative.matches(*normalize_target_path("/screenshots/a/b.png"), folders_));
  PathPattern absolute("/srv/*/x/**");
  EXPECT_TRUE(absolute.matches("/srv/a/x", folders_));
  EXPECT_TRUE(absolute.matches("/srv/a/x/y/z", folders_));
  EXPECT_FALSE(absolute.matches("/srv/a/b/x", folders_));
}

TEST(UrlScopes, FetchAdmitsTheAddressListAlone) {
  const CallScopes fetch = authority().scopes("main", "plugin:http|fetch");
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {"http://localhost:9099/identitytoolkit.googleapis.com/v1/accounts:signUp?key=x", true},
      {"http://127.0.0.1:5001/demo-p/us-central1/fn", true},
      {"http://LOCALHOST:8080/", true},
      {"HTTP://localhost:8080", true},
      {"http://localhost/", true},
      {"http://localhost:8080/#fragment", true},
      {"http://[::1]:8080/", false},
      {"http://192.168.1.10:8080/", false},
      {"http://0.0.0.0:8080/", false},
      {"https://localhost:8080/", false},
      {"http://localhost.evil.test:8080/", false},
      {"http://localhost:99999/", false},
      {"http://localhost:8080\\@evil.test/", false},
      {"http://localhost:8080 /", false},
      {TARNEL_REPORT_SERVICE_URL "/api/beta-error-report", true},
      {TARNEL_REPORT_SERVICE_URL "/api/beta-error-report?from=app", true},
      {TARNEL_REPORT_SERVICE_URL "/api/other", false},
      {TARNEL_REPORT_SERVICE_URL "/api/beta-error-report/x", false},
      {TARNEL_REPORT_SERVICE_URL "/api/beta-error-report/../other", false},
      {TARNEL_REPORT_SERVICE_URL ":8443/api/beta-error-report", false},
      {"https://storage.googleapis.com/upload/storage/v1/b/" TARNEL_REPORT_BUCKET "/o?uploadType=media&name=a.png", true},
      {"https://storage.googleapis.com/upload/storage/v1/b/" TARNEL_REPORT_BUCKET "/o", true},
      {"https://storage.googleapis.com/upload/storage/v1/b/other-bucket/o?uploadType=media", false},
      {"https://storage.googleapis.com/upload/storage/v1/b/" TARNEL_REPORT_BUCKET "/o/x?y", false},
      {"https://oauth2.googleapis.com/token", true},
      {"https://www.googleapis.com/oauth2/v3/userinfo", true},
      {"https://www.googleapis.com/oauth2", false},
      {"https://www.googleapis.com/storage/v1/b", false},
      {"https://www.googleapis.com/oauth2/../storage/v1/b", false},
      {"https://www.googleapis.com/oauth2/%2e%2E/storage/v1/b", false},
      {"https://www.googleapis.com/oauth2/./v3", false},
      {"https://identitytoolkit.googleapis.com/v1/projects/p/accounts:batchGet?maxResults=100", true},
      {"https://firestore.googleapis.com/v1/projects/p/databases/(default)/documents:listCollectionIds", true},
      {"https://firebase.googleapis.com/v1beta1/projects?pageSize=100", true},
      {"https://firestore.googleapis.com.evil.test/v1", false},
      {"https://user:secret@oauth2.googleapis.com/token", false},
      {"https://oauth2.googleapis.com@evil.test/token", false},
      {"http://oauth2.googleapis.com/token", false},
      {"https://oauth2.googleapis.com:444/token", false},
      {"https://oauth2.googleapis.com:443/token", true},
      {"javascript:alert(1)", false},
      {"//oauth2.googleapis.com/token", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const auto refusal = fetch.check_fetch_url(c.url);
    EXPECT_EQ(!refusal, c.allowed) << c.url;
    if (refusal) {
      EXPECT_EQ(*refusal, "url not allowed on the configured scope: " + c.url);
    }
  }
  // The commands that act on an admitted request carry no scope of their own.
  EXPECT_TRUE(authority().scopes("main", "plugin:http|fetch_send").command().empty());
}

TEST(UrlScopes, LinksOpenOnlyFromTheLinkList) {
  const CallScopes open = authority().scopes("demo-control-panel", "plugin:opener|open_url");
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {TARNEL_WEBSITE_URL "/", true},
      {TARNEL_WEBSITE_URL "/docs/start", true},
      {TARNEL_REPOSITORY_URL "/issues/new?title=Crash&body=x", true},
      {TARNEL_REPOSITORY_URL "-evil/issues", false},
      {TARNEL_REPOSITORY_URL, false},
      {"https://console.firebase.google.com/project/demo-p/firestore/data", true},
      {"http://console.firebase.google.com/", false},
      {"http://localhost:4000/firestore/default/data", true},
      {"http://127.0.0.1:4000/", true},
      {"http://emulator.local:4000/", false},
      {"http://[::1]:4000/", false},
      {"file:///etc/passwd", false},
      {"mailto:someone@example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(open.allows_link(c.url), c.allowed) << c.url;
}

TEST(UrlScopes, PatternsCompileOnlyInTheirOwnForm) {
  for (const char* bad : {"https://*.example.com/", "https://example.com/a*b", "https://example.com/?a*", "example.com/*",
                          "https://user@example.com/*", "https://example.com:x/", "https://"}) {
    EXPECT_FALSE(UrlPattern::compile(bad)) << bad;
  }
  auto exact_query = UrlPattern::compile("https://example.com/p?a=1");
  ASSERT_TRUE(exact_query);
  EXPECT_TRUE(exact_query->matches("https://example.com/p?a=1"));
  EXPECT_FALSE(exact_query->matches("https://example.com/p?a=2"));
  EXPECT_FALSE(exact_query->matches("https://example.com/p"));
}

TEST(WindowGlobs, StarsCoverAnyRunAndThePatternTheWholeLabel) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"workspace-*", "workspace-", true},       {"workspace-*", "workspace-1a2b3c4d", true},
      {"workspace-*", "workspace", false},       {"workspace-*", "WORKSPACE-1", false},
      {"main", "main", true},                    {"main", "mainx", false},
      {"*-panel", "demo-control-panel", true},   {"a*b*c", "abc", true},
      {"a*b*c", "aXbYbZc", true},                {"a*b*c", "acb", false},
      {"*", "", true},                           {"a*a", "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(GlobPattern(c.pattern).matches(c.label), c.matches) << c.pattern << " " << c.label;
}
