#include <gtest/gtest.h>

#include "src/framework/plugins/app_folders.hpp"
#include "src/framework/plugins/scope.hpp"
#include "tests/plugin_test_support.hpp"

using namespace tarnel::framework::plugins;
using tarnel::framework::Json;
namespace fs = std::filesystem;

TEST(AppFolders, FollowXdgFormsWithHomeFallbacks) {
  auto plain = AppFolders::resolve("app.dunmark.tarnel", fixed_environment({{"HOME", "/home/ada"}}));
  EXPECT_EQ(plain.data, "/home/ada/.local/share/app.dunmark.tarnel");
  EXPECT_EQ(plain.log, "/home/ada/.local/share/app.dunmark.tarnel/logs");
  EXPECT_EQ(plain.download, "/home/ada/Downloads");
  EXPECT_EQ(plain.autostart, "/home/ada/.config/autostart");

  // A relative XDG value is ignored, as the base-directory rules demand.
  auto xdg = AppFolders::resolve("app.dunmark.tarnel", fixed_environment({{"HOME", "/home/ada"},
                                                                           {"XDG_DATA_HOME", "/x/data"},
                                                                           {"XDG_CONFIG_HOME", "rel/config"}}));
  EXPECT_EQ(xdg.data, "/x/data/app.dunmark.tarnel");
  EXPECT_EQ(xdg.autostart, "/home/ada/.config/autostart");
  EXPECT_EQ(*base_directory(xdg, 14), xdg.data);
  EXPECT_EQ(*base_directory(xdg, 7), xdg.download);
  EXPECT_FALSE(base_directory(xdg, 99).has_value());
}

TEST(AppFolders, DownloadFolderComesFromUserDirs) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"\n", "/home/ada/Telechargements"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"/data/dl\"\n", "/data/dl"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},         // turned off
      {"XDG_DOWNLOAD_DIR=\"relative/dl\"\n", std::nullopt},     // not a valid form
      {"XDG_DOWNLOAD_DIR=$HOME/unquoted\n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = read_user_dir(c.text, "XDG_DOWNLOAD_DIR", "/home/ada");
    EXPECT_EQ(found ? std::optional<std::string>(found->string()) : std::nullopt, c.expected) << c.text;
  }

  tarnel::test::TempHome home;
  tarnel::test::write_text(home.root() / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n");
  EXPECT_EQ(home.folders().download, home.root() / "Dl");
}

