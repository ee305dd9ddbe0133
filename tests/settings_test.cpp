#include "src/host/settings/settings_store.hpp"

#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "src/framework/plugins/store.hpp"
#include "test_support.hpp"

namespace tarnel::settings {
namespace {

using framework::CommandCaller;
using framework::Json;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Called the way the dispatcher calls them: in the guard of their registration.
const framework::CommandHandler set_missing_index_notifications_enabled = testing::own_command("set_missing_index_notifications_enabled");

// Every test gets its own data folder, hence its own store of settings.json.
class SettingsTest : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return home_.path() / "app.dunmark.tarnel"; }
  std::filesystem::path file() const { return folder() / "settings.json"; }
  void seed(const std::string& text) {
    std::filesystem::create_directories(folder());
    write_file(file(), text);
  }

  TempDir home_;
  ScopedEnv xdg_{"XDG_DATA_HOME", home_.path().string()};
};

TEST_F(SettingsTest, MissingFileReadsAbsentAndFirstWriteCreatesFolderAndFile) {
  auto read = read_bool_setting(kShowMenuBarIcon);
  EXPECT_FALSE(read.error);
  EXPECT_EQ(read.value, std::nullopt);
  EXPECT_TRUE(is_background_presence_on());

  EXPECT_EQ(write_bool_setting(kShowMenuBarIcon, false), std::nullopt);
  EXPECT_EQ(read_file(file()), "{\n  \"showMenuBarIcon\": false\n}");
}

TEST_F(SettingsTest, NonBooleanValuesReadAbsent) {
  seed(R"({"showMenuBarIcon": "false", "showMissingIndexNotifications": 1, "a": null})");
  EXPECT_EQ(read_bool_setting(kShowMenuBarIcon).value, std::nullopt);
  EXPECT_EQ(read_bool_setting(kShowMissingIndexNotifications).value, std::nullopt);
  EXPECT_EQ(read_bool_setting("a").value, std::nullopt);
  EXPECT_TRUE(is_background_presence_on());
}

TEST_F(SettingsTest, WriteKeepsUnknownMembersInTheTwoSpaceForm) {
  seed(R"({"theme":{"dark":true,"list":[1,"x"],"empty":{}},"showMenuBarIcon":true})");
  EXPECT_EQ(write_bool_setting(kShowMissingIndexNotifications, true), std::nullopt);
  EXPECT_EQ(read_file(file()),
            "{\n"
            "  \"showMenuBarIcon\": true,\n"
            "  \"showMissingIndexNotifications\": true,\n"
            "  \"theme\": {\n"
            "    \"dark\": true,\n"
            "    \"empty\": {},\n"
            "    \"list\": [\n"
            "      1,\n"
            "      \"x\"\n"
            "    ]\n"
            "  }\n"
            "}");
}

TEST_F(SettingsTest, TheHostAndTheStorePluginShareOneStoreOfTheFile) {
  seed(R"({"showMenuBarIcon": true})");
  EXPECT_EQ(read_bool_setting(kShowMenuBarIcon).value, true);
  framework::plugins::PluginCommands commands = framework::plugins::StoreRegistry::of_folder(folder())->commands();
  auto command = [&](const std::string& name, const Json& args) {
    for (auto& [n, handler] : commands)
      if (n == name) return handler(args, CommandCaller{"main"});
    throw std::logic_error("no command " + name);
  };
  auto rid = command("load", {{"path", "settings.json"}}).value();
  // A page's write is what the host reads next, and the host's write what the page reads.
  ASSERT_TRUE(command("set", {{"rid", rid}, {"key", kShowMenuBarIcon}, {"value", false}}).is_ok());
  EXPECT_EQ(read_bool_setting(kShowMenuBarIcon).value, false);
  EXPECT_EQ(write_bool_setting(kShowMissingIndexNotifications, true), std::nullopt);
  EXPECT_EQ(command("get", {{"rid", rid}, {"key", kShowMissingIndexNotifications}}).value(), Json::array({true, true}));
  EXPECT_EQ(read_file(file()), "{\n  \"showMenuBarIcon\": false,\n  \"showMissingIndexNotifications\": true\n}");
}

TEST_F(SettingsTest, FileIsReadOnceSoHandEditsAreNotSeenAndLostAtNextWrite) {
  seed(R"({"showMenuBarIcon": true})");
  EXPECT_EQ(read_bool_setting(kShowMenuBarIcon).value, true);
  seed(R"({"showMenuBarIcon": false, "handEdit": 1})");
  EXPECT_EQ(read_bool_setting(kShowMenuBarIcon).value, true);
  EXPECT_EQ(write_bool_setting(kShowMissingIndexNotifications, false), std::nullopt);
  EXPECT_EQ(read_file(file()), "{\n  \"showMenuBarIcon\": true,\n  \"showMissingIndexNotifications\": false\n}");
}

TEST_F(SettingsTest, InvalidJsonReadsEmptyAndIsReplacedByTheWrittenKeys) {
  seed("{ not json");
  EXPECT_EQ(read_bool_setting(kShowMenuBarIcon).value, std::nullopt);
  EXPECT_EQ(write_bool_setting(kShowMenuBarIcon, true), std::nullopt);
  EXPECT_EQ(write_bool_setting(kShowMissingIndexNotifications, true), std::nullopt);
  EXPECT_EQ(read_file(file()), "{\n  \"showMenuBarIcon\": true,\n  \"showMissingIndexNotifications\": true\n}");
}

