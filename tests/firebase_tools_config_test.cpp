/*
 * Checks where the Firebase CLI's config file is looked for and how its content or a failure is
 * reported. The first test sets the environment variables and asks for the path alone. The others
 * use a fixture that points XDG_CONFIG_HOME at a temporary folder and call the registered command
 * on files placed there.
 */
#include "src/host/firebase_cli/firebase_tools_config.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace tarnel::firebase_cli {
namespace {

using framework::CommandCaller;
using framework::Json;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Called the way the dispatcher calls them: in the guard of their registration.
const framework::CommandHandler read_firebase_tools_config = testing::own_command("read_firebase_tools_config");

// XDG_CONFIG_HOME counts only if it is non-empty and valid UTF-8; otherwise HOME decides, with
// .config added. HOME needs only to be set: empty, it gives a relative path. A trailing slash is
// not doubled.
TEST(FirebaseToolsConfigPath, FirstQualifyingVariableDecides) {
  struct Case {
    // nullopt leaves the variable unset, which differs from setting it to an empty string.
    std::optional<std::string> xdg, home;
    std::string path;  // empty: the error
  } cases[] = {
      {"/x", "/home/u", "/x/configstore/firebase-tools.json"},
      {"/x/", "/home/u", "/x/configstore/firebase-tools.json"},
      {"", "/home/u", "/home/u/.config/configstore/firebase-tools.json"},
      {std::string("/bad\xff"), "/home/u", "/home/u/.config/configstore/firebase-tools.json"},
      {std::nullopt, "/home/u/", "/home/u/.config/configstore/firebase-tools.json"},
      {std::nullopt, "", ".config/configstore/firebase-tools.json"},
      {std::nullopt, " ", " /.config/configstore/firebase-tools.json"},
      {"", std::nullopt, ""},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // Both variables are set up in every round, so the environment of whoever runs the tests has
    // no say.
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    auto path = firebase_tools_config_path();
    if (c.path.empty()) {
      EXPECT_FALSE(path.path);
      EXPECT_EQ(path.error, "HOME environment variable is not set");
    } else {
      EXPECT_EQ(path.path, c.path);
    }
  }
}

class FirebaseToolsConfigTest : public ::testing::Test {
 protected:
  FirebaseToolsConfigTest() { std::filesystem::create_directories(dir_ / "configstore"); }
  std::filesystem::path file() const { return dir_ / "configstore/firebase-tools.json"; }
  framework::CommandResult read(Json args = Json::object()) {
    return read_firebase_tools_config(args, CommandCaller{"main"});
  }

  TempDir dir_;
  // Declared after dir_, because members are initialized in this order and this one reads the
  // folder's path.
  ScopedEnv xdg_{"XDG_CONFIG_HOME", dir_.path().string()};
};

TEST_F(FirebaseToolsConfigTest, AnswersTheWholeTextUnchanged) {
  // A byte order mark, a non-ASCII letter, escaped quotes, a control character and CRLF: each
  // would show if the text were trimmed, parsed or rewritten.
  const std::string text =
      "\xEF\xBB\xBF{\"user\":{\"email\":\"d\xC3\xA9v@example.com\"},\"tokens\":{\"refresh_token\":\"a\\\\b\\\"c\"}}\t\x01\r\n";
  write_file(file(), text);
  auto result = read(Json{{"ignored", 1}});
  ASSERT_TRUE(result.is_ok()) << result.error_text();
  EXPECT_EQ(result.value(), text);
  // The text must also survive being written as JSON and read back, control character included.
  EXPECT_EQ(Json::parse(result.value().dump()).get<std::string>(), text);

  write_file(file(), "not json");
  EXPECT_EQ(read().value(), "not json");
  write_file(file(), "");
  // An empty file is an answer, not a missing config.
  EXPECT_EQ(read().value(), "");
}

TEST_F(FirebaseToolsConfigTest, FollowsALinkedFile) {
  write_file(dir_ / "dotfiles.json", "{}");
  std::filesystem::create_symlink(dir_ / "dotfiles.json", file());
  EXPECT_EQ(read().value(), "{}");
}

TEST_F(FirebaseToolsConfigTest, Failures) {
  const std::string not_found = "Firebase CLI config not found. Run `firebase login` in your terminal first.";
  EXPECT_EQ(read().error_text(), not_found);
  // Works because the folder is still empty. A missing folder must read the same as a missing
  // file.
  std::filesystem::remove(dir_ / "configstore");
  EXPECT_EQ(read().error_text(), not_found);

  // Puts a folder where the file should be, and brings back the parent removed above.
  std::filesystem::create_directories(file());
  EXPECT_EQ(read().error_text(), "Failed to read firebase-tools.json: Is a directory (os error 21)");
  std::filesystem::remove(file());

  // "{}" in UTF-16 with its byte order mark. The length of 6 is needed to keep the NUL bytes.
  write_file(file(), std::string("\xFF\xFE{\0}\0", 6));
  EXPECT_EQ(read().error_text(), "Failed to read firebase-tools.json: stream did not contain valid UTF-8");

  // Hides the fixture's value; with HOME unset as well, no path can be formed.
  ScopedEnv no_xdg("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(read().error_text(), "HOME environment variable is not set");
}

}  // namespace
}  // namespace tarnel::firebase_cli