TEST(PathScope, MatchesVariablesStarsAndDoubleStars) {
  tarnel::test::TempHome home;
  auto f = home.folders();
  auto data = f.data.string(), dl = f.download.string();
  struct Case {
    const char* pattern;
    std::string path;
    bool matches;
  } cases[] = {
      {"$APPDATA", data, true},
      {"$APPDATA", data + "/a", false},
      {"$APPDATA/**", data + "/mutations/emu/demo/2026-01-01.jsonl", true},
      {"$APPDATA/**", data, true},
      {"$APPDATA/**", f.user_data.string() + "/other", false},
      {"$DOWNLOAD/*", dl + "/report.pdf", true},
      {"$DOWNLOAD/*", dl + "/sub/report.pdf", false},
      {"$DOWNLOAD/*.pdf", dl + "/report.pdf", true},
      {"$DOWNLOAD/*.pdf", dl + "/report.png", false},
      {"screenshots/**/*", data + "/screenshots/window-1.png", true},
      {"screenshots/**/*", data + "/screenshots", false},
      {"screenshots/**", data + "/screenshots", true},
      {"$NOSUCH/**", data, false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_pattern_match(c.pattern, c.path, f), c.matches) << c.pattern << " ~ " << c.path;
}

TEST(PathScope, ResolvesTraversalAndLinksBeforeMatching) {
  tarnel::test::TempHome home;
  auto f = home.folders();
  fs::create_directories(f.data);
  fs::create_directories(f.download);
  tarnel::test::write_text(home.root() / "secret.txt", "s");
  fs::create_symlink(home.root() / "secret.txt", f.data / "link-out");
  fs::create_symlink(home.root(), f.data / "dir-out");
  ScopeValues scope{{Json{{"path", "$APPDATA"}}, Json{{"path", "$APPDATA/**"}}, Json{{"path", "$DOWNLOAD/*"}}}, {}};

  auto in_scope = [&](const std::string& path) {
    auto resolved = resolve_for_scope(path);
    return resolved && path_in_scope(*resolved, scope, f);
  };
  EXPECT_TRUE(in_scope(f.data.string() + "/store.json"));
  EXPECT_FALSE(in_scope(f.data.string() + "/../secret.txt"));
  EXPECT_FALSE(in_scope(f.download.string() + "/x/../../secret.txt"));
  EXPECT_FALSE(in_scope((f.data / "link-out").string()));
  EXPECT_FALSE(in_scope((f.data / "dir-out/secret.txt").string()));
  EXPECT_FALSE(in_scope("relative/store.json"));
  EXPECT_FALSE(in_scope(""));
  // An encoded form is a name like any other, not a way up.
  EXPECT_TRUE(in_scope(f.data.string() + "/%2e%2e"));
}

TEST(UrlScope, AllowListEntriesAdmitWhatTheyName) {
  const std::vector<std::string> list = {
      "http://localhost:*",
      "http://127.0.0.1:*",
      "https://reports.example.com/api/beta-error-report",
      "https://storage.googleapis.com/upload/storage/v1/b/bucket/o?*",
      "https://oauth2.googleapis.com/*",
      "https://www.googleapis.com/oauth2/*",
  };
  ScopeValues scope;
  for (const auto& e : list) scope.allow.push_back(e);
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://localhost:9099/identitytoolkit.googleapis.com/v1/accounts?key=x", true},
      {"http://127.0.0.1:5001/demo/us-central1/fn", true},
      {"http://localhost/", true},
      {"http://LOCALHOST:8080/", true},
      {"https://localhost:8080/", false},
      {"http://[::1]:8080/", false},
      {"http://192.168.1.2:8080/", false},
      {"http://localhost.evil.com:80/", false},
      {"http://user:pw@localhost:8080/", false},
      {"http://evil.com@localhost:8080/", false},
      {"https://reports.example.com/api/beta-error-report", true},
      {"https://reports.example.com/api/beta-error-report?x=1", false},
      {"https://reports.example.com/api/other", false},
      {"https://reports.example.com:8443/api/beta-error-report", false},
      {"https://reports.example.com:443/api/beta-error-report", true},
      {"https://storage.googleapis.com/upload/storage/v1/b/bucket/o?uploadType=media&name=a.png", true},
      {"https://storage.googleapis.com/upload/storage/v1/b/other/o?uploadType=media", false},
      {"https://oauth2.googleapis.com/token", true},
      {"https://www.googleapis.com/oauth2/v3/tokeninfo", true},
      {"https://www.googleapis.com/oauth2/../storage/v1/b", false},
      {"https://www.googleapis.com/oauth2/%2e%2e/storage/v1/b", false},
      {"https://www.googleapis.com/oauth2/..%2fstorage", false},
      {"https://www.googleapis.com/storage/v1/b", false},
      {"ftp://localhost:21/", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.url);
    EXPECT_EQ(url && url_in_scope(*url, scope), c.allowed) << c.url;
  }
}

TEST(UrlScope, OpaqueSchemesMatchTheirWholeRest) {
  ScopeValues scope{{Json{{"url", "mailto:*"}}, Json{{"url", "https://*"}}}, {}};
  EXPECT_TRUE(url_in_scope(*parse_url("mailto:someone@example.com"), scope));
  EXPECT_TRUE(url_in_scope(*parse_url("https://console.firebase.google.com/project/x"), scope));
  EXPECT_FALSE(url_in_scope(*parse_url("tel:+123"), scope));
  EXPECT_FALSE(url_in_scope(*parse_url("file:///etc/passwd"), scope));
}
