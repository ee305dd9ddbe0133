/*
 * Checks how the application's folders are derived from environment variables and from the
 * user-dirs file. Most cases pass in a fixed environment or text, so they do not depend on the
 * variables of the machine running them; the last one goes through a real file in a temporary
 * home.
 */
#include <gtest/gtest.h>

#include "src/framework/plugins/app_folders.hpp"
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
  // A number without a folder gives an empty result instead of falling back to some default.
  EXPECT_FALSE(base_directory(xdg, 99).has_value());
}

TEST(AppFolders, TheAppIsBuiltWithTheDataAndLogFoldersOfThePathPlugin) {
  using Env = std::map<std::string, std::string>;
  // An empty `data` means that no paths can be resolved from that environment.
  struct Case {
    Env env;
    std::optional<std::string> data;
  } cases[] = {
      {{{"HOME", "/home/ada"}}, "/home/ada/.local/share/app.dunmark.tarnel"},
      {{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "rel/data"}}, "/home/ada/.local/share/app.dunmark.tarnel"},
      {{{"XDG_DATA_HOME", "/x/data"}}, "/x/data/app.dunmark.tarnel"},
      {{{"HOME", ""}, {"XDG_DATA_HOME", "rel/data"}}, std::nullopt},  // no base: the caller says so
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto paths = resolve_app_paths("app.dunmark.tarnel", fixed_environment(c.env));
    // Both must agree before the loop goes on, since `*c.data` is read below without another
    // check.
    ASSERT_EQ(paths.has_value(), c.data.has_value());
    if (!paths) continue;
    EXPECT_EQ(paths->data, *c.data);
    // Both functions get the same environment and must agree, or the application would keep its
    // data in one folder while the path plugin reports another.
    auto folders = AppFolders::resolve("app.dunmark.tarnel", fixed_environment(c.env));
    EXPECT_EQ(paths->data, folders.data);
    EXPECT_EQ(paths->log, folders.log);
  }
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
    // `$HOME` in the text is replaced by the third argument, so `$HOME/Telechargements` becomes
    // `/home/ada/Telechargements`. A value that is the home folder itself counts as no setting.
    auto found = read_user_dir(c.text, "XDG_DOWNLOAD_DIR", "/home/ada");
    EXPECT_EQ(found ? std::optional<std::string>(found->string()) : std::nullopt, c.expected) << c.text;
  }

  tarnel::test::TempHome home;
  // Written before `folders()` is called, because the file is read while the folders are being
  // resolved.
  tarnel::test::write_text(home.root() / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n");
  EXPECT_EQ(home.folders().download, home.root() / "Dl");
}