TEST_F(SettingsTest, AFileThatIsThereButCannotBeReadIsAFailureNotAnEmptyStore) {
  std::filesystem::create_directories(file() / "kept");
  EXPECT_EQ(read_bool_setting(kShowMenuBarIcon).error, std::optional<std::string>("Is a directory (os error 21)"));
  EXPECT_EQ(write_bool_setting(kShowMenuBarIcon, true), std::optional<std::string>("Is a directory (os error 21)"));
  EXPECT_TRUE(std::filesystem::is_directory(file() / "kept"));
}

TEST_F(SettingsTest, OverlappingWritesOfBothKeysBothReachTheFile) {
  for (int round = 0; round < 20; ++round) {
    std::thread icon([&] { write_bool_setting(kShowMenuBarIcon, round % 2 == 0); });
    std::thread notifications([&] { write_bool_setting(kShowMissingIndexNotifications, round % 2 == 1); });
    icon.join();
    notifications.join();
    auto on_disk = nlohmann::json::parse(read_file(file()));
    EXPECT_EQ(on_disk, (nlohmann::json{{"showMenuBarIcon", round % 2 == 0},
                                       {"showMissingIndexNotifications", round % 2 == 1}}));
  }
}

TEST_F(SettingsTest, BackgroundPresenceRule) {
  struct Case {
    const char* file;
    bool presence;
  } cases[] = {
      {R"({})", true},
      {R"({"showMenuBarIcon": true})", true},
      {R"({"showMenuBarIcon": 0})", true},
      {R"({"showMenuBarIcon": false})", false},
      {R"({"showMenuBarIcon": false, "showMissingIndexNotifications": false})", false},
      {R"({"showMenuBarIcon": false, "showMissingIndexNotifications": "true"})", false},
      {R"({"showMenuBarIcon": false, "showMissingIndexNotifications": true})", true},
  };
  for (const auto& c : cases) {
    TempDir home;
    ScopedEnv xdg("XDG_DATA_HOME", home.path().string());
    std::filesystem::create_directories(home / "app.dunmark.tarnel");
    write_file(home / "app.dunmark.tarnel/settings.json", c.file);
    EXPECT_EQ(is_background_presence_on(), c.presence) << c.file;
  }
}

TEST_F(SettingsTest, ASettingsFileThatIsNoRegularFileReadsAsEmptyWithoutWaiting) {
  std::filesystem::create_directories(folder());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);  // a reader of a FIFO would wait for a writer forever
  EXPECT_EQ(read_bool_setting(kShowMenuBarIcon).value, std::nullopt);
  EXPECT_TRUE(is_background_presence_on());
}

TEST_F(SettingsTest, UnresolvableFolderFailsBothOperationsAndCountsAsPresence) {
  ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(read_bool_setting(kShowMenuBarIcon).error, "unknown path");
  EXPECT_EQ(write_bool_setting(kShowMenuBarIcon, false), "unknown path");
  EXPECT_TRUE(is_background_presence_on());
}

TEST_F(SettingsTest, FailedSaveKeepsTheValueInMemory) {
  // Opened while there was no file; a folder put in its place since makes every save fail.
  EXPECT_EQ(read_bool_setting(kShowMenuBarIcon).value, std::nullopt);
  std::filesystem::create_directories(file());
  auto error = write_bool_setting(kShowMenuBarIcon, false);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "failed to write store settings.json: Is a directory");
  EXPECT_EQ(read_bool_setting(kShowMenuBarIcon).value, false);
}

TEST_F(SettingsTest, NotificationCommandWritesTheKeyAndRefusesBadArguments) {
  seed(R"({"showMenuBarIcon": false})");
  auto result = set_missing_index_notifications_enabled(Json{{"enabled", true}, {"extra", 1}}, CommandCaller{"main"});
  ASSERT_TRUE(result.is_ok());
  EXPECT_EQ(result.value(), nullptr);
  EXPECT_TRUE(is_background_presence_on());
  ASSERT_TRUE(set_missing_index_notifications_enabled(Json{{"enabled", false}}, CommandCaller{"main"}).is_ok());
  EXPECT_FALSE(is_background_presence_on());
  EXPECT_EQ(read_file(file()), "{\n  \"showMenuBarIcon\": false,\n  \"showMissingIndexNotifications\": false\n}");

  const std::string prefix = "invalid args `enabled` for command `set_missing_index_notifications_enabled`: ";
  struct Case {
    Json args;
    std::string reason;
  } cases[] = {
      {Json::object(), "command set_missing_index_notifications_enabled missing required key enabled"},
      {Json::array(), "command set_missing_index_notifications_enabled missing required key enabled"},
      {Json{{"enabled", nullptr}}, "invalid type: null, expected a boolean"},
      {Json{{"enabled", "true"}}, "invalid type: string \"true\", expected a boolean"},
      {Json{{"enabled", 1}}, "invalid type: integer `1`, expected a boolean"},
      {Json{{"enabled", 1.5}}, "invalid type: floating point `1.5`, expected a boolean"},
      {Json{{"enabled", Json::array()}}, "invalid type: sequence, expected a boolean"},
      {Json{{"enabled", Json::object()}}, "invalid type: map, expected a boolean"},
  };
  for (const auto& c : cases) {
    auto refused = set_missing_index_notifications_enabled(c.args, CommandCaller{"main"});
    ASSERT_FALSE(refused.is_ok()) << c.args;
    EXPECT_EQ(refused.error_text(), prefix + c.reason);
  }
  EXPECT_FALSE(is_background_presence_on());
}

}  // namespace
}  // namespace tarnel::settings
